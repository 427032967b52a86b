/*
 * Carries connector settings between a TelematikModel and the input fields and tries them out on
 * request. setFormData fills the fields and getFormData builds a new record from them, which
 * serves both the caller that saves and the connection test. Save only emits dialogCompleted; the
 * receiver applies requiredFields, stores the record and closes the dialog. The test applies the
 * same rules before it starts the KonnektorChain with a callback that loads its client.
 */
#include "telematikform.h"
#include "ui_telematikform.h"

#include "appearance.h"
#include "fontawesome.h"
#include "konnektorchain.h"
#include "textinput.h"

#include <QFileDialog>

TelematikForm::TelematikForm(QWidget *parent) : QDialog(parent), ui(new Ui::TelematikForm)
{
    const int lineEdit = int(FormFieldKind::LineEdit);
    // The first strings repeat the object names of the form's fields, so renaming a field in the
    // form needs the same change here. The encryption check box has no rule, as both of its states
    // are valid.
    requiredFields = {
        {"certificat_field", lineEdit, "• Upload Zertifikatsdate ist erforderlich"},
        {"dienstverzeichnis_field", lineEdit, "• Dienstverzeichnis ist erforderlich"},
        {"mandanten_field", lineEdit, "• Mandanten-ID ist erforderlich"},
        {"client_id_field", lineEdit, "• Client-ID ist erforderlich"},
        {"arbeitsplatz_field", lineEdit, "• Arbeitsplatz-ID ist erforderlich"},
        {"ipaddress_field", lineEdit, "• IP-Adresse der TI-Konfig ist erforderlich"},
        {"certificat_password_field", lineEdit, "• Zertifikats-Passwort ist erforderlich"},
    };

    // The named initialisers must follow the order in which the struct declares its members, as
    // C++20 demands.
    connectionTest = new KonnektorChain(
        {
            .startFailureTitle = "Kartenlesegeräte",
            .clientFailureTitle = "Konnektor",
            .cardsTitle = "Konnektor",
            .cardsNetworkFailure = "Der Verbindungsaufbau mit dem Konnektor ist fehlgeschlagen",
            .cardsStatusFailure = "Der Verbindungsaufbau mit dem Konnektor ist fehlgeschlagen",
            .successTitle = "Konnektor",
            .successText = "Die Verbindung mit dem Konnektor wurde erfolgreich aufgebaut",
            .cleanupTitle = "Kartenlesegerät",
            .cleanupText = "Der Zugriff wurde verweigert.",
        },
        this);

    ui->setupUi(this);
    resize(650, 300);
    setWindowIcon(appWindowIcon());
    // Has to come after setupUi, before which the dialog has no input fields.
    guardTextInputs(this);
    ui->form_container->setAttribute(Qt::WA_StyledBackground);
    ui->file_browser_btn->setFont(FontAwesome::font(12));
    // The character lies in Unicode's private use area, so it depends on the font set in the line
    // above.
    ui->file_browser_btn->setText(FontAwesome::icon(QString(QChar(0xf07c))));

    // Enter in a field saves; without this the first button of the form
    // (the file choice, the test) took it.
    ui->btn_save->setDefault(true);
    // Emits without closing, so that a failed check or a failed save can leave the dialog open.
    // Cancel closes it directly.
    connect(ui->btn_save, &QPushButton::clicked, this, [this] { emit dialogCompleted(DialogBottonEnum::Save); });
    connect(ui->btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->file_browser_btn, &QPushButton::clicked, this, &TelematikForm::selectCertificate);
    connect(ui->test_btn, &QPushButton::clicked, this, &TelematikForm::testConnection);
    // The chain is created before setupUi, but the button exists only after it, so the two are
    // joined here.
    connectionTest->showBusyOn(ui->test_btn);
}

TelematikForm::~TelematikForm() = default;

void TelematikForm::setFormData(const TelematikModel &settings)
{
    ui->certificat_field->setText(settings.certificatPath());
    ui->dienstverzeichnis_field->setText(settings.dienstverzeichnis());
    ui->mandanten_field->setText(settings.mandantenId());
    ui->client_id_field->setText(settings.clientId());
    ui->arbeitsplatz_field->setText(settings.arbeitsplatz());
    ui->ipaddress_field->setText(settings.ipaddress());
    // Empty when the stored password could not be read; the rule for this field then forces a new
    // entry before saving or testing.
    ui->certificat_password_field->setText(settings.certificatPassword());
    ui->ecc_encryption_algorithm->setChecked(settings.eccEncryptionAlgorithm());
}

// The record starts from the defaults, so its id is 0 and the unreadable mark is off. A caller
// that updates a row has to set the id.
TelematikModel TelematikForm::getFormData() const
{
    TelematikModel settings;
    settings.setCertificatPath(ui->certificat_field->text());
    settings.setDienstverzeichnis(ui->dienstverzeichnis_field->text());
    settings.setMandantenId(ui->mandanten_field->text());
    settings.setClientId(ui->client_id_field->text());
    settings.setArbeitsplatz(ui->arbeitsplatz_field->text());
    settings.setIpaddress(ui->ipaddress_field->text());
    settings.setCertificatPassword(ui->certificat_password_field->text());
    settings.setEccEncryptionAlgorithm(ui->ecc_encryption_algorithm->isChecked());
    return settings;
}

void TelematikForm::loadClientSettings(KonnektorClient &client) const
{
    client.applySettings(getFormData());
}

void TelematikForm::selectCertificate()
{
    const QString path = QFileDialog::getOpenFileName(this, "Telematik", QString(), "(*.p12)");
    // Cancelling the file dialog gives an empty path; the field then keeps the path it had.
    if (path.isEmpty()) {
        showBox(QMessageBox::Critical, "Sie haben kein Zertifikat ausgewählt.", "");
        return;
    }
    ui->certificat_field->setText(path);
}

void TelematikForm::testConnection()
{
    const QString missing = validateRequiredFields(this, requiredFields);
    if (!missing.isEmpty()) {
        showBox(QMessageBox::Critical, missing, "Telematik");
        return;
    }
    // The callback reads the fields when the chain calls it, not at the click, so text changed in
    // between is what gets tested.
    connectionTest->start([this](KonnektorClient &client) { loadClientSettings(client); });
}

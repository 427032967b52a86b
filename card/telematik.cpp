/*
 * Lets the user enter or change the connector settings from a page of tiles. A click loads the
 * newest stored record, and its id decides whether the form starts blank or filled. Both ways meet
 * in runDialog, which keeps the form open as a modal dialog while its dialogCompleted signal leads
 * to saveSettings. There the required fields are checked first, then the record is stored, and
 * only then is the form closed.
 */
#include "telematik.h"
#include "ui_telematik.h"

#include "appearance.h"
#include "hovereventfilter.h"
#include "imainwindow.h"
#include "messagebox.h"
#include "pageenum.h"
#include "telematikform.h"

Telematik::Telematik(QWidget *parent) : QWidget(parent), ui(new Ui::Telematik)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_StyledBackground);
    ui->navbar->setAttribute(Qt::WA_StyledBackground);
    ui->navbar_content_home_3->setAttribute(Qt::WA_StyledBackground);
    // The form's font descriptions carry no weights, so they are set here.
    setFontWeight({ui->navbar_admin, ui->navbar_telematik}, QFont::Medium);
    setFontWeight({ui->konnektor, ui->pin}, QFont::DemiBold);

    ui->gridLayout->addWidget(ui->grid_konnektor, 0, 0);
    ui->gridLayout->addWidget(ui->grid_pin, 0, 1);
    ui->grid_konnektor->installEventFilter(new HoverEventFilter("konnektor", "white", "", ui->grid_konnektor));
    ui->grid_pin->installEventFilter(new HoverEventFilter("pin", "white", "", ui->grid_pin));

    // The navigation handlers below use this pointer unchecked at click time, so it must be set by
    // then.
    mainWindow = mainWindowApi();

    connect(ui->navbar_content_home, &ClickableWidget::clicked, this,
            [this] { mainWindow->renderPage(PageEnum::Datenbank); });
    connect(ui->navbar_content_system, &QPushButton::clicked, this,
            [this] { mainWindow->renderPage(PageEnum::Connexion); });
    connect(ui->grid_konnektor, &ClickableWidget::clicked, this, &Telematik::openKonnektorSettings);
    connect(ui->grid_pin, &ClickableWidget::clicked, this,
            [] { showBox(QMessageBox::Information, "Bald verfügbar", "Telematik"); });
}

// Defined here because the unique_ptr needs the complete Ui::Telematik to delete it; the header
// only declares that class.
Telematik::~Telematik() = default;

void Telematik::openKonnektorSettings()
{
    runShowingFailure("Telematik", [this] {
        const TelematikModel stored = telematikService.getLatest();
        // getLatest returns id 0 for an empty table, and SQLite's automatic ids start at 1, so 0
        // cannot be a stored row.
        if (stored.id() != 0)
            manageEditTelematik(stored);
        else
            manageTelematikDialog();
    });
}

void Telematik::manageTelematikDialog()
{
    runDialog(TelematikModel(), false);
}

void Telematik::manageEditTelematik(const TelematikModel &stored)
{
    // The dialog shows the password field empty; saving requires it again.
    if (stored.certificatPasswordUnreadable())
        showBox(QMessageBox::Warning,
                "Das gespeicherte Zertifikats-Passwort konnte nicht gelesen werden. Bitte geben Sie es "
                "erneut ein.",
                "Telematik");
    runDialog(stored, true);
}

void Telematik::runDialog(const TelematikModel &record, bool edit)
{
    auto *dialog = new TelematikForm(nullptr);
    dialog->setWindowTitle("Telematik");
    dialog->setFormData(record);
    // The record is captured by value. Only Save leads to storing; the result of exec() is not
    // used, so cancelling or closing the window writes nothing.
    connect(dialog, &TelematikForm::dialogCompleted, this, [this, dialog, record, edit](DialogBottonEnum value) {
        if (value == DialogBottonEnum::Save)
            saveSettings(dialog, record, edit);
    });
    dialog->exec();
    // The dialog has no parent to delete it. deleteLater waits for the event loop, so events still
    // pending for it do no harm.
    dialog->deleteLater();
}

void Telematik::saveSettings(TelematikForm *dialog, const TelematikModel &stored, bool edit)
{
    const QString missing = validateRequiredFields(dialog, dialog->requiredFields);
    if (!missing.isEmpty()) {
        showBox(QMessageBox::Critical, missing, "Telematik");
        return;
    }
    // A failure leaves the dialog open with what was typed.
    runShowingFailure("Telematik", [&] {
        TelematikModel settings = dialog->getFormData();
        if (edit) {
            // The form has no field for the id and returns 0. Without this line the update would
            // look for row 0 and change nothing.
            settings.setId(stored.id());
            telematikService.update(settings);
        } else {
            telematikService.save(settings);
        }
        dialog->close();
        showBox(QMessageBox::Information,
                edit ? "Die Parameter wurden erfolgreich geändert!" : "Die Parameter wurden erfolgreich erstellt!",
                "Telematik");
    });
}

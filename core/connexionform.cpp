/*
 * Fills the dialog from a connexion, checks the input and reads it back. Save only emits a signal
 * and leaves the window open, so that the receiver can check, store and then close it; Cancel
 * rejects at once.
 */
#include "connexionform.h"
#include "ui_connexionform.h"

#include "appearance.h"
#include "textinput.h"

#include <QRegularExpressionValidator>

ConnexionForm::ConnexionForm(QWidget *parent) : QDialog(parent), ui(new Ui::ConnexionForm)
{
    requiredFields = {
        {"host_field", int(FormFieldKind::LineEdit), "* Sie müssen noch das host Feld eingeben"},
    };
    ui->setupUi(this);
    setFontWeight({ui->familienname_label, ui->label}, QFont::DemiBold);
    resize(500, 300);
    setWindowIcon(appWindowIcon());
    guardTextInputs(this);

    connect(ui->btn_save, &QPushButton::clicked, this, [this] { emit dialogCompleted(DialogBottonEnum::Save); });
    connect(ui->btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

ConnexionForm::~ConnexionForm() = default;

void ConnexionForm::setFormData(ConnexionModel connexion)
{
    ui->port_field->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), this));
    // Port 0 stands for "none" and is shown as an empty field.
    const QString port = connexion.port() != 0 ? QString::number(connexion.port()) : QString();
    ui->host_field->setText(connexion.host());
    ui->remote_as_default_database->setChecked(connexion.remoteAsDefaultDatabase());
    ui->port_field->setText(port);
}

QString ConnexionForm::checkInput()
{
    QString messages = validateRequiredFields(this, requiredFields);
    const int port = getFormData().port();
    if (port < 1 || port > 65535)
        messages += "* Sie müssen noch einen Port von 1 bis 65535 eingeben\n";
    return messages;
}

ConnexionModel ConnexionForm::getFormData()
{
    ConnexionModel connexion;
    connexion.setHost(ui->host_field->text());
    connexion.setRemoteAsDefaultDatabase(ui->remote_as_default_database->isChecked());
    bool ok = false;
    const int port = ui->port_field->text().toInt(&ok, 10);
    // An empty field or a number too large for int, such as 99999999999, does not convert and
    // counts as 0, which checkInput() refuses; 70000 converts and fails there at the upper bound.
    connexion.setPort(ok ? port : 0);
    return connexion;
}

#include "passwordreset.h"
#include "ui_passwordreset.h"

#include "busy.h"
#include "imainwindow.h"
#include "pageenum.h"
#include "userservice.h"
#include "textinput.h"
#include "uservalue.h"

#include <stdexcept>

PasswordReset::PasswordReset(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::PasswordReset)
{
    rules = {
        {"passwort_field", int(FormFieldKind::LineEdit), "• Sie müssen noch das Passwort eingeben"},
        {"passwort_field2", int(FormFieldKind::LineEdit), "• Sie müssen das Passwort bestätigen"},
    };

    LatestUser latest = readLatestUser();
    service = std::move(latest.service);
    user = latest.user;
    readError = latest.error;
    ui->setupUi(this);
    guardTextInputs(this);
    mainWindow = mainWindowApi();
    if (!readError.isEmpty())
        createMessageBox(QMessageBox::Critical, readError, "Passwort resetting reset")->exec();

    connect(ui->pushButton_resetting, &QPushButton::clicked, this, &PasswordReset::request);
    connect(ui->pushButton_signin, &QPushButton::clicked, this, [this] {
        if (mainWindow)
            mainWindow->renderPage(PageEnum::Login);
    });
}

PasswordReset::~PasswordReset()
{
    delete ui;
}

void PasswordReset::request()
{
    const QString title = "Passwort resetting reset";
    const QString missing = validateRequiredFields(this, rules);
    if (!missing.isEmpty()) {
        createMessageBox(QMessageBox::Critical, missing, title)->exec();
        return;
    }
    if (ui->passwort_field2->text() != ui->passwort_field->text()) {
        createMessageBox(QMessageBox::Critical, "Die angegebenen Passwörter stimmen nicht überein", title)->exec();
        return;
    }
    resetPassword();
}

void PasswordReset::resetPassword()
{
    const QString title = "Passwort resetting reset";
    // Without a row read there is nothing to change; never claim success then.
    if (!readError.isEmpty() || !service) {
        createMessageBox(QMessageBox::Critical, readError, title)->exec();
        return;
    }
    if (user.id() == 0) {
        createMessageBox(QMessageBox::Critical, "Sie haben noch kein Passwort konfiguriert", title)->exec();
        return;
    }
    UserModel changed = user;
    {
        BusyCursor busy; // hashing takes a moment
        changed.setPassword(protectUserValue(ui->passwort_field->text()));
    }
    try {
        service->updatePassword(changed);
    } catch (const std::runtime_error &e) {
        createMessageBox(QMessageBox::Critical, QString::fromUtf8(e.what()), title)->exec();
        return;
    }
    user = changed;
    createMessageBox(QMessageBox::Information, "Das Passwort wurde erfolgreich zurückgesetzt.", "Sign Up")->exec();
    if (mainWindow)
        mainWindow->renderPage(PageEnum::Login);
}

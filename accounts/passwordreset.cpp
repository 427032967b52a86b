/*
 * Replaces the password of the newest users row, which is read when the screen is built. request
 * checks that both fields are filled and equal, then resetPassword hashes the text, writes it
 * through the service and returns to the sign-in page. The id from that row picks the record to
 * change, and readError keeps a failed read from being taken for an empty table.
 */
#include "passwordreset.h"
#include "ui_passwordreset.h"

#include "busy.h"
#include "enterkey.h"
#include "imainwindow.h"
#include "pageenum.h"
#include "userservice.h"
#include "textinput.h"
#include "uservalue.h"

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
    pressOnEnter(this, ui->pushButton_resetting);
    mainWindow = mainWindowApi();
    if (!readError.isEmpty())
        showBox(QMessageBox::Critical, readError, "Passwort resetting reset");

    connect(ui->pushButton_resetting, &QPushButton::clicked, this, &PasswordReset::request);
    connect(ui->pushButton_signin, &QPushButton::clicked, this, [this] {
        if (mainWindow)
            mainWindow->renderPage(PageEnum::Login);
    });
}

PasswordReset::~PasswordReset() = default;

void PasswordReset::request()
{
    const QString title = "Passwort resetting reset";
    const QString missing = validateRequiredFields(this, rules);
    if (!missing.isEmpty()) {
        showBox(QMessageBox::Critical, missing, title);
        return;
    }
    // Compared as typed, before hashing: each hash gets its own random salt, so two hashes of one
    // password differ.
    if (ui->passwort_field2->text() != ui->passwort_field->text()) {
        showBox(QMessageBox::Critical, "Die angegebenen Passwörter stimmen nicht überein", title);
        return;
    }
    resetPassword();
}

void PasswordReset::resetPassword()
{
    const QString title = "Passwort resetting reset";
    // Without a row read there is nothing to change; never claim success then.
    if (!readError.isEmpty() || !service) {
        showBox(QMessageBox::Critical, readError, title);
        return;
    }
    if (user.id() == 0) {
        showBox(QMessageBox::Critical, "Sie haben noch kein Passwort konfiguriert", title);
        return;
    }
    // Work on a copy, so user keeps the stored hash when the update throws.
    UserModel changed = user;
    {
        BusyCursor busy; // hashing takes a moment
        changed.setPassword(protectUserValue(ui->passwort_field->text()));
    }
    // updatePassword throws when no row was changed, so the success box below is reached only
    // after a row was written.
    if (!runShowingFailure(title, [&] { service->updatePassword(changed); }))
        return;
    user = changed;
    showBox(QMessageBox::Information, "Das Passwort wurde erfolgreich zurückgesetzt.", "Sign Up");
    if (mainWindow)
        mainWindow->renderPage(PageEnum::Login);
}

#include "register.h"
#include "ui_register.h"

#include "accountscreens.h"
#include "busy.h"
#include "enterkey.h"
#include "dateedits.h"
#include "imainwindow.h"
#include "pageenum.h"
#include "userservice.h"
#include "textinput.h"
#include "uservalue.h"

Register::Register(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::Register)
{
    rules = {
        {"password_field", int(FormFieldKind::LineEdit), "• Sie müssen noch das Passwort eingeben"},
        {"password_field2", int(FormFieldKind::LineEdit), "• Sie müssen noch das Passwort bestätigen eingeben"},
        {"geburtsdatum_field", int(FormFieldKind::DateEdit),
         "• Sie müssen noch das Geburtsdatum Ihrer Mutter eingeben"},
        {"grossvater_vorname_field", int(FormFieldKind::LineEdit),
         "• Sie müssen noch den Vornamen Ihres Großvaters eingeben"},
        {"passnummer_field", int(FormFieldKind::LineEdit),
         "• Sie müssen noch  die letzten drei Ziffern Ihres Reisepasses eingeben"},
    };

    QString error;
    try {
        service = std::make_unique<UserService>();
    } catch (const std::exception &e) {
        error = errorText(e);
    }
    ui->setupUi(this);
    guardTextInputs(this);
    pressOnEnter(this, ui->pushButton_signup);
    // A typed date that does not exist is refused, never stored as another.
    takeDatesAsTyped(ui->geburtsdatum_field);
    mainWindow = mainWindowApi();
    if (!error.isEmpty())
        showBox(QMessageBox::Critical, error, "Sign up");

    connect(ui->pushButton_signup, &QPushButton::clicked, this, &Register::signUp);
    connect(ui->pushButton_signin, &QPushButton::clicked, this, [this] {
        if (mainWindow)
            mainWindow->renderPage(PageEnum::Login);
    });
}

Register::~Register() = default;

void Register::signUp()
{
    // After a refused date the field still shows the one it held, here
    // mostly the untouched 01.01.2000: that is no answer the user gave, and
    // a recovery answer must be one the user knows.
    const QString refusal = refusedMotherBirthDateLine(ui->geburtsdatum_field);
    QString missing;
    for (const RequiredFieldRule &rule : rules) {
        if (rule.objectName == ui->geburtsdatum_field->objectName() && !refusal.isEmpty())
            missing += refusal;
        else
            missing += validateRequiredFields(this, {rule});
    }
    if (!missing.isEmpty()) {
        showBox(QMessageBox::Critical, missing, "Sign Up");
        return;
    }
    if (ui->password_field2->text() != ui->password_field->text()) {
        showBox(QMessageBox::Critical, "Die angegebenen Passwörter stimmen nicht überein", "Sign Up");
        return;
    }
    saveUser();
}

UserModel Register::buildUser()
{
    UserModel user;
    user.setPassword(protectUserValue(ui->password_field->text()));
    user.setGeburtsdatumMutter(protectUserValue(ui->geburtsdatum_field->date().toString("yyyy-MM-dd")));
    user.setVornameGrossvaters(protectUserValue(ui->grossvater_vorname_field->text()));
    user.setPassnummerZiffern(protectUserValue(ui->passnummer_field->text()));
    return user;
}

void Register::saveUser()
{
    bool saved = false;
    runShowingFailure("Sign up", [&] {
        // The screen may have been built while the database was unreachable.
        if (!service)
            service = std::make_unique<UserService>();
        // A stored password is never replaced by a new registration; the
        // table is read again here because the sign-in screen may have
        // offered this screen on a failed or stale read.
        if (service->getLatest().id() != 0) {
            showBox(QMessageBox::Critical,
                    "Es ist bereits ein Passwort konfiguriert. Bitte melden Sie sich an oder setzen Sie "
                    "das Passwort über \"Passwort vergessen?\" zurück.",
                    "Sign Up");
            return;
        }
        UserModel user;
        {
            BusyCursor busy; // hashing four values takes about a second
            user = buildUser();
        }
        service->save(user);
        saved = true;
    });
    if (!saved)
        return;
    showBox(QMessageBox::Information, "Das Passwort wurde erfolgreich konfiguriert. Sie können sich jetzt anmelden.",
            "Sign Up");
    if (mainWindow)
        mainWindow->renderPage(PageEnum::Login);
}

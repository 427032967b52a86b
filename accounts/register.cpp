#include "register.h"
#include "ui_register.h"

#include "busy.h"
#include "dateedits.h"
#include "imainwindow.h"
#include "pageenum.h"
#include "userservice.h"
#include "textinput.h"
#include "uservalue.h"

#include <stdexcept>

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
    } catch (const std::runtime_error &e) {
        error = QString::fromUtf8(e.what());
    }
    ui->setupUi(this);
    guardTextInputs(this);
    // A typed date that does not exist is refused, never stored as another.
    takeDatesAsTyped(ui->geburtsdatum_field);
    mainWindow = mainWindowApi();
    if (!error.isEmpty())
        createMessageBox(QMessageBox::Critical, error, "Sign up")->exec();

    connect(ui->pushButton_signup, &QPushButton::clicked, this, &Register::signUp);
    connect(ui->pushButton_signin, &QPushButton::clicked, this, [this] {
        if (mainWindow)
            mainWindow->renderPage(PageEnum::Login);
    });
}

Register::~Register()
{
    delete ui;
}

void Register::signUp()
{
    const QString missing = validateRequiredFields(this, rules);
    if (!missing.isEmpty()) {
        createMessageBox(QMessageBox::Critical, missing, "Sign Up")->exec();
        return;
    }
    if (ui->password_field2->text() != ui->password_field->text()) {
        createMessageBox(QMessageBox::Critical, "Die angegebenen Passwörter stimmen nicht überein", "Sign Up")->exec();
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
    try {
        // The screen may have been built while the database was unreachable.
        if (!service)
            service = std::make_unique<UserService>();
        // A stored password is never replaced by a new registration; the
        // table is read again here because the sign-in screen may have
        // offered this screen on a failed or stale read.
        if (service->getLatest().id() != 0) {
            createMessageBox(QMessageBox::Critical,
                             "Es ist bereits ein Passwort konfiguriert. Bitte melden Sie sich an oder setzen Sie "
                             "das Passwort über \"Passwort vergessen?\" zurück.",
                             "Sign Up")
                ->exec();
            return;
        }
        UserModel user;
        {
            BusyCursor busy; // hashing four values takes about a second
            user = buildUser();
        }
        service->save(user);
    } catch (const std::runtime_error &e) {
        createMessageBox(QMessageBox::Critical, QString::fromUtf8(e.what()), "Sign up")->exec();
        return;
    }
    createMessageBox(QMessageBox::Information,
                     "Das Passwort wurde erfolgreich konfiguriert. Sie können sich jetzt anmelden.", "Sign Up")
        ->exec();
    if (mainWindow)
        mainWindow->renderPage(PageEnum::Login);
}

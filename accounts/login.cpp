/*
 * Lets the user in when the typed password matches the newest users row, which is read once while
 * the screen is built. A click runs signIn, which makes sure the field is filled, and then
 * checkPassword, which compares, upgrades the stored row and opens the next page. readFailed and
 * user.id() together decide what is offered: registration needs a successful read that found no
 * row, sign-in needs a successful read.
 */
#include "login.h"
#include "ui_login.h"

#include "appsettings.h"
#include "busy.h"
#include "enterkey.h"
#include "imainwindow.h"
#include "pageenum.h"
#include "userservice.h"
#include "textinput.h"
#include "uservalue.h"

Login::Login(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::Login)
{
    rules = {{"password_field", int(FormFieldKind::LineEdit), "Sie müssen das Passwort eingeben"}};

    LatestUser latest = readLatestUser();
    service = std::move(latest.service);
    user = latest.user;
    ui->setupUi(this);
    guardTextInputs(this);
    pressOnEnter(this, ui->pushButton_sign_in);
    mainWindow = mainWindowApi();
    readFailed = !latest.error.isEmpty();
    if (readFailed)
        showBox(QMessageBox::Critical, latest.error, "Sign up");

    // A stored password may not be replaced from here, and when the table
    // could not be read we cannot know whether one exists: offer neither
    // registration nor sign-in then.
    if (user.id() != 0 || readFailed) {
        ui->pushButton_signup->hide();
        ui->widget_6->hide();
    }
    if (readFailed) {
        ui->password_field->setEnabled(false);
        ui->pushButton_sign_in->setEnabled(false);
    }

    connect(ui->pushButton_sign_in, &QPushButton::clicked, this, &Login::signIn);
    connect(ui->pushButton_signup, &QPushButton::clicked, this, [this] {
        if (mainWindow && !readFailed && user.id() == 0)
            mainWindow->renderPage(PageEnum::Register);
    });
    connect(ui->btn_resetting_passwort, &ClickableWidget::clicked, this, [this] {
        if (mainWindow)
            mainWindow->renderPage(PageEnum::Resetting);
    });
}

Login::~Login() = default;

void Login::signIn()
{
    const QString missing = validateRequiredFields(this, rules);
    if (!missing.isEmpty()) {
        showBox(QMessageBox::Critical, missing, "Sign In");
        return;
    }
    checkPassword();
}

void Login::checkPassword()
{
    bool right = false;
    // With id 0 there is no stored password to compare, so right stays false and the user gets the
    // same message as for a wrong one.
    if (!readFailed && user.id() != 0) {
        BusyCursor busy; // hashing the typed password takes a moment
        right = matchesUserValue(ui->password_field->text(), user.password());
    }
    if (right) {
        // A match needs an id other than 0, which only a row read through service can give, so the
        // pointer is set here.
        user = upgradeAfterCheck(*service, user);
        AppSettings::setValue("IS_LOGIN", true);
        if (mainWindow)
            mainWindow->renderPage(PageEnum::Datenbank);
        return;
    }
    showBox(QMessageBox::Critical, "Das eingegebene Passwort ist falsch.", "Sign In");
}

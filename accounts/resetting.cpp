/*
 * Checks the three recovery answers against the newest users row and opens the new-password page
 * when all of them match. The row is read once at construction; request makes sure the fields are
 * filled and checkAnswers compares them with the stored values. A wrong answer, whichever it is,
 * gives one common message, extended when the typed date was refused. After a match, values in the
 * older form are rewritten before the page changes.
 */
#include "resetting.h"
#include "ui_resetting.h"

#include "accountscreens.h"
#include "busy.h"
#include "dateedits.h"
#include "enterkey.h"
#include "imainwindow.h"
#include "pageenum.h"
#include "userservice.h"
#include "textinput.h"
#include "uservalue.h"

Resetting::Resetting(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::Resetting)
{
    rules = {
        {"geburtsdatum_field", int(FormFieldKind::DateEdit),
         "• Sie müssen noch das Geburtsdatum Ihrer Mutter eingeben"},
        {"grossvater_vorname_field", int(FormFieldKind::LineEdit),
         "• Sie müssen noch den Vornamen Ihres Großvaters eingeben"},
        {"passnummer_field", int(FormFieldKind::LineEdit),
         "• Sie müssen noch  die letzten drei Ziffern Ihres Reisepasses eingeben"},
    };

    LatestUser latest = readLatestUser();
    service = std::move(latest.service);
    user = latest.user;
    ui->setupUi(this);
    guardTextInputs(this);
    pressOnEnter(this, ui->pushButton_resetting);
    // A typed date that does not exist is refused, never stored as another.
    takeDatesAsTyped(ui->geburtsdatum_field);
    mainWindow = mainWindowApi();
    if (!latest.error.isEmpty())
        showBox(QMessageBox::Critical, latest.error, "Passwort resetting request");

    connect(ui->pushButton_resetting, &QPushButton::clicked, this, &Resetting::request);
    connect(ui->pushButton_signin, &QPushButton::clicked, this, [this] {
        if (mainWindow)
            mainWindow->renderPage(PageEnum::Login);
    });
}

Resetting::~Resetting() = default;

void Resetting::request()
{
    // After a refused typed date the field shows the date it held: that is
    // the answer checked.
    const QString missing = validateRequiredFields(this, rules);
    if (!missing.isEmpty()) {
        showBox(QMessageBox::Critical, missing, "Sign Up");
        return;
    }
    checkAnswers();
}

void Resetting::checkAnswers()
{
    const QString title = "Passwort resetting request";
    // A failed read leaves the default user with id 0 as well, so nothing is compared in either
    // case.
    if (user.id() == 0) {
        showBox(QMessageBox::Critical, "Sie haben noch kein Passwort konfiguriert", title);
        return;
    }
    bool right = false;
    {
        BusyCursor busy; // hashing the three answers takes a moment
        // The date has its own matcher, which brings it to the stored yyyy-MM-dd text first: 5
        // March 1950 is compared as 1950-03-05.
        right = matchesUserDate(ui->geburtsdatum_field->date(), user.geburtsdatumMutter())
            && matchesUserValue(ui->grossvater_vorname_field->text(), user.vornameGrossvaters())
            && matchesUserValue(ui->passnummer_field->text(), user.passnummerZiffern());
    }
    if (!right) {
        // The date checked was the one the field kept, not the one typed.
        const QString refusal = refusedMotherBirthDateLine(ui->geburtsdatum_field);
        showBox(QMessageBox::Critical,
                "Eine/mehrere Antwort/en ist/sind inkorrekt" + (refusal.isEmpty() ? QString() : "\n" + refusal), title);
        return;
    }
    // The id is not 0 here, so a row was read through service and the pointer is set. When the
    // rewrite fails with a std::runtime_error, the unchanged user comes back and the page still
    // opens.
    user = upgradeAfterCheck(*service, user);
    if (mainWindow)
        mainWindow->renderPage(PageEnum::PasswordReset);
}

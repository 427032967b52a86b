/*
 * Fills the screen factory's table with one creator for each of the four account pages, so a page
 * is built anew when its creator is called, and words the line shown for a refused birth date.
 */
#include "accountscreens.h"

#include "login.h"
#include "passwordreset.h"
#include "register.h"
#include "resetting.h"

#include "dateedits.h"
#include "hooks.h"
#include "pageenum.h"

void registerAccountScreens()
{
    hooks().screens[PageEnum::Login] = [] { return new Login(); };
    hooks().screens[PageEnum::Register] = [] { return new Register(); };
    hooks().screens[PageEnum::Resetting] = [] { return new Resetting(); };
    hooks().screens[PageEnum::PasswordReset] = [] { return new PasswordReset(); };
}

QString refusedMotherBirthDateLine(QDateTimeEdit *field)
{
    const QString refusal = typedDateRefusal(field);
    return refusal.isEmpty() ? QString()
                             : "• Das eingegebene Geburtsdatum Ihrer Mutter wurde nicht übernommen: " + refusal + "\n";
}

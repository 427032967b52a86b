#include "accountscreens.h"

#include "login.h"
#include "passwordreset.h"
#include "register.h"
#include "resetting.h"

#include "pageenum.h"
#include "screenfactory.h"

void registerAccountScreens()
{
    ScreenFactory::registerScreen(PageEnum::Login, [] { return new Login(); });
    ScreenFactory::registerScreen(PageEnum::Register, [] { return new Register(); });
    ScreenFactory::registerScreen(PageEnum::Resetting, [] { return new Resetting(); });
    ScreenFactory::registerScreen(PageEnum::PasswordReset, [] { return new PasswordReset(); });
}

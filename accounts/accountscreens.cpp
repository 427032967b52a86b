#include "accountscreens.h"

#include "login.h"
#include "passwordreset.h"
#include "register.h"
#include "resetting.h"

#include "pageenum.h"
#include "hooks.h"

void registerAccountScreens()
{
    hooks().screens[PageEnum::Login] = [] { return new Login(); };
    hooks().screens[PageEnum::Register] = [] { return new Register(); };
    hooks().screens[PageEnum::Resetting] = [] { return new Resetting(); };
    hooks().screens[PageEnum::PasswordReset] = [] { return new PasswordReset(); };
}

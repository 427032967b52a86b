#include "corescreens.h"

#include "connexion.h"
#include "help.h"
#include "pageenum.h"
#include "screenfactory.h"

void registerCoreScreens()
{
    ScreenFactory::registerScreen(PageEnum::Connexion, [] { return new Connexion(nullptr); });
    ScreenFactory::registerScreen(PageEnum::Help, [] { return new Help(nullptr); });
}

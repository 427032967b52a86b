/*
 * Enters factories in the screen table, so a screen is built only when asked for.
 */
#include "corescreens.h"

#include "connexion.h"
#include "help.h"
#include "pageenum.h"
#include "hooks.h"

void registerCoreScreens()
{
    hooks().screens[PageEnum::Connexion] = [] { return new Connexion(nullptr); };
    hooks().screens[PageEnum::Help] = [] { return new Help(nullptr); };
}

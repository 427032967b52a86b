/*
 * Registers a factory that creates a new, parentless frame on each call.
 */
#include "masterdatascreens.h"

#include "datenbankverwaltung.h"
#include "hooks.h"
#include "pageenum.h"

void registerMasterdataScreens()
{
    hooks().screens[PageEnum::DatenbankVerwaltung] = [] { return new DatenbankVerwaltung(nullptr); };
}

#include "databasescreens.h"

#include "datenbank.h"
#include "datenbankoffnen.h"
#include "hooks.h"
#include "pageenum.h"

void registerDatabaseScreens()
{
    hooks().screens[PageEnum::Datenbank] = [] { return new ::Datenbank(nullptr); };
    hooks().screens[PageEnum::DatenbankOffnen] = [] { return new ::DatenbankOffnen(nullptr); };
}

#include "databasescreens.h"

#include "datenbank.h"
#include "datenbankoffnen.h"
#include "pageenum.h"
#include "screenfactory.h"

namespace {
std::function<void()> &reader()
{
    static std::function<void()> value;
    return value;
}
} // namespace

void registerDatabaseScreens()
{
    ScreenFactory::registerScreen(PageEnum::Datenbank, [] { return new ::Datenbank(nullptr); });
    ScreenFactory::registerScreen(PageEnum::DatenbankOffnen, [] { return new ::DatenbankOffnen(nullptr); });
}

void setReturnProtocolReader(std::function<void()> value)
{
    reader() = std::move(value);
}

std::function<void()> returnProtocolReader()
{
    return reader();
}

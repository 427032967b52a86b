#include "screenfactory.h"

#include "hooks.h"
#include "pageenum.h"

QWidget *ScreenFactory::createScreen(int page)
{
    // Unknown numbers show the connector settings, as the menu's last entry.
    const auto &table = hooks().screens;
    auto it = table.constFind(page);
    if (it == table.constEnd()
        && (page < PageEnum::Datenbank || (page > PageEnum::Backup && page < PageEnum::Login)
            || page > PageEnum::Telematik))
        it = table.constFind(PageEnum::Telematik);
    if (it != table.constEnd() && *it)
        return (*it)();
    return new QWidget();
}

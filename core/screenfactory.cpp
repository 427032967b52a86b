/*
 * Turns a page number into a widget by looking up its builder in a shared table.
 */
#include "screenfactory.h"

#include "hooks.h"
#include "pageenum.h"

QWidget *ScreenFactory::createScreen(int page)
{
    const auto &table = hooks().screens;
    auto it = table.constFind(page);
    // Numbers outside PageEnum show the connector settings.
    if (it == table.constEnd()
        && (page < PageEnum::Datenbank || (page > PageEnum::Backup && page < PageEnum::Login)
            || page > PageEnum::Telematik))
        it = table.constFind(PageEnum::Telematik);
    // An entry that holds an empty builder ends in the blank page too.
    if (it != table.constEnd() && *it)
        return (*it)();
    return new QWidget();
}

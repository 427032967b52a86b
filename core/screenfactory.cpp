#include "screenfactory.h"

#include <QMap>

namespace {
QMap<int, ScreenFactory::Builder> &builders()
{
    static QMap<int, ScreenFactory::Builder> table;
    return table;
}
} // namespace

void ScreenFactory::registerScreen(int page, Builder builder)
{
    builders().insert(page, std::move(builder));
}

QWidget *ScreenFactory::createScreen(int page)
{
    // Unknown numbers show the connector settings, as the menu's last entry.
    const auto &table = builders();
    auto it = table.constFind(page);
    if (it == table.constEnd() && (page < 0 || (page > 6 && page < 11) || page > 16))
        it = table.constFind(16);
    if (it != table.constEnd() && *it)
        return (*it)();
    return new QWidget();
}

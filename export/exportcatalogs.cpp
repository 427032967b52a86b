/*
 * Two fixed tables from a number to its German display text, each built on the first call and
 * returned as an implicitly shared copy, so a caller can change its map without touching the
 * table.
 */
#include "exportcatalogs.h"

QMap<int, QString> getKvRegionCatalog()
{
    static const QMap<int, QString> catalog{
        {1, QStringLiteral("Nordrhein")},
        {2, QStringLiteral("Westfalen-Lippe")},
    };
    return catalog;
}

QMap<int, QString> getExportPeriodCatalog()
{
    static const QMap<int, QString> catalog{
        {0, QStringLiteral("Gesamtes Jahr")},
        {1, QStringLiteral("Quartal: I. 01. Januar - 31.März")},
        {2, QStringLiteral("Quartal: II. 01. April - 30.Juni")},
        {3, QStringLiteral("Quartal: III. 01. Juli – 30. September")},
        {4, QStringLiteral("Quartal: IV. 01.Oktober - 31.Dezember")},
    };
    return catalog;
}

#pragma once

#include <QMap>
#include <QString>

// KV regions of the collective contract; the packer is chosen by the text.
QMap<int, QString> getKvRegionCatalog();
// Export periods: 0 the whole year, 1 to 4 a quarter.
QMap<int, QString> getExportPeriodCatalog();

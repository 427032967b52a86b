#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

// What an export run asks for: "quartal" (0 the whole year, 1 to 4),
// "zeitraum" (the year, 0 for any) and "isSelectivChecked" (bool).
using ExportFilter = QMap<QString, QVariant>;
// One documentation of an export run, its values by fixed key.
using ExportCase = QMap<QString, QVariant>;
// The cases of a run, newest documentation first.
using ExportCaseList = QList<ExportCase>;

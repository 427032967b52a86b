#pragma once

#include "exportmodel.h"

#include <QSqlQuery>
#include <QString>
#include <QStringList>

// Statements on table export of the selected practice database.
class ExportRepository
{
public:
    ExportRepository();

    QSqlQuery getLatest();
    void insert(const ExportModel &record);
    void update(const ExportModel &record);
    // Only the table's own column names reach the statement (see columns()).
    QSqlQuery selectColumn(const QString &column);

    static const QStringList &columns();
};

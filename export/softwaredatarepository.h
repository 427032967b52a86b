#pragma once

#include <QSqlQuery>
#include <QString>
#include <QStringList>

// The software identification row (table software_data) for the export header.
class SoftwareDataRepository
{
public:
    SoftwareDataRepository();

    QSqlQuery selectColumn(const QString &column);
    // Text of a column of the first row; empty for an unknown column or an empty table.
    QString getFieldValue(const QString &column);

    static const QStringList &columns();
};

/*
 * Reads one column of the first software_data row as text; the constructor opens the practice
 * database, so that happens before a select can run.
 */
#include "softwaredatarepository.h"

#include "practicedatabase.h"

#include <QDebug>
#include <QVariant>

SoftwareDataRepository::SoftwareDataRepository()
{
    openPracticeDatabase();
}

const QStringList &SoftwareDataRepository::columns()
{
    static const QStringList names{"id", "software_name", "software_version", "software_release",
                                   "iqtig_spec_version"};
    return names;
}

QSqlQuery SoftwareDataRepository::selectColumn(const QString &column)
{
    qDebug() << column;
    // Only the table's own column names ever reach the statement.
    if (!columns().contains(column))
        return QSqlQuery();
    return execPrepared("SELECT " + column + " FROM software_data ORDER BY id LIMIT 1", {},
                        "Error when getting software_data: ");
}

QString SoftwareDataRepository::getFieldValue(const QString &column)
{
    QSqlQuery query = selectColumn(column);
    // A refused column arrives here as a default-constructed query, whose next() is false, so it
    // takes the same path as a table without rows.
    return query.next() ? query.value(0).toString() : QString();
}

/*
 * Runs the SQL on table export through the shared helpers; constructing the object opens the
 * practice database before a statement can run. Reads hand back a QSqlQuery, so a caller has to
 * step to the row with next() before reading a value.
 */
#include "exportrepository.h"

#include "practicedatabase.h"

ExportRepository::ExportRepository()
{
    openPracticeDatabase();
}

const QStringList &ExportRepository::columns()
{
    static const QStringList names{"id", "vorgang_version", "guid"};
    return names;
}

QSqlQuery ExportRepository::getLatest()
{
    return execDirect("SELECT * FROM export ORDER BY id DESC LIMIT 1", "Error when getting export datas: ");
}

void ExportRepository::insert(const ExportModel &record)
{
    execPrepared("INSERT INTO export (vorgang_version, guid) VALUES (:vorgang_version, :guid)",
                 {{":vorgang_version", record.vorgangVersion()}, {":guid", record.guid()}},
                 "Error when saving export data: ");
}

void ExportRepository::update(const ExportModel &record)
{
    // The id picks the row: a record whose id is not in the table changes nothing.
    execPrepared("UPDATE export SET vorgang_version = :vorgang_version, guid = :guid WHERE id = :id",
                 {{":id", record.id()}, {":vorgang_version", record.vorgangVersion()}, {":guid", record.guid()}},
                 "Error when saving export: ");
}

// An unknown column gives a default QSqlQuery, whose next() is false, so to the caller it looks
// like an empty table.
QSqlQuery ExportRepository::selectColumn(const QString &column)
{
    // Only the table's own column names ever reach the statement.
    if (!columns().contains(column))
        return QSqlQuery();
    // A column name cannot be bound as a placeholder, so it is joined into the text.
    return execPrepared("SELECT " + column + " FROM export ORDER BY id LIMIT 1", {}, "Error when getting export: ");
}

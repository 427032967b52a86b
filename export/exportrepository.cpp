#include "exportrepository.h"

#include "practicedatabase.h"

#include <QSqlDatabase>

ExportRepository::ExportRepository()
{
    openSelectedPracticeDatabase();
}

const QStringList &ExportRepository::columns()
{
    static const QStringList names{"id", "vorgang_version", "guid"};
    return names;
}

QSqlQuery ExportRepository::getLatest()
{
    QSqlQuery query(QSqlDatabase::database());
    if (!query.exec("SELECT * FROM export ORDER BY id DESC LIMIT 1"))
        throwQueryError(query, "Error when getting export datas: ");
    return query;
}

void ExportRepository::insert(const ExportModel &record)
{
    QSqlQuery query(QSqlDatabase::database());
    query.prepare("INSERT INTO export (vorgang_version, guid) VALUES (:vorgang_version, :guid)");
    query.bindValue(":vorgang_version", record.vorgangVersion());
    query.bindValue(":guid", record.guid());
    if (!query.exec())
        throwQueryError(query, "Error when saving export data: ");
}

void ExportRepository::update(const ExportModel &record)
{
    QSqlQuery query(QSqlDatabase::database());
    query.prepare("UPDATE export SET vorgang_version = :vorgang_version, guid = :guid WHERE id = :id");
    query.bindValue(":id", record.id());
    query.bindValue(":vorgang_version", record.vorgangVersion());
    query.bindValue(":guid", record.guid());
    if (!query.exec())
        throwQueryError(query, "Error when saving export: ");
}

QSqlQuery ExportRepository::selectColumn(const QString &column)
{
    return selectFirstRowColumn("export", columns(), column, "Error when getting export: ");
}

#include "qsdatabaseservice.h"

#include "files.h"

#include <QRegularExpression>
#include <QSqlRecord>

#include <stdexcept>

namespace {

QsDatabaseModel fromQuery(const QSqlQuery &query)
{
    const QSqlRecord row = query.record();
    QsDatabaseModel record;
    record.setId(row.value("id").toInt());
    record.setBezeichnung(row.value("bezeichnung").toString());
    record.setPaket(row.value("paket").toString());
    record.setModul(row.value("modul").toString());
    record.setDatabaseName(row.value("database_name").toString());
    return record;
}

QsDatabaseModel firstRow(QSqlQuery query)
{
    return query.next() ? fromQuery(query) : QsDatabaseModel();
}

} // namespace

int QsDatabaseService::save(const QsDatabaseModel &record)
{
    return repository.insert(record);
}

void QsDatabaseService::updateBezeichnung(const QsDatabaseModel &record)
{
    repository.updateBezeichnung(record);
}

void QsDatabaseService::rename(const QsDatabaseModel &record)
{
    repository.rename(record);
}

void QsDatabaseService::remove(int id)
{
    repository.remove(id);
}

QsDatabaseModel QsDatabaseService::getById(int id)
{
    QSqlQuery query = repository.getById(id);
    if (!query.next())
        throw std::runtime_error("Die ausgewählte Datenbank existiert nicht!");
    return fromQuery(query);
}

QsDatabaseModel QsDatabaseService::getByBezeichnungAndName(const QString &bezeichnung, const QString &databaseName)
{
    return firstRow(repository.getByBezeichnungAndName(bezeichnung, databaseName));
}

QsDatabaseModel QsDatabaseService::getByDatabaseName(const QString &databaseName)
{
    return firstRow(repository.getByDatabaseName(databaseName));
}

QsDatabaseModel QsDatabaseService::getLatest()
{
    return firstRow(repository.getLatest());
}

QList<QsDatabaseModel> QsDatabaseService::getAll()
{
    QSqlQuery query = repository.getAll();
    QList<QsDatabaseModel> records;
    while (query.next())
        records.append(fromQuery(query));
    return records;
}

int QsDatabaseService::count()
{
    return repository.count();
}

bool QsDatabaseService::countByNameOrDatabaseName(const QString &bezeichnung, const QString &databaseName)
{
    return repository.countByNameOrDatabaseName(bezeichnung, databaseName);
}

bool QsDatabaseService::existsOnServer(const QString &databaseName)
{
    return repository.existsOnServer(databaseName);
}

bool QsDatabaseService::checkDatabase(const QString &databaseName)
{
    return repository.checkDatabase(databaseName);
}

void QsDatabaseService::dropDatabase(const QString &databaseName)
{
    repository.dropDatabase(databaseName);
}

QString QsDatabaseService::sanitizeName(const QString &name)
{
    static const QRegularExpression notAllowed("[^a-zA-Z0-9 _]");
    static const QRegularExpression blank(" ");
    QString result = name.trimmed();
    result.replace(notAllowed, QString());
    result.replace(blank, "_");
    return result.toLower();
}

QString QsDatabaseService::databaseNameFor(const QString &sanitized, int id)
{
    const QString suffix = "_" + QString::number(id);
    // sanitizeName leaves ASCII only: one byte per character.
    return sanitized.left(63 - suffix.size()) + suffix;
}

QString QsDatabaseService::writeTempSqlFile(const QString &sourcePath)
{
    return copyFileToAppDir(sourcePath, "/temp_sql_file.sql");
}

void QsDatabaseService::runSqlFile(const QString &filePath, const QString &databaseName)
{
    repository.runSqlFile(filePath, databaseName);
}

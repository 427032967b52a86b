#include "qsdatabaserepository.h"

#include "appsettings.h"
#include "constants.h"
#include "databaseconnection.h"

#include <QDebug>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QVariantMap>

#include <stdexcept>

namespace {

[[noreturn]] void fail(const char *prefix, const QSqlQuery &query)
{
    throw std::runtime_error((QString(prefix) + query.lastError().text()).toStdString());
}

QSqlQuery execPrepared(const QString &statement, const QVariantMap &bindings, const QStringList &order,
                       const char *errorPrefix)
{
    QSqlQuery query;
    query.prepare(statement);
    for (const QString &name : order)
        query.bindValue(name, bindings.value(name));
    if (!query.exec())
        fail(errorPrefix, query);
    return query;
}

QSqlQuery execDirect(const QString &statement, const char *errorPrefix)
{
    QSqlQuery query;
    if (!query.exec(statement))
        fail(errorPrefix, query);
    return query;
}

} // namespace

QsDatabaseRepository::QsDatabaseRepository()
{
    DatabaseConnection::instance().openDatabase("qs_revuv_system", QString());
}

QString QsDatabaseRepository::quotedDatabaseName(const QString &databaseName, const char *errorPrefix)
{
    // Only what the naming rule produces, and short enough that the server
    // keeps the name as given instead of cutting it off.
    static const QRegularExpression allowed("^[a-z0-9_]{1,63}$");
    if (!allowed.match(databaseName).hasMatch())
        throw std::runtime_error(
            (QString(errorPrefix) + QString("Ungültiger Datenbankname \"%1\"").arg(databaseName)).toStdString());
    return "\"" + databaseName + "\"";
}

QSqlQuery QsDatabaseRepository::getAll()
{
    try {
        return execDirect("SELECT * FROM qs_databases ORDER BY bezeichnung ASC", "Error when getting databases list: ");
    } catch (const std::runtime_error &e) {
        throw std::runtime_error(e.what());
    }
}

QSqlQuery QsDatabaseRepository::getById(int id)
{
    try {
        return execPrepared("SELECT * FROM qs_databases WHERE id = :id LIMIT 1", {{":id", id}}, {":id"},
                            "Error when getting databases: ");
    } catch (const std::runtime_error &e) {
        throw std::runtime_error(e.what());
    }
}

QSqlQuery QsDatabaseRepository::getByBezeichnungAndName(const QString &bezeichnung, const QString &databaseName)
{
    try {
        return execPrepared("SELECT * FROM qs_databases WHERE bezeichnung = :bezeichnung AND database_name = "
                            ":database_name LIMIT 1",
                            {{":bezeichnung", bezeichnung}, {":database_name", databaseName}},
                            {":bezeichnung", ":database_name"}, "Error when getting databases: ");
    } catch (const std::runtime_error &e) {
        throw std::runtime_error(e.what());
    }
}

QSqlQuery QsDatabaseRepository::getByDatabaseName(const QString &databaseName)
{
    try {
        return execPrepared("SELECT * FROM qs_databases WHERE database_name = :database_name LIMIT 1",
                            {{":database_name", databaseName}}, {":database_name"}, "Error when getting databases: ");
    } catch (const std::runtime_error &e) {
        throw std::runtime_error(e.what());
    }
}

QSqlQuery QsDatabaseRepository::getLatest()
{
    try {
        return execPrepared("SELECT * FROM qs_databases ORDER BY id DESC LIMIT 1", {}, {},
                            "Error when getting last database: ");
    } catch (const std::runtime_error &e) {
        throw std::runtime_error(e.what());
    }
}

bool QsDatabaseRepository::existsOnServer(const QString &databaseName)
{
    try {
        QSqlQuery query = execPrepared("SELECT 1 FROM pg_database WHERE datname = :database_name",
                                       {{":database_name", databaseName}}, {":database_name"},
                                       "Error when check database in postgres server: ");
        return query.next();
    } catch (const std::runtime_error &e) {
        throw std::runtime_error(e.what());
    }
}

bool QsDatabaseRepository::checkDatabase(const QString &databaseName)
{
    try {
        QSqlQuery query = execPrepared("SELECT * FROM pg_database WHERE datname = :database_name LIMIT 1",
                                       {{":database_name", databaseName}}, {":database_name"},
                                       "Error when check database: ");
        return query.next();
    } catch (const std::runtime_error &e) {
        throw std::runtime_error(e.what());
    }
}

int QsDatabaseRepository::count()
{
    try {
        QSqlQuery query = execPrepared("SELECT COUNT(id) FROM qs_databases", {}, {},
                                       "Error when count database entries: ");
        return query.next() ? query.value(0).toInt() : 0;
    } catch (const std::runtime_error &e) {
        throw std::runtime_error(e.what());
    }
}

bool QsDatabaseRepository::countByNameOrDatabaseName(const QString &bezeichnung, const QString &databaseName)
{
    try {
        QSqlQuery query = execPrepared("SELECT COUNT(id) FROM qs_databases WHERE bezeichnung = :bezeichnung OR "
                                       "database_name = :database_name LIMIT 1",
                                       {{":bezeichnung", bezeichnung}, {":database_name", databaseName}},
                                       {":bezeichnung", ":database_name"}, "Error when getting database entries: ");
        return query.next() && query.value(0).toInt() > 0;
    } catch (const std::runtime_error &e) {
        throw std::runtime_error(e.what());
    }
}

void QsDatabaseRepository::insert(const QsDatabaseModel &record)
{
    try {
        execPrepared("INSERT INTO qs_databases (bezeichnung, paket, modul, database_name) VALUES (:bezeichnung, "
                     ":paket, :modul, :database_name)",
                     {{":bezeichnung", record.bezeichnung()},
                      {":paket", record.paket()},
                      {":modul", record.modul()},
                      {":database_name", record.databaseName()}},
                     {":bezeichnung", ":paket", ":modul", ":database_name"}, "Error when add database: ");
        qInfo() << QString("Database '%1' inserted").arg(record.databaseName());
    } catch (const std::runtime_error &e) {
        throw std::runtime_error(e.what());
    }
}

void QsDatabaseRepository::updateBezeichnung(const QsDatabaseModel &record)
{
    try {
        execPrepared("UPDATE qs_databases SET bezeichnung = :bezeichnung WHERE id = :id",
                     {{":bezeichnung", record.bezeichnung()}, {":id", record.id()}}, {":bezeichnung", ":id"},
                     "Error when update databases: ");
        qInfo() << QString("Database '%1' update").arg(record.databaseName());
    } catch (const std::runtime_error &e) {
        throw std::runtime_error(e.what());
    }
}

void QsDatabaseRepository::rename(const QsDatabaseModel &record)
{
    try {
        execPrepared("UPDATE qs_databases SET database_name = :database_name WHERE id = :id",
                     {{":database_name", record.databaseName()}, {":id", record.id()}}, {":database_name", ":id"},
                     "Error when update database name: ");
        qInfo() << QString("Database '%1' renamed").arg(record.databaseName());
    } catch (const std::runtime_error &e) {
        throw std::runtime_error(e.what());
    }
}

void QsDatabaseRepository::remove(int id)
{
    try {
        execPrepared("DELETE FROM qs_databases WHERE id = :id", {{":id", id}}, {":id"}, "Error when remove database: ");
        qInfo() << QString("Database ID: %1 deleted").arg(id);
    } catch (const std::runtime_error &e) {
        throw std::runtime_error(e.what());
    }
}

void QsDatabaseRepository::createDatabase(const QString &databaseName)
{
    try {
        const char *prefix = "Error when create database: ";
        execDirect("CREATE DATABASE " + quotedDatabaseName(databaseName, prefix), prefix);
        qInfo() << QString("Database '%1' created").arg(databaseName);
    } catch (const std::runtime_error &e) {
        throw std::runtime_error(e.what());
    }
}

void QsDatabaseRepository::dropDatabase(const QString &databaseName)
{
    try {
        const char *prefix = "Error when drop database: ";
        execDirect("DROP DATABASE IF EXISTS " + quotedDatabaseName(databaseName, prefix), prefix);
        qInfo() << QString("Database '%1' droped").arg(databaseName);
    } catch (const std::runtime_error &e) {
        throw std::runtime_error(e.what());
    }
}

void QsDatabaseRepository::runSqlFile(const QString &filePath, const QString &databaseName)
{
    try {
        const QVariantMap remote = AppSettings::value("remote_connexion").toMap();

        // The password travels only in the child's environment.
        QProcessEnvironment environment;
        environment.insert("PGPASSWORD", DATABASE_PASSWORD());

        QProcess psql;
        psql.setProcessEnvironment(environment);
        psql.start(localServerProgram("psql"),
                   {"-h", remote.value("host").toString(), "-p", remote.value("port").toString(), "-U",
                    remote.value("username").toString(), "-d", databaseName, "-v", "ON_ERROR_STOP=1", "-f", filePath},
                   QIODevice::ReadWrite);
        if (!psql.waitForFinished(30000)) {
            const QString error = psql.errorString();
            if (psql.state() != QProcess::NotRunning) {
                psql.kill();
                psql.waitForFinished(5000);
            }
            throw std::runtime_error(("Error processing execute sql file: " + error).toStdString());
        }

        const QString output = QString::fromUtf8(psql.readAllStandardOutput());
        if (!output.isEmpty())
            qCritical() << "STDOUT:" << output;
        const QString errors = QString::fromUtf8(psql.readAllStandardError());
        if (!errors.isEmpty())
            qCritical() << "STDERR:" << errors;

        // psql stops at the first failing statement; that is a failure of the
        // whole run, reported with psql's own message.
        if (psql.exitStatus() != QProcess::NormalExit || psql.exitCode() != 0) {
            QString reason = errors.trimmed();
            if (reason.isEmpty())
                reason = QString("psql exit code %1").arg(psql.exitCode());
            throw std::runtime_error(("Error processing execute sql file: " + reason).toStdString());
        }

        qInfo() << QString("Database '%1' .sql file inserted").arg(databaseName);
    } catch (const std::runtime_error &e) {
        throw std::runtime_error(e.what());
    }
}

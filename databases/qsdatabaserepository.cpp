#include "qsdatabaserepository.h"

#include "databaseconnection.h"
#include "psqlscriptcheck.h"
#include "sqlhelpers.h"

#include <QDebug>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>

#include <stdexcept>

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
    return execDirect("SELECT * FROM qs_databases ORDER BY bezeichnung ASC", "Error when getting databases list: ");
}

QSqlQuery QsDatabaseRepository::getById(int id)
{
    return execPrepared("SELECT * FROM qs_databases WHERE id = :id LIMIT 1", {{":id", id}},
                        "Error when getting databases: ");
}

QSqlQuery QsDatabaseRepository::getByBezeichnungAndName(const QString &bezeichnung, const QString &databaseName)
{
    return execPrepared("SELECT * FROM qs_databases WHERE bezeichnung = :bezeichnung AND database_name = "
                        ":database_name LIMIT 1",
                        {{":bezeichnung", bezeichnung}, {":database_name", databaseName}},
                        "Error when getting databases: ");
}

QSqlQuery QsDatabaseRepository::getByDatabaseName(const QString &databaseName)
{
    return execPrepared("SELECT * FROM qs_databases WHERE database_name = :database_name LIMIT 1",
                        {{":database_name", databaseName}}, "Error when getting databases: ");
}

QSqlQuery QsDatabaseRepository::getLatest()
{
    return execPrepared("SELECT * FROM qs_databases ORDER BY id DESC LIMIT 1", {},
                        "Error when getting last database: ");
}

bool QsDatabaseRepository::existsOnServer(const QString &databaseName)
{
    QSqlQuery query = execPrepared("SELECT 1 FROM pg_database WHERE datname = :database_name",
                                   {{":database_name", databaseName}},
                                   "Error when check database in postgres server: ");
    return query.next();
}

bool QsDatabaseRepository::checkDatabase(const QString &databaseName)
{
    QSqlQuery query = execPrepared("SELECT * FROM pg_database WHERE datname = :database_name LIMIT 1",
                                   {{":database_name", databaseName}}, "Error when check database: ");
    return query.next();
}

int QsDatabaseRepository::count()
{
    QSqlQuery query = execPrepared("SELECT COUNT(id) FROM qs_databases", {}, "Error when count database entries: ");
    return query.next() ? query.value(0).toInt() : 0;
}

bool QsDatabaseRepository::countByNameOrDatabaseName(const QString &bezeichnung, const QString &databaseName)
{
    QSqlQuery query = execPrepared("SELECT COUNT(id) FROM qs_databases WHERE bezeichnung = :bezeichnung OR "
                                   "database_name = :database_name LIMIT 1",
                                   {{":bezeichnung", bezeichnung}, {":database_name", databaseName}},
                                   "Error when getting database entries: ");
    return query.next() && query.value(0).toInt() > 0;
}

int QsDatabaseRepository::insert(const QsDatabaseModel &record)
{
    const char *prefix = "Error when add database: ";
    // The id comes back with the insert: reading the row back by its name
    // could find another workstation's row of the same name.
    QSqlQuery query = execPrepared("INSERT INTO qs_databases (bezeichnung, paket, modul, database_name) VALUES "
                                   "(:bezeichnung, :paket, :modul, :database_name) RETURNING id",
                                   {{":bezeichnung", record.bezeichnung()},
                                    {":paket", record.paket()},
                                    {":modul", record.modul()},
                                    {":database_name", record.databaseName()}},
                                   prefix);
    if (!query.next())
        throw std::runtime_error(std::string(prefix) + "no id returned");
    qInfo() << QString("Database '%1' inserted").arg(record.databaseName());
    return query.value(0).toInt();
}

void QsDatabaseRepository::updateBezeichnung(const QsDatabaseModel &record)
{
    execPrepared("UPDATE qs_databases SET bezeichnung = :bezeichnung WHERE id = :id",
                 {{":bezeichnung", record.bezeichnung()}, {":id", record.id()}}, "Error when update databases: ");
    qInfo() << QString("Database '%1' update").arg(record.databaseName());
}

void QsDatabaseRepository::rename(const QsDatabaseModel &record)
{
    execPrepared("UPDATE qs_databases SET database_name = :database_name WHERE id = :id",
                 {{":database_name", record.databaseName()}, {":id", record.id()}},
                 "Error when update database name: ");
    qInfo() << QString("Database '%1' renamed").arg(record.databaseName());
}

void QsDatabaseRepository::remove(int id)
{
    execPrepared("DELETE FROM qs_databases WHERE id = :id", {{":id", id}}, "Error when remove database: ");
    qInfo() << QString("Database ID: %1 deleted").arg(id);
}

void QsDatabaseRepository::createDatabase(const QString &databaseName)
{
    const char *prefix = "Error when create database: ";
    execDirect("CREATE DATABASE " + quotedDatabaseName(databaseName, prefix), prefix);
    qInfo() << QString("Database '%1' created").arg(databaseName);
}

void QsDatabaseRepository::dropDatabase(const QString &databaseName)
{
    const char *prefix = "Error when drop database: ";
    execDirect("DROP DATABASE IF EXISTS " + quotedDatabaseName(databaseName, prefix), prefix);
    qInfo() << QString("Database '%1' droped").arg(databaseName);
}

bool QsDatabaseRepository::holdsPracticeTables(const QString &databaseName)
{
    const std::string prefix = "Error when check database: ";
    try {
        // A connection of its own: the shared one stays on the system database.
        ScopedServerConnection connection(currentDatabaseServer(), databaseName);
        QSqlQuery query(connection.database());
        if (!query.exec("SELECT count(*) FROM information_schema.tables WHERE table_schema = 'public' "
                        "AND table_name IN ('institutions', 'patients', 'documentations')"))
            throw std::runtime_error(query.lastError().text().toStdString());
        return query.next() && query.value(0).toInt() == 3;
    } catch (const std::runtime_error &e) {
        throw std::runtime_error(prefix + e.what());
    }
}

void QsDatabaseRepository::runSqlFile(const QString &filePath, const QString &databaseName)
{
    QFile script(filePath);
    if (!script.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            ("Error processing execute sql file: " + filePath + ": " + script.errorString()).toStdString());
    const QString unsafe = unsafePsqlCommand(script);
    script.close();
    if (!unsafe.isEmpty())
        throw std::runtime_error(QString("Die Datei enthält den psql-Befehl \"%1\", der die Verbindung wechselt, "
                                         "andere Dateien liest oder schreibt oder Programme startet. Sie wird aus "
                                         "Sicherheitsgründen nicht ausgeführt.")
                                     .arg(unsafe)
                                     .toStdString());

    const DatabaseServer server = currentDatabaseServer();
    QProcess psql;
    // The password travels only in the child's environment.
    psql.setProcessEnvironment(postgresClientEnvironment());
    // One transaction: a file that fails half-way leaves nothing behind. No
    // start file of the user (-X): it could turn the stop on errors off.
    psql.start(localServerProgram("psql"),
               {"-X", "-h", server.host, "-p", QString::number(server.port), "-U", "postgres", "-d", databaseName, "-v",
                "ON_ERROR_STOP=1", "--single-transaction", "-f", filePath},
               QIODevice::ReadWrite);
    psql.closeWriteChannel();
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
}

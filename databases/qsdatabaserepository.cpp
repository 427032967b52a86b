#include "qsdatabaserepository.h"

#include "databaseconnection.h"
#include "databaseintake.h"
#include "localserver.h"
#include "messagebox.h"
#include "programrun.h"
#include "psqlscriptcheck.h"
#include "serverdatabases.h"
#include "sqlhelpers.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QUuid>

#include <optional>
#include <stdexcept>

QsDatabaseRepository::QsDatabaseRepository()
{
    DatabaseConnection::instance().openDatabase(systemDatabaseName(), QString());
}

namespace {

// Only names the naming rule produces reach the server's statements on whole
// databases.
void checkName(const QString &databaseName, const char *errorPrefix)
{
    if (!isProgramDatabaseName(databaseName))
        throw std::runtime_error(
            (QString(errorPrefix) + QString("Ungültiger Datenbankname \"%1\"").arg(databaseName)).toStdString());
}

// A key nobody knows: the file cannot lift psql's restriction with it.
QString randomKey()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

} // namespace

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
    return databaseExists(databaseName, "Error when check database in postgres server: ");
}

bool QsDatabaseRepository::checkDatabase(const QString &databaseName)
{
    return databaseExists(databaseName, "Error when check database: ");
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

void QsDatabaseRepository::dropDatabase(const QString &databaseName)
{
    const char *prefix = "Error when drop database: ";
    checkName(databaseName, prefix);
    try {
        ServerDatabases().drop(databaseName);
    } catch (const std::runtime_error &e) {
        throw std::runtime_error(prefix + std::string(e.what()));
    }
    qInfo() << QString("Database '%1' droped").arg(databaseName);
}

void QsDatabaseRepository::runSqlFile(const QString &filePath, const QString &databaseName)
{
    const char *prefix = "Error processing execute sql file: ";
    checkName(databaseName, prefix);
    QFile script(filePath);
    if (!script.open(QIODevice::ReadOnly))
        throw std::runtime_error((prefix + filePath + ": " + script.errorString()).toStdString());
    // psql runs the checked copy, so the file cannot change between the check
    // and the run. It may hold a practice's data: private, and removed after.
    QTemporaryFile checked(QDir::tempPath() + "/tarv_script_XXXXXX.sql");
    if (!checked.open())
        throw std::runtime_error((prefix + checked.errorString()).toStdString());
    const QString stop = checkPsqlScript(script, checked);
    script.close();
    if (!stop.isEmpty())
        throw std::runtime_error(
            QString("Die Datei enthält %1. Sie wird aus Sicherheitsgründen nicht ausgeführt.").arg(stop).toStdString());
    if (!checked.flush())
        throw std::runtime_error((prefix + checked.errorString()).toStdString());

    // The database is filled under a name of its own and takes its
    // registered name only once it passed the check: another workstation
    // must never open it before.
    std::optional<ServerDatabases> server;
    std::optional<DatabaseIntake> intake;
    try {
        server.emplace();
        intake.emplace(*server, server->unusedName("intake"), DatabaseKind::Practice);
    } catch (const std::runtime_error &e) {
        throw std::runtime_error(prefix + std::string(e.what()));
    }
    // No start file of the user (-X): it could turn the stop on errors off;
    // no password prompt (-w): there is nobody to answer it. One transaction:
    // a file that fails half-way leaves nothing behind. Restricted with a key
    // of our own: psql itself refuses every meta-command of the file.
    const ProgramRun psql = runProgram({.program = localServerProgram("psql"),
                                        .arguments = QStringList{"-X", "-w"} + intake->clientArguments()
                                                     + QStringList{"-v", "ON_ERROR_STOP=1", "--single-transaction",
                                                                   "-c", "\\restrict " + randomKey(), "-f",
                                                                   checked.fileName()},
                                        .environment = intake->clientEnvironment(),
                                        .timeoutMs = 30000});
    if (!psql.output.isEmpty())
        qCritical() << "STDOUT:" << psql.output;
    if (!psql.errors.isEmpty())
        qCritical() << "STDERR:" << psql.errors;
    // psql stops at the first failing statement; that is a failure of the
    // whole run, reported with psql's own message.
    if (!psql.succeeded) {
        QString reason = psql.detail();
        if (psql.finished && psql.errors.trimmed().isEmpty() && !psql.crashed)
            reason = QString("psql exit code %1").arg(psql.exitCode);
        throw std::runtime_error((prefix + reason).toStdString());
    }

    // A file that ran cleanly but made no practice database (its tables went
    // elsewhere, or it held none) is no registration either.
    if (!intake->holdsTables({"institutions", "patients", "documentations"}))
        throw std::runtime_error("Die Datei hat keine Praxisdatenbank angelegt: die Tabellen institutions, "
                                 "patients und documentations fehlen. Die Datenbank wurde nicht angemeldet.");
    intake->handOver();
    try {
        server->rename(intake->name(), databaseName);
    } catch (const std::runtime_error &e) {
        server->drop(intake->name());
        throw std::runtime_error(prefix + std::string(e.what()));
    }
    qInfo() << QString("Database '%1' .sql file inserted").arg(databaseName);
}

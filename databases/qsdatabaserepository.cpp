#include "qsdatabaserepository.h"

#include "databaseconnection.h"
#include "databaseintake.h"
#include "localserver.h"
#include "practicedatabasekind.h"
#include "programoutput.h"
#include "programrun.h"
#include "psqlscriptcheck.h"
#include "serverdatabases.h"
#include "servertrouble.h"
#include "serverversion.h"
#include "sqlhelpers.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSet>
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
    if (!isPracticeDatabaseName(databaseName))
        throw std::runtime_error(
            (QString(errorPrefix) + QString("Ungültiger Datenbankname \"%1\"").arg(databaseName)).toStdString());
}

// The checked copy of an SQL file in the temporary folder, named after the
// login role that runs it.
const QString checkedCopyPattern = loginRolePrefix() + "XXXXXX.sql";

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

int QsDatabaseRepository::nextId()
{
    const char *prefix = "Error when add database: ";
    QSqlQuery query = execDirect("SELECT nextval(pg_get_serial_sequence('qs_databases', 'id'))", prefix);
    if (!query.next())
        throw std::runtime_error(std::string(prefix) + "no id returned");
    return query.value(0).toInt();
}

int QsDatabaseRepository::insert(const QsDatabaseModel &record)
{
    const char *prefix = "Error when add database: ";
    // The id comes back with the insert: reading the row back by its name
    // could find another workstation's row of the same name.
    Bindings bindings{{":bezeichnung", record.bezeichnung()},
                      {":paket", record.paket()},
                      {":modul", record.modul()},
                      {":database_name", record.databaseName()}};
    QString columns = "bezeichnung, paket, modul, database_name";
    QString values = ":bezeichnung, :paket, :modul, :database_name";
    if (record.id() > 0) {
        columns.prepend("id, ");
        values.prepend(":id, ");
        bindings.append({":id", record.id()});
    }
    QSqlQuery query =
        execPrepared(QString("INSERT INTO qs_databases (%1) VALUES (%2) RETURNING id").arg(columns, values), bindings,
                     prefix);
    if (!query.next())
        throw std::runtime_error(std::string(prefix) + "no id returned");
    qInfo() << QString("Database '%1' inserted").arg(record.databaseName());
    return query.value(0).toInt();
}

int QsDatabaseRepository::updateBezeichnung(const QsDatabaseModel &record)
{
    const int changed =
        execPrepared("UPDATE qs_databases SET bezeichnung = :bezeichnung WHERE id = :id",
                     {{":bezeichnung", record.bezeichnung()}, {":id", record.id()}}, "Error when update databases: ")
            .numRowsAffected();
    if (changed > 0)
        qInfo() << QString("Database '%1' update").arg(record.databaseName());
    return changed;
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
    ServerDatabases server;
    dropDatabase(server, databaseName);
}

void QsDatabaseRepository::dropDatabase(ServerDatabases &server, const QString &databaseName)
{
    const char *prefix = "Error when drop database: ";
    checkName(databaseName, prefix);
    try {
        server.claims().hold(databaseName);
        server.drop(databaseName);
    } catch (const std::runtime_error &e) {
        throw std::runtime_error(prefix + std::string(e.what()));
    }
    qInfo() << QString("Database '%1' droped").arg(databaseName);
}

void QsDatabaseRepository::runSqlFile(const QString &filePath, const QString &databaseName)
{
    const char *prefix = "Error processing execute sql file: ";
    std::optional<ServerDatabases> server;
    try {
        server.emplace();
    } catch (const std::runtime_error &e) {
        throw std::runtime_error(prefix + std::string(e.what()));
    }
    runSqlFile(*server, filePath, databaseName, clientProgramsFor(serverVersion(server->database())));
}

void QsDatabaseRepository::runSqlFile(ServerDatabases &server, const QString &filePath, const QString &databaseName,
                                      const ClientPrograms &programs, const WorkProgress &progress,
                                      const StopAsked &stopAsked)
{
    const char *prefix = "Error processing execute sql file: ";
    checkName(databaseName, prefix);
    const auto stopIfAsked = [&stopAsked] {
        if (stopAsked && stopAsked())
            throw std::runtime_error(
                "Sie haben die Ausführung der Datei abgebrochen. Es wurde keine Datenbank angelegt.");
    };
    const auto tell = [&progress](const QString &step, int done) {
        return [&progress, step, done] {
            if (progress)
                progress(step, done, 3);
        };
    };
    tell("Die Datei wird geprüft", 0)();
    QFile script(filePath);
    if (!script.open(QIODevice::ReadOnly))
        throw std::runtime_error((prefix + filePath + ": " + script.errorString()).toStdString());
    // psql runs the checked copy, so the file cannot change between the check
    // and the run. It may hold a practice's data: private, and removed after
    // (or, after a crash, at the next start or registration).
    QTemporaryFile checked(QDir::tempPath() + "/" + checkedCopyPattern);
    if (!checked.open())
        throw std::runtime_error((prefix + checked.errorString()).toStdString());
    const QString stop = checkPsqlScript(script, checked);
    script.close();
    if (!stop.isEmpty())
        throw std::runtime_error(
            QString("Die Datei enthält %1. Sie wird aus Sicherheitsgründen nicht ausgeführt.").arg(stop).toStdString());
    if (!checked.flush())
        throw std::runtime_error((prefix + checked.errorString()).toStdString());
    stopIfAsked();

    // The database is filled under a name of its own and takes its
    // registered name only once it passed the check: another workstation
    // must never open it before.
    std::optional<DatabaseIntake> intake;
    try {
        server.claims().hold(databaseName);
        intake.emplace(server, server.unusedName(WorkDatabase::Intake), practiceDatabaseKind());
    } catch (const std::runtime_error &e) {
        throw std::runtime_error(prefix + std::string(e.what()));
    }
    // No start file of the user (-X): it could turn the stop on errors off;
    // no password prompt (-w): there is nobody to answer it. One transaction:
    // a file that fails half-way leaves nothing behind. Restricted with a key
    // of our own: psql itself refuses every meta-command of the file. The
    // file is read as UTF-8, as the check read it. No time limit: the lock
    // watch and the user's stop bound the wait.
    QProcessEnvironment encoding;
    encoding.insert("PGCLIENTENCODING", "UTF8");
    const auto running = tell("Die Datei wird ausgeführt", 1);
    running();
    const ProgramRun psql =
        intake->runFillingProgram({.program = programs.program("psql"),
                                   .arguments = {"-X", "-w", "-v", "ON_ERROR_STOP=1", "--single-transaction", "-c",
                                                 "\\restrict " + randomKey(), "-f", checked.fileName()},
                                   .environment = encoding,
                                   .tick = running,
                                   .watch = watchForStop(stopAsked)},
                                  databaseName);
    stopIfAsked();
    // What a successful run printed is no failure: it goes to the log as
    // debug lines.
    if (!psql.output.isEmpty())
        (psql.succeeded ? qDebug() : qCritical()) << "STDOUT:" << psql.output;
    if (!psql.errors.isEmpty())
        (psql.succeeded ? qDebug() : qCritical()) << "STDERR:" << psql.errors;
    // psql stops at the first failing statement; that is a failure of the
    // whole run, reported with psql's own message.
    if (!psql.succeeded) {
        // psql names the checked copy; the user knows the file by its own
        // name, and its lines are the copy's.
        const QString reason = programMessage(psql, databaseName).replace(checked.fileName(), filePath);
        if (!psql.stoppedBecause.isEmpty() || troubleOf(psql.errors) == Trouble::LockWait)
            throw std::runtime_error(reason.toStdString());
        throw std::runtime_error((prefix + reason).toStdString());
    }

    // Only a practice database as the migration script makes it, and nothing
    // more, is taken over.
    tell("Die Datenbank wird geprüft", 2)();
    intake->handOver();
    // The last moment at which a stop leaves nothing behind: one asked
    // until the window says it is too late still counts. Handed over, the
    // database is no longer dropped with the intake.
    try {
        stopAsked.noLongerPossible();
        stopIfAsked();
    } catch (const std::runtime_error &) {
        server.drop(intake->name());
        throw;
    }
    try {
        server.rename(intake->name(), databaseName);
    } catch (const std::runtime_error &e) {
        server.drop(intake->name());
        throw std::runtime_error(prefix + std::string(e.what()));
    }
    qInfo() << QString("Database '%1' .sql file inserted").arg(databaseName);
}

namespace {

void removeLeftoversOf(ServerDatabases &server, const QSqlDatabase &systemDatabase)
{
    server.removeLeftovers();
    // The checked copies of SQL files that a crash left (this program runs
    // once per user, so none of them is in use).
    const QDir temporary(QDir::tempPath());
    for (const QString &file : temporary.entryList({checkedCopyPattern.left(checkedCopyPattern.indexOf('X')) + "*"},
                                                   QDir::Files | QDir::Hidden))
        if (QFile::remove(temporary.filePath(file)))
            qInfo() << "Removed the checked copy" << file << "of an SQL file left by a registration that was cut off";

    // A registration or restore at work elsewhere holds the registry: a row
    // of its may name its database before the database has its name. Held
    // from here on for the rest of the session.
    if (!server.claims().holdRegistryIfFree())
        return;
    QSet<QString> onServer;
    for (const ServerDatabase &database : server.databases())
        onServer.insert(database.name);
    if (!onServer.contains(systemDatabaseName()))
        return;
    std::optional<ScopedServerConnection> ownSession;
    if (!systemDatabase.isValid())
        ownSession.emplace(server.server(), systemDatabaseName());
    const QSqlDatabase system = ownSession ? ownSession->database() : systemDatabase;
    // Rows whose name is what a finished registration gives (the sanitised
    // name and the row's id), whose database is not on the server and which
    // no registration at work claims.
    QSqlQuery rows = execDirect("SELECT id, database_name FROM qs_databases WHERE database_name LIKE '%\\_' || id",
                                QString(), system);
    while (rows.next()) {
        const int id = rows.value(0).toInt();
        const QString name = rows.value(1).toString();
        if (onServer.contains(name) || !server.claims().tryTakeAndLetGo(name))
            continue;
        execPrepared("DELETE FROM qs_databases WHERE id = :id AND database_name = :name",
                     {{":id", id}, {":name", name}}, QString(), system);
        qInfo() << "Removed the registration of" << name << "whose database a registration that was cut off never made";
    }
}

} // namespace

void removeLeftoverRegistrations(ServerDatabases &server, const QSqlDatabase &systemDatabase)
{
    try {
        removeLeftoversOf(server, systemDatabase);
    } catch (const std::runtime_error &e) {
        qWarning() << "Could not remove what work cut off earlier left behind:" << errorText(e);
    }
}

#include "qsdatabaserepository.h"

#include "databaseconnection.h"
#include "localserver.h"
#include "messagebox.h"
#include "psqlscriptcheck.h"
#include "sqlhelpers.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryFile>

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
        // Only functions and operators of the server itself: a database filled
        // from a file may bring its own under the same names, which would run
        // with this connection's rights.
        QSqlQuery query = execDirect("SELECT pg_catalog.count(*) FROM information_schema.tables "
                                     "WHERE table_schema OPERATOR(pg_catalog.=) 'public' AND table_name "
                                     "OPERATOR(pg_catalog.=) ANY (ARRAY['institutions', 'patients', 'documentations'])",
                                     "", connection.database());
        return query.next() && query.value(0).toInt() == 3;
    } catch (const std::runtime_error &e) {
        throw std::runtime_error(prefix + e.what());
    }
}

namespace {

const char *const runPrefix = "Error processing execute sql file: ";

QString randomHex(int bytes)
{
    QByteArray random(bytes, '\0');
    for (char &byte : random)
        byte = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(random.toHex());
}

// A login role made for one run of a script and removed after it. It owns the
// database the script fills and nothing else, so the script builds its
// tables there and reaches nothing beyond: no programs, files or settings of
// the server, no other roles or databases. Its password is new for each run
// and is the only one psql gets.
class ScriptRole
{
public:
    explicit ScriptRole(const QString &databaseName)
        : database(databaseName), quotedDatabase(QsDatabaseRepository::quotedDatabaseName(databaseName, runPrefix)),
          role("tarv_script_" + randomHex(8)), quotedRole("\"" + role + "\""), rolePassword(randomHex(16))
    {
        // Even a role that outlives a crashed run cannot log in for long.
        execDirect(QString("DO $$BEGIN EXECUTE format('CREATE ROLE %I LOGIN PASSWORD %L VALID UNTIL %L', '%1', '%2', "
                           "now() + interval '10 minutes'); END$$")
                       .arg(role, rolePassword),
                   runPrefix);
        try {
            execDirect("ALTER DATABASE " + quotedDatabase + " OWNER TO " + quotedRole, runPrefix);
        } catch (const std::runtime_error &) {
            removeQuietly();
            throw;
        }
    }

    ~ScriptRole() { removeQuietly(); }

    ScriptRole(const ScriptRole &) = delete;
    ScriptRole &operator=(const ScriptRole &) = delete;

    const QString &name() const { return role; }
    const QString &password() const { return rolePassword; }

    // Ends the role's sessions, gives the database back as the program made it
    // and all the role made to the program's user, and removes the role.
    void remove()
    {
        if (removed)
            return;
        execDirect("ALTER ROLE " + quotedRole + " NOLOGIN", runPrefix);
        execPrepared("SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity WHERE usename = :role",
                     {{":role", role}}, runPrefix);
        // Settings and flags the script may have set on its database would
        // reach every later session of the program there, or keep the
        // database from being dropped.
        execDirect("ALTER DATABASE " + quotedDatabase + " RESET ALL", runPrefix);
        execDirect("ALTER DATABASE " + quotedDatabase
                       + " WITH ALLOW_CONNECTIONS true CONNECTION LIMIT -1 IS_TEMPLATE false",
                   runPrefix);
        {
            // What the role owns inside the database is reached only from there.
            ScopedServerConnection connection(currentDatabaseServer(), database);
            for (const QString &statement :
                 {"REASSIGN OWNED BY " + quotedRole + " TO CURRENT_USER", "DROP OWNED BY " + quotedRole})
                execDirect(statement, runPrefix, connection.database());
        }
        execDirect("DROP ROLE " + quotedRole, runPrefix);
        removed = true;
    }

private:
    void removeQuietly()
    {
        try {
            remove();
        } catch (const std::runtime_error &e) {
            qCritical() << "Could not remove the script role" << role << ":" << errorText(e);
        }
    }

    const QString database;
    const QString quotedDatabase;
    const QString role;
    const QString quotedRole;
    const QString rolePassword;
    bool removed = false;
};

} // namespace

void QsDatabaseRepository::runSqlFile(const QString &filePath, const QString &databaseName)
{
    QFile script(filePath);
    if (!script.open(QIODevice::ReadOnly))
        throw std::runtime_error((runPrefix + filePath + ": " + script.errorString()).toStdString());
    // psql runs the checked copy, so the file cannot change between the check
    // and the run. It may hold a practice's data: private, and removed after.
    QTemporaryFile checked(QDir::tempPath() + "/tarv_script_XXXXXX.sql");
    if (!checked.open())
        throw std::runtime_error((runPrefix + checked.errorString()).toStdString());
    const QString stop = checkPsqlScript(script, checked);
    script.close();
    if (!stop.isEmpty())
        throw std::runtime_error(
            QString("Die Datei enthält %1. Sie wird aus Sicherheitsgründen nicht ausgeführt.").arg(stop).toStdString());
    if (!checked.flush())
        throw std::runtime_error((runPrefix + checked.errorString()).toStdString());

    const DatabaseServer server = currentDatabaseServer();
    ScriptRole role(databaseName);
    QProcess psql;
    // Only the role's password travels, in the child's environment. No start
    // file of the user (-X): it could turn the stop on errors off; no password
    // prompt (-w): there is nobody to answer it.
    psql.setProcessEnvironment(postgresClientEnvironment(role.password()));
    // One transaction: a file that fails half-way leaves nothing behind.
    psql.start(localServerProgram("psql"),
               {"-X", "-w", "-h", server.host, "-p", QString::number(server.port), "-U", role.name(), "-d",
                databaseName, "-v", "ON_ERROR_STOP=1", "--single-transaction", "-f", checked.fileName()},
               QIODevice::ReadWrite);
    psql.closeWriteChannel();
    if (!psql.waitForFinished(30000)) {
        const QString error = psql.errorString();
        if (psql.state() != QProcess::NotRunning) {
            psql.kill();
            psql.waitForFinished(5000);
        }
        throw std::runtime_error((runPrefix + error).toStdString());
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
        throw std::runtime_error((runPrefix + reason).toStdString());
    }

    role.remove();
    qInfo() << QString("Database '%1' .sql file inserted").arg(databaseName);
}

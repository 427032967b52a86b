#include "systemdatabase.h"

#include "databaseconnection.h"
#include "databaseintake.h"
#include "serverdatabases.h"
#include "serverversion.h"
#include "sqlhelpers.h"
#include "transaction.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <memory>
#include <stdexcept>

namespace {

// Held while the version table is read and written, so that two workstations
// never apply the same script at once.
constexpr qint64 setUpLock = 73110001;

struct Script
{
    int version = 0;
    QString name;
    QByteArray sql;
};

[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

QList<Script> numberedScripts(const QString &folder)
{
    static const QRegularExpression numbered("^(\\d+)_.+\\.sql$");
    QList<Script> scripts;
    const QDir dir(folder);
    for (const QString &file : dir.entryList({"*.sql"}, QDir::Files, QDir::Name)) {
        const QRegularExpressionMatch match = numbered.match(file);
        QFile source(dir.filePath(file));
        if (!match.hasMatch() || !source.open(QIODevice::ReadOnly))
            fail(QString("Das Skript %1 der Systemdatenbank kann nicht gelesen werden.").arg(file));
        const int version = match.captured(1).toInt();
        if (!scripts.isEmpty() && scripts.last().version == version)
            fail(QString("Zwei Skripte der Systemdatenbank tragen die Nummer %1.").arg(version));
        scripts.append({version, file, source.readAll()});
    }
    return scripts;
}

void createDatabaseWhenMissing(const DatabaseServer &server)
{
    const QString prefix = QString("Die Systemdatenbank %1 konnte auf dem Datenbankserver %2 nicht angelegt werden: ")
                               .arg(systemDatabaseName(), server.displayName());
    try {
        ServerDatabases databases(server);
        if (databases.exists(systemDatabaseName()))
            return;
        try {
            databases.create(systemDatabaseName());
            qInfo() << QString("System database created on %1").arg(server.displayName());
        } catch (const std::runtime_error &) {
            // Another workstation may have created it a moment ago.
            if (!databases.exists(systemDatabaseName()))
                throw;
        }
    } catch (const std::runtime_error &e) {
        fail(prefix + errorText(e));
    }
}

// Taken first in each transaction of the set-up and held until it ends.
void takeSetUpLock(QSqlDatabase &db, const QString &prefix)
{
    execPrepared("SELECT pg_advisory_xact_lock(:lock)", {{":lock", setUpLock}}, prefix, db);
}

// The table in which the set-up records the scripts it has applied.
void createVersionTable(QSqlDatabase &db, const DatabaseServer &server)
{
    const QString prefix = QString("Die Versionstabelle der Systemdatenbank konnte auf dem Datenbankserver %1 nicht "
                                   "angelegt werden: ")
                               .arg(server.displayName());
    Transaction transaction(db, prefix);
    takeSetUpLock(db, prefix);
    execDirect("CREATE TABLE IF NOT EXISTS system_script_versions ("
               "version integer PRIMARY KEY, "
               "script text NOT NULL, "
               "applied_at timestamptz NOT NULL DEFAULT now())",
               prefix, db);
    transaction.commit();
}

// Runs the script unless the server has recorded it, and records it, in one
// transaction: a failed script leaves nothing of itself behind.
void applyScript(QSqlDatabase &db, const Script &script, const DatabaseServer &server)
{
    const QString prefix =
        QString("Das Skript %1 der Systemdatenbank konnte auf dem Datenbankserver %2 nicht ausgeführt werden: ")
            .arg(script.name, server.displayName());
    Transaction transaction(db, prefix);
    takeSetUpLock(db, prefix);
    if (!execPrepared("SELECT 1 FROM system_script_versions WHERE version = :version", {{":version", script.version}},
                      prefix, db)
             .next()) {
        execScript(script.sql, prefix, db);
        execPrepared("INSERT INTO system_script_versions (version, script) VALUES (:version, :script)",
                     {{":version", script.version}, {":script", script.name}}, prefix, db);
        qInfo() << QString("System script %1 applied on %2").arg(script.name, server.displayName());
    }
    transaction.commit();
}

} // namespace

int setUpSystemDatabase(const DatabaseServer &server, const QString &scriptFolder)
{
    const QList<Script> scripts = numberedScripts(scriptFolder);
    std::unique_ptr<ScopedServerConnection> connection;
    // Usually the database is there: connecting to it shows that at once,
    // without a connection to the server's maintenance database first.
    try {
        connection = std::make_unique<ScopedServerConnection>(server, systemDatabaseName());
    } catch (const std::runtime_error &) {
    }
    if (!connection) {
        // Told before anything is made on it.
        try {
            ScopedServerConnection maintenance(server, "postgres");
            const QString unsupported = unsupportedServerText(serverVersion(maintenance.database()), server);
            if (!unsupported.isEmpty())
                fail(unsupported);
        } catch (const ServerFailure &) {
            // Told by the creation below, as before.
        }
        createDatabaseWhenMissing(server);
        try {
            connection = std::make_unique<ScopedServerConnection>(server, systemDatabaseName());
        } catch (const std::runtime_error &e) {
            fail(QString("Die Systemdatenbank %1 auf dem Datenbankserver %2 kann nicht geöffnet werden: %3")
                     .arg(systemDatabaseName(), server.displayName(), errorText(e)));
        }
    }
    QSqlDatabase db = connection->database();
    const int version = serverVersion(db);
    const QString unsupported = unsupportedServerText(version, server);
    if (!unsupported.isEmpty())
        fail(unsupported);

    createVersionTable(db, server);
    for (const Script &script : scripts)
        applyScript(db, script, server);
    return version;
}

const DatabaseKind &systemDatabaseKind()
{
    static const DatabaseKind kind = [] {
        DatabaseKind made;
        made.label = "Systemdatenbank";
        // The scripts of the program's first system database; later ones
        // change a restored one at the next start like any other.
        for (const Script &script : numberedScripts(":/system_database"))
            if (script.version <= 2)
                made.scripts << script.sql;
        // Serial columns, empty texts and the time a script was applied.
        made.defaults = {QRegularExpression("^nextval\\('public\\.[a-z0-9_]+'::regclass\\)$"),
                         QRegularExpression("^''::text$"), QRegularExpression("^now\\(\\)$")};
        // A backup of an earlier release may keep the mother's birth date as
        // a date, which may be empty; the scripts make it a text that is
        // never empty at the next start.
        made.otherTypes = {{"users.geburtsdatum_mutter", {"date"}}};
        made.nullable = {"users.geburtsdatum_mutter"};
        return made;
    }();
    return kind;
}

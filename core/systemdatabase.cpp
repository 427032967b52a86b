/*
 * Brings the system database on a server up to date by running numbered SQL files, each at most
 * once per server. The scripts are read from disk before the server is contacted; then the
 * database is opened, or created and opened, the version table is ensured, and the scripts run in
 * list order. Each script has its own transaction, so those applied before a failure stay recorded
 * and the next run resumes after them. Failures end the set-up as std::runtime_error with a German
 * text.
 */
#include "systemdatabase.h"

#include "databaseconnection.h"
#include "messagebox.h"
#include "transaction.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <functional>
#include <memory>
#include <stdexcept>

namespace {

// Goes unquoted into CREATE DATABASE, where PostgreSQL folds capitals to lower case, but is
// compared exactly with datname, so it must stay a plain lower-case identifier.
const QString systemDatabase = QStringLiteral("qs_revuv_system");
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
    // toStdString() encodes as UTF-8, so umlauts in the text survive in what().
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

// Connects to the server's postgres database, since a connection needs a database that exists. No
// transaction is opened here, because PostgreSQL refuses CREATE DATABASE inside one.
void createDatabaseWhenMissing(const DatabaseServer &server)
{
    auto failure = [&](const QString &reason) {
        fail(QString("Die Systemdatenbank %1 konnte auf dem Datenbankserver %2 nicht angelegt werden: %3")
                 .arg(systemDatabase, server.displayName(), reason));
    };
    std::unique_ptr<ScopedServerConnection> connection;
    try {
        connection = std::make_unique<ScopedServerConnection>(server, "postgres");
    } catch (const std::runtime_error &e) {
        failure(errorText(e));
    }
    QSqlQuery query(connection->database());
    // Prepares anew on each call, because the same query object runs CREATE DATABASE between the
    // two checks.
    auto exists = [&] {
        if (!query.prepare("SELECT 1 FROM pg_database WHERE datname = :name"))
            failure(query.lastError().text());
        query.bindValue(":name", systemDatabase);
        if (!query.exec())
            failure(query.lastError().text());
        return query.next();
    };
    if (exists())
        return;
    if (query.exec("CREATE DATABASE " + systemDatabase)) {
        qInfo() << QString("System database created on %1").arg(server.displayName());
        return;
    }
    // Kept before exists() reuses the query, which would replace the error of the failed creation.
    const QString error = query.lastError().text();
    // Another workstation may have created it a moment ago.
    if (!exists())
        failure(error);
}

// Taken first in each transaction of the set-up and held until it ends.
void takeSetUpLock(QSqlQuery &query, const std::function<void(const QString &)> &failure)
{
    // Waits while another workstation holds the lock. PostgreSQL frees it at commit or rollback,
    // so there is no unlock to forget.
    if (!query.exec(QString("SELECT pg_advisory_xact_lock(%1)").arg(setUpLock)))
        failure(query.lastError().text());
}

// Runs a script of several statements. The driver reports only the first
// statement's outcome unless each later result is fetched in turn.
void runScript(QSqlDatabase &db, const QByteArray &sql, const std::function<void(const QString &)> &failure)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // Executed without prepare(), as a prepared statement cannot hold several commands. A script
    // must not contain its own COMMIT, which would end the caller's transaction and free the lock
    // midway.
    bool ok = query.exec(QString::fromUtf8(sql));
    while (ok && query.nextResult()) {
    }
    // nextResult() returns false both after the last result and on an error; only lastError()
    // tells them apart.
    if (!ok || query.lastError().isValid())
        failure(query.lastError().text());
}

// The table in which the set-up records the scripts it has applied.
void createVersionTable(QSqlDatabase &db, const DatabaseServer &server)
{
    const QString prefix = QString("Die Versionstabelle der Systemdatenbank konnte auf dem Datenbankserver %1 nicht "
                                   "angelegt werden: ")
                               .arg(server.displayName());
    auto failure = [&](const QString &reason) { fail(prefix + reason); };
    Transaction transaction(db, prefix);
    QSqlQuery query(db);
    // IF NOT EXISTS alone does not keep two simultaneous creations from colliding in PostgreSQL.
    takeSetUpLock(query, failure);
    if (!query.exec("CREATE TABLE IF NOT EXISTS system_script_versions ("
                    "version integer PRIMARY KEY, "
                    "script text NOT NULL, "
                    "applied_at timestamptz NOT NULL DEFAULT now())"))
        failure(query.lastError().text());
    transaction.commit();
}

// Runs the script unless the server has recorded it, and records it, in one
// transaction: a failed script leaves nothing of itself behind.
void applyScript(QSqlDatabase &db, const Script &script, const DatabaseServer &server)
{
    const QString prefix =
        QString("Das Skript %1 der Systemdatenbank konnte auf dem Datenbankserver %2 nicht ausgeführt werden: ")
            .arg(script.name, server.displayName());
    auto failure = [&](const QString &reason) { fail(prefix + reason); };
    Transaction transaction(db, prefix);
    QSqlQuery query(db);
    takeSetUpLock(query, failure);
    // Must follow the lock: if two workstations reach script 3 together, the second waits, then
    // finds the first one's row and skips the script.
    if (!query.prepare("SELECT 1 FROM system_script_versions WHERE version = :version"))
        failure(query.lastError().text());
    query.bindValue(":version", script.version);
    if (!query.exec())
        failure(query.lastError().text());
    // Only the number counts: a changed text under a recorded number is never run, so a change
    // needs a new script.
    if (!query.next()) {
        runScript(db, script.sql, failure);
        if (!query.prepare("INSERT INTO system_script_versions (version, script) VALUES (:version, :script)"))
            failure(query.lastError().text());
        query.bindValue(":version", script.version);
        query.bindValue(":script", script.name);
        if (!query.exec())
            failure(query.lastError().text());
        qInfo() << QString("System script %1 applied on %2").arg(script.name, server.displayName());
    }
    transaction.commit();
}

} // namespace

void setUpSystemDatabase(const DatabaseServer &server, const QString &scriptFolder)
{
    const QList<Script> scripts = numberedScripts(scriptFolder);
    std::unique_ptr<ScopedServerConnection> connection;
    // Usually the database is there: connecting to it shows that at once,
    // without a connection to the server's maintenance database first.
    try {
        connection = std::make_unique<ScopedServerConnection>(server, systemDatabase);
    } catch (const std::runtime_error &) {
    }
    // The first attempt may have failed for any reason. If the server cannot be reached,
    // createDatabaseWhenMissing reports it; if the database exists but refuses the connection, the
    // second attempt does.
    if (!connection) {
        createDatabaseWhenMissing(server);
        try {
            connection = std::make_unique<ScopedServerConnection>(server, systemDatabase);
        } catch (const std::runtime_error &e) {
            fail(QString("Die Systemdatenbank %1 auf dem Datenbankserver %2 kann nicht geöffnet werden: %3")
                     .arg(systemDatabase, server.displayName(), errorText(e)));
        }
    }
    QSqlDatabase db = connection->database();

    createVersionTable(db, server);
    for (const Script &script : scripts)
        applyScript(db, script, server);
}

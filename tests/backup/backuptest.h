#pragma once

#include "appsettings.h"
#include "testenv.h"

#include <QDir>
#include <QProcess>
#include <QStringList>

// Helpers shared by the backup tests.
namespace backuptest {

// The server in use is the fixture server, named by address and by its
// own port, never the default localhost:5432.
inline void useFixtureServer()
{
    QVariantMap server;
    server.insert("host", "127.0.0.1");
    server.insert("port", testenv::pg().port);
    server.insert("username", "postgres");
    AppSettings::setValue("remote_connexion", server);
}

// Runs a statement and reads the first column of its rows as text (see
// testenv::serverRows).
inline QStringList column(const QString &sql, const QString &database)
{
    QStringList values;
    for (const QVariant &value : testenv::serverColumn(sql, database))
        values.append(value.toString());
    return values;
}

// Adds a row to the registry of practice databases.
inline void registerDatabase(const QString &bezeichnung, const QString &databaseName)
{
    column(QString("INSERT INTO qs_databases (bezeichnung, paket, modul, database_name) "
                   "VALUES ('%1', 'QS', 'PT', '%2')")
               .arg(bezeichnung, databaseName),
           "qs_revuv_system");
}

// A practice database of the test, registered as the program registers one.
inline QString registeredPractice(const QString &bezeichnung, const QString &prefix)
{
    const QString name = testenv::createPracticeDatabase(prefix);
    registerDatabase(bezeichnung, name);
    return name;
}

// What a practice database holds that the round trip changes.
inline QString practiceState(const QString &database)
{
    return column("SELECT COUNT(*) FROM insurances", database).join("") + "|"
           + column("SELECT software_name FROM software_data ORDER BY id", database).join(",");
}

inline QString registryState()
{
    return column("SELECT database_name FROM qs_databases ORDER BY database_name", "qs_revuv_system").join(",");
}

// The insurers' ids and where their sequence stands: what a half-done
// restore mixes up (rows of one state, the sequence of the other).
inline QString rowsAndSequence(const QString &database)
{
    return column("SELECT string_agg(id::text, ',' ORDER BY id) FROM insurances", database).join("") + "|"
           + column("SELECT last_value || ':' || is_called FROM insurances_id_seq", database).join("");
}

// Databases that a restore made for itself and left behind.
inline QStringList leftOverDatabases()
{
    return column("SELECT datname FROM pg_database WHERE datname LIKE 'tarv-%'", "postgres");
}

// The folders below base (the backup folders), by name.
inline QStringList foldersIn(const QString &base)
{
    return QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// The files of a folder (the dumps of a backup), by name.
inline QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// Dumps a database with the real pg_dump into a custom-format file, as
// another program would; false when that fails.
inline bool dumpDatabase(const QString &database, const QString &file)
{
    QProcess dump;
    QProcessEnvironment environment;
    environment.insert("PGPASSWORD", testenv::pg().password);
    dump.setProcessEnvironment(environment);
    dump.start(testenv::pg().binDir + "/pg_dump", {"-h", testenv::pg().host, "-p", QString::number(testenv::pg().port),
                                                   "-U", "postgres", "-Fc", "-f", file, database});
    return dump.waitForFinished(60000) && dump.exitStatus() == QProcess::NormalExit && dump.exitCode() == 0;
}

} // namespace backuptest

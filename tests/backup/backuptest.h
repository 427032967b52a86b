#pragma once

#include "appsettings.h"
#include "backuprepository.h"
#include "backupservice.h"
#include "systemdatabase.h"
#include "testenv.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QStringList>

// Helpers shared by the backup tests.
namespace backuptest {

// Whether this process is one a test started of itself (see
// testenv::startSelf) to run a backup or restore there: it works on what its
// parent set up.
inline bool isChild()
{
    return qEnvironmentVariableIsSet("TARV_RESTORE_CHILD") || qEnvironmentVariableIsSet("TARV_BACKUP_CHILD");
}

// The start of every backup test: the system database as the program makes
// it, no practice registered, and no backup folder, neither below the
// returned base folder nor in the default place.
inline QString freshStart()
{
    const QString base = testenv::rootDir() + "/Sicherung";
    // A connection removed while something still holds it stops working
    // for that holder, and Qt says so.
    QTest::failOnWarning(QRegularExpression("is still in use"));
    if (isChild())
        return base;
    testenv::resetSystemDatabase();
    QDir(base).removeRecursively();
    QDir(testenv::appDir() + "/backup").removeRecursively();
    return base;
}

// The server in use is the fixture server, named by address and by its
// own port, never the default localhost:5432.
inline void useFixtureServer()
{
    if (testenv::testLanguage() == testenv::ServerLanguage::German && !testenv::speaksGerman(testenv::pg()))
        qFatal("the test server or the client library does not speak German");
    QVariantMap server;
    server.insert("host", "127.0.0.1");
    server.insert("port", testenv::pg().port);
    server.insert("username", "postgres");
    AppSettings::setValue("remote_connexion", server);
}

// Makes the program work on another server of the test's own, with its
// system database set up, until the guard goes.
inline auto useServer(const testenv::PgInfo &server)
{
    QVariantMap address;
    address.insert("host", server.host);
    address.insert("port", server.port);
    address.insert("username", "postgres");
    AppSettings::setValue("remote_connexion", address);
    // The shared connection is made again, for the new server.
    removeAllConnections();
    setUpSystemDatabase({server.host, server.port});
    return qScopeGuard([] {
        removeAllConnections();
        useFixtureServer();
    });
}

// Backup settings that write into the folder.
inline BackupModel settingsFor(const QString &folder)
{
    BackupModel settings;
    settings.setDauer(7);
    settings.setVerzeichnis(folder);
    return settings;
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

// Runs a statement whose rows do not matter.
inline void exec(const QString &sql, const QString &database)
{
    column(sql, database);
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

// Restores a folder that holds A's dump and none of B ("Praxis B"), after
// both were changed: A comes back as it was when backed up, B keeps today's
// data, both stay registered, and the report names B and lists what it
// did not restore.
inline void restoreWithoutDumpOfB(const QString &folder, const QString &a, const QString &b,
                                  const QStringList &notRestored)
{
    const QString stateA = practiceState(a);
    exec("DELETE FROM insurances", a);
    exec("UPDATE software_data SET software_name = 'heute'", b);
    const QString todayB = practiceState(b);
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QString("Restore: the folder holds no dump of the registered "
                                                          "database \"%1\" - it stays as it is")
                                                      .arg(b)));
    RestoreReport report;
    QCOMPARE(testenv::errorText([&] { report = BackupService().restore(folder); }), QString());
    QCOMPARE(practiceState(a), stateA);
    QCOMPARE(practiceState(b), todayB);
    QCOMPARE(registryState(), QStringList({a, b}).join(","));
    QCOMPARE(report.notRestored, notRestored);
    QCOMPARE(report.registrations,
             QStringList{QString("„Praxis B“ (%1) nicht wiederhergestellt: der Ordner enthält keine Sicherung "
                                 "dieser Datenbank; sie bleibt, wie sie ist")
                             .arg(b)});
    QVERIFY(report.text().contains("„Praxis B“ (" + b + ") nicht wiederhergestellt"));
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

// Backs the databases up into a new folder below base and returns it.
inline QString backUp(const QString &base)
{
    const QStringList before = foldersIn(base);
    BackupService().runBackup(settingsFor(base));
    QStringList after = foldersIn(base);
    for (const QString &name : before)
        after.removeAll(name);
    if (after.size() != 1)
        qFatal("expected one new backup folder, found %lld", qint64(after.size()));
    return base + "/" + after.first();
}

// Holds the commit that puts a restore's databases in place on a server of
// the test: once the restore comes to that step, commits of the program's
// maintenance sessions wait for a standby that never answers, and a process
// of our own runs the shell commands `action` on the one whose commit waits
// (its pid in $pid; `psql` runs SQL there as the program's login).
class HeldCommit
{
public:
    HeldCommit(const testenv::PgInfo &server, const QString &action)
        : server(server),
          psql(QString("PGPASSWORD='%1' PGOPTIONS='-c synchronous_commit=local' %2/psql -X -q -At -h %3 -p %4 -U "
                       "postgres -d postgres")
                   .arg(server.password, testenv::pg().binDir, server.host)
                   .arg(server.port))
    {
        testenv::execAsSuperuser(server, "ALTER ROLE postgres IN DATABASE postgres SET synchronous_commit = 'on'");
        watcher.start("/bin/bash",
                      {"-c", QString("psql() { %1 \"$@\"; }\n"
                                     "for i in $(seq 1 3000); do\n"
                                     "  pid=$(psql -c \"SELECT pid FROM pg_stat_activity WHERE wait_event = 'SyncRep' "
                                     "AND query = 'COMMIT'\")\n"
                                     "  if [ -n \"$pid\" ]; then\n"
                                     "    %2\n"
                                     "    echo acted; exit 0\n"
                                     "  fi\n"
                                     "  sleep 0.05\n"
                                     "done\n")
                                 .arg(psql, action)});
        watcher.waitForStarted();
    }
    ~HeldCommit()
    {
        watcher.waitForFinished(60000);
    }
    HeldCommit(const HeldCommit &) = delete;
    HeldCommit &operator=(const HeldCommit &) = delete;

    // For the restore's progress function.
    void step(const QString &step)
    {
        if (step != "Die wiederhergestellten Datenbanken werden eingesetzt")
            return;
        QProcess::execute("/bin/bash", {"-c", psql + " -o /dev/null -c \"ALTER SYSTEM SET synchronous_standby_names = "
                                                      "'niemand'\" -c 'SELECT pg_reload_conf()'"});
        // Every session takes the new setting at its next statement, once
        // the server has read it and told them; a new session shows when it
        // has.
        for (int i = 0; i < 300; ++i) {
            if (testenv::execAsSuperuser(server, "SHOW synchronous_standby_names").value(0).toString() == "niemand")
                return;
            QTest::qWait(100);
        }
        qWarning("the server did not take the setting that holds the commit");
    }

    // Whether the action ran, once the watching process has ended.
    bool acted()
    {
        return watcher.waitForFinished(60000) && QString::fromUtf8(watcher.readAllStandardOutput()).trimmed() == "acted";
    }

private:
    const testenv::PgInfo server;
    const QString psql;
    QProcess watcher;
};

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

// A comment on the patients table of a practice database, long enough to
// take the place of the statements the tests have pg_restore run: set it
// before the database is dumped, then use runInsteadOfComment.
inline QString placeholderComment()
{
    return "COMMENT ON TABLE patients IS '" + QString(400, 'x') + "'";
}

// Makes pg_restore run `statement` where a custom dump (whose table of
// contents is uncompressed) holds the placeholder comment, byte for byte in
// its place; false when the dump holds no such comment.
inline bool runInsteadOfComment(const QString &file, const QByteArray &statement)
{
    QByteArray dump = testenv::readBytes(file);
    const QByteArray comment = placeholderComment().replace("ON TABLE ", "ON TABLE public.").toUtf8() + ";";
    QByteArray replacement = statement;
    replacement += QByteArray(comment.size() - replacement.size() - 1, ' ') + ";";
    if (dump.count(comment) != 1 || replacement.size() != comment.size())
        return false;
    testenv::writeFile(file, dump.replace(comment, replacement));
    return true;
}

// Writes into folder a dump of the practice database (of the fixture
// server) whose entry runs `statement` in place of its comment on the
// patients table.
inline bool writeDumpRunning(const QString &database, const QString &folder, const QByteArray &statement)
{
    column(placeholderComment(), database);
    const QString file = folder + "/" + database + ".dump";
    const bool dumped = QDir().mkpath(folder) && dumpDatabase(database, file);
    column("COMMENT ON TABLE patients IS NULL", database);
    return dumped && runInsteadOfComment(file, statement);
}

} // namespace backuptest

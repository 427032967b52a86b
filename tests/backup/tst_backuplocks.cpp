// Backup and restore when another session's lock, or one the dump itself
// takes, never goes away; and pg_restore cut off with the program.
#include "backuptest.h"
#include "backupservice.h"
#include "serverversion.h"
#include "serverdatabases.h"
#include "testenv.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <optional>

#include <csignal>

namespace {

using backuptest::column;
using backuptest::exec;
using backuptest::filesIn;
using backuptest::foldersIn;
using backuptest::leftOverDatabases;
using backuptest::practiceState;
using backuptest::registeredPractice;
using backuptest::registryState;
using backuptest::rowsAndSequence;
using backuptest::settingsFor;
using testenv::errorText;

// The ids of the processes whose command line holds the text. One that has
// ended and waits to be reaped has none.
QList<int> processesWith(const QString &text)
{
    QList<int> found;
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (!number)
            continue;
        QByteArray line = testenv::readBytes("/proc/" + entry + "/cmdline");
        line.replace('\0', ' ');
        if (QString::fromUtf8(line).contains(text))
            found << pid;
    }
    return found;
}

// The pg_dump processes that dump the database.
QList<int> dumpsOf(const QString &database)
{
    QList<int> found;
    for (const int pid : processesWith("dbname='" + database + "'")) {
        const QByteArray program = testenv::readBytes(QString("/proc/%1/cmdline").arg(pid)).split('\0').value(0);
        if (program.endsWith("/pg_dump"))
            found << pid;
    }
    return found;
}

// How many bytes the process has written so far (to files and pipes alike).
qint64 bytesWritten(int pid)
{
    static const QRegularExpression written("(?:^|\n)wchar: (\\d+)");
    return written.match(QString::fromLatin1(testenv::readBytes(QString("/proc/%1/io").arg(pid)))).captured(1).toLongLong();
}

// Writes into folder a dump of the practice database whose entry pg_restore
// runs as
//   BEGIN; LOCK TABLE public.patients; PREPARE TRANSACTION 'sperre';
// so that its next statement on the table waits for a lock that its own
// prepared transaction holds for ever.
bool writeSelfLockingDump(const QString &database, const QString &folder)
{
    return backuptest::writeDumpRunning(database, folder,
                                        "BEGIN; LOCK TABLE public.patients; PREPARE TRANSACTION 'sperre'");
}

} // namespace

class TestBackupLocks : public QObject
{
    Q_OBJECT

    QString base;

private slots:
    void initTestCase()
    {
        testenv::linkClientPrograms();
        backuptest::useFixtureServer();
    }

    void init()
    {
        base = backuptest::freshStart();
    }

    // Another role's prepared transaction holds a practice table: the
    // backup waits a while for it, then names that database and the lock,
    // writes no dump of it and still writes the others.
    void backupOfALockedDatabaseNamesIt()
    {
        const QString a = registeredPractice("Praxis A", "pa");
        const QString b = registeredPractice("Praxis B", "pb");
        QString error;
        {
            testenv::PreparedLock lock(a, "LOCK TABLE institutions");
            BackupModel settings;
            settings.setVerzeichnis(base);
            error = errorText([&] { BackupService().runBackup(settings); });
        }
        QVERIFY2(error.startsWith("Die Sicherung ist fehlgeschlagen.\n\nNicht gesichert:\n- " + a + ": "
                                  + testenv::lockWaitText(a) + "\n\nGesichert: qs_revuv_system, " + b),
                 qPrintable(error));
        const QString folder = base + "/" + foldersIn(base).value(0);
        QCOMPARE(filesIn(folder), QStringList({b + ".dump", "qs_revuv_system.dump"}));
    }

    // Another role's prepared transaction renames a practice's sequence;
    // pg_dump reads every sequence and waits for such a lock as long as it
    // lasts. The backup stops it after a while, names that database and the
    // lock, and still saves the next practice; no session of the dump is
    // left waiting on the server.
    void lockedSequenceCostsOnlyItsPractice()
    {
        const QString a = registeredPractice("Praxis A", "pa");
        const QString b = registeredPractice("Praxis B", "pb");
        QString error;
        QStringList waiting;
        {
            testenv::PreparedLock lock(a, "ALTER SEQUENCE patients_id_seq RENAME TO patients_id_seq_alt");
            error = errorText([&] { BackupService().runBackup(settingsFor(base)); });
            waiting = column("SELECT pid FROM pg_stat_activity WHERE wait_event_type = 'Lock'", "postgres");
        }
        const QString folder = base + "/" + foldersIn(base).value(0);
        QCOMPARE(error, "Die Sicherung ist fehlgeschlagen.\n\nNicht gesichert:\n- " + a + ": " + testenv::lockWaitText(a)
                            + "\n\nGesichert: qs_revuv_system, " + b + "\n\nBackup-Ordner: " + folder);
        QCOMPARE(waiting, QStringList());
        QCOMPARE(filesIn(folder), QStringList({b + ".dump", "qs_revuv_system.dump"}));
    }

    // The program killed while pg_dump writes a large practice's dump (here:
    // pg_dump is let go in short steps until a part of it is written):
    // nothing in the folder passes for that practice's dump, which a dump
    // cut short would, as pg_restore still lists its contents.
    void backupCutOffLeavesNoDumpThatLooksWhole()
    {
        const QString large = registeredPractice("Praxis Gross", "pg");
        exec("INSERT INTO insurances (kassen_nr, krankenkasse, sys_created) SELECT lpad(g::text, 9, '0'), "
             "md5(g::text) || md5((-g)::text), now() FROM generate_series(1, 300000) g",
             large);
        QProcess child;
        testenv::startSelf(child, "backupChild", {{"TARV_BACKUP_CHILD", base}});
        QVERIFY(child.waitForStarted(30000));
        int dump = 0;
        for (int i = 0; i < 2400 && dump == 0 && child.state() == QProcess::Running; ++i) {
            const QList<int> found = dumpsOf(large);
            if (found.isEmpty())
                QTest::qWait(25);
            else
                ::kill(dump = found.first(), SIGSTOP);
        }
        QVERIFY2(dump != 0, "pg_dump of the large practice never started");
        for (int i = 0; i < 4000 && bytesWritten(dump) < 1024 * 1024; ++i) {
            ::kill(dump, SIGCONT);
            QThread::msleep(5);
            ::kill(dump, SIGSTOP);
        }
        QVERIFY(bytesWritten(dump) >= 1024 * 1024);
        child.kill();
        QVERIFY(child.waitForFinished(30000));
        for (int i = 0; i < 600 && !dumpsOf(large).isEmpty(); ++i)
            QTest::qWait(50);
        QCOMPARE(dumpsOf(large), QList<int>());

        // The system database came first and is whole.
        const QString folder = base + "/" + foldersIn(base).value(0);
        QCOMPARE(filesIn(folder), QStringList{"qs_revuv_system.dump"});
    }

    // The program killed while pg_dump waits for a lock another session
    // holds: pg_dump ends with it, and on a server from 14 on so does its
    // session, which would otherwise wait on, holding the locks pg_dump took
    // before, for as long as the other lock lasts.
    void dumpSessionEndsWithTheProgram()
    {
        const int version = currentServerVersion();
        if (version < 140000)
            QSKIP("a server before 14 does not look whether the client of a waiting session is gone");
        if (!clientProgramsTooOldText(version, clientProgramsFor(version)).isEmpty())
            QSKIP("The workstation's programs are older than this server: backups are refused.");
        const QString a = registeredPractice("Praxis A", "pa");
        testenv::PreparedLock lock(a, "LOCK TABLE insurances");
        const QString waiting = "SELECT pid FROM pg_stat_activity WHERE application_name LIKE 'tarv\\_program\\_%' "
                                "AND wait_event_type = 'Lock'";
        QProcess child;
        testenv::startSelf(child, "backupChild", {{"TARV_BACKUP_CHILD", base}});
        QVERIFY(child.waitForStarted(30000));
        QStringList sessions;
        for (int i = 0; i < 1200 && sessions.isEmpty() && child.state() == QProcess::Running; ++i) {
            sessions = column(waiting, "postgres");
            if (sessions.isEmpty())
                QTest::qWait(50);
        }
        QVERIFY2(!sessions.isEmpty(), "pg_dump never came to wait for the lock");
        child.kill();
        QVERIFY(child.waitForFinished(30000));
        for (int i = 0; i < 600 && !dumpsOf(a).isEmpty(); ++i)
            QTest::qWait(50);
        QCOMPARE(dumpsOf(a), QList<int>());

        // The lock is still held.
        const QString stillThere =
            QString("SELECT pid FROM pg_stat_activity WHERE pid IN (%1)").arg(sessions.join(','));
        for (int i = 0; i < 600 && !column(stillThere, "postgres").isEmpty(); ++i)
            QTest::qWait(50);
        QCOMPARE(column(stillThere, "postgres"), QStringList());
    }

    // Run by backupCutOffLeavesNoDumpThatLooksWhole and
    // dumpSessionEndsWithTheProgram in a process of its own.
    void backupChild()
    {
        const QString folder = qEnvironmentVariable("TARV_BACKUP_CHILD");
        if (folder.isEmpty())
            QSKIP("runs in the process that backupCutOffLeavesNoDumpThatLooksWhole starts");
        BackupService().runBackup(settingsFor(folder));
        QFAIL("the backup was to be cut off");
    }

    // Another role's prepared transaction works in a live practice database,
    // so the restore cannot move it aside (the server refuses at once): the
    // user reads why in German, and nothing changed.
    void swapRefusedByAPreparedTransactionSaysWhy()
    {
        const QString a = registeredPractice("Praxis A", "pa");
        const QString folder = backuptest::backUp(base);
        exec("DELETE FROM insurances", a);
        const QString state = practiceState(a) + rowsAndSequence(a) + registryState();
        QString error;
        {
            testenv::PreparedLock lock(a, "LOCK TABLE institutions IN ACCESS SHARE MODE");
            error = errorText([&] { BackupService().restore(folder); });
        }
        QVERIFY2(error.startsWith("Die wiederhergestellten Datenbanken konnten nicht eingesetzt werden:\n\nDie "
                                  "Datenbank „" + a + "“ konnte nicht in „tarv-replaced-"),
                 qPrintable(error));
        QVERIFY2(error.contains("“ umbenannt werden: Eine andere Sitzung oder eine vorbereitete Transaktion benutzt "
                                "die Datenbank noch. Bitte beenden Sie sie auf dem Datenbankserver und versuchen Sie es "
                                "dann noch einmal.\n\nMeldung des Datenbankservers: "),
                 qPrintable(error));
        QVERIFY2(!error.contains("(55006)"), qPrintable(error));
        QVERIFY2(error.endsWith("\n\nEs wurde keine Datenbank verändert."), qPrintable(error));
        QCOMPARE(practiceState(a) + rowsAndSequence(a) + registryState(), state);
        QCOMPARE(leftOverDatabases(), QStringList());
    }

    // A dump whose entry takes a lock in a prepared transaction and then
    // waits for it, also one that changes its own role or database inside
    // that transaction (whose rows the transaction then holds): the restore
    // gives up after a while and says why, every live database stays as it
    // was, and nothing of the restore is left on the server, on either kind
    // of login.
    void restoreOfASelfLockingDumpGivesUp_data()
    {
        QTest::addColumn<testenv::ProgramLogin>("login");
        QTest::addColumn<QByteArray>("entry");
        const QByteArray lock = "BEGIN; LOCK TABLE public.patients; PREPARE TRANSACTION 'sperre'";
        const QByteArray changes = "BEGIN; ALTER ROLE CURRENT_USER PASSWORD 'anders'; DO $$BEGIN EXECUTE "
                                   "format('ALTER DATABASE %I CONNECTION LIMIT 0', current_database()); END$$; "
                                   "LOCK TABLE public.patients IN ACCESS EXCLUSIVE MODE; PREPARE TRANSACTION 'sperre'";
        QTest::newRow("superuser, table locked") << testenv::ProgramLogin::Superuser << lock;
        QTest::newRow("superuser, role and database changed in the transaction")
            << testenv::ProgramLogin::Superuser << changes;
        QTest::newRow("createrole, role and database changed in the transaction")
            << testenv::ProgramLogin::CreateRole << changes;
    }

    void restoreOfASelfLockingDumpGivesUp()
    {
        QFETCH(testenv::ProgramLogin, login);
        QFETCH(QByteArray, entry);
        const QString a = registeredPractice("Praxis A", "pa");
        const QString folder = base + "/fremd";
        QVERIFY(backuptest::writeDumpRunning(a, folder, entry));
        // The backup's registry brings the practice to a server without it.
        QVERIFY(backuptest::dumpDatabase("qs_revuv_system", folder + "/qs_revuv_system.dump"));
        exec("DELETE FROM insurances", a);
        const QString state = practiceState(a) + rowsAndSequence(a);
        const QString registry = registryState();

        static const testenv::PgInfo createRole = testenv::startExtraServer(testenv::ProgramLogin::CreateRole);
        const testenv::PgInfo server = login == testenv::ProgramLogin::Superuser ? testenv::pg() : createRole;
        std::optional<decltype(backuptest::useServer(server))> elsewhere;
        if (login != testenv::ProgramLogin::Superuser)
            elsewhere.emplace(backuptest::useServer(server));
        // The registry of the server the restore works on (the states above
        // are the shared server's).
        const auto registryThere = [&server] {
            return testenv::execAsSuperuser(server, "SELECT database_name FROM qs_databases ORDER BY 1",
                                            "qs_revuv_system");
        };
        const QVariantList registered = registryThere();

        const QString error = errorText([&] { BackupService().restore(folder); });
        QCOMPARE(error, QString("Die Wiederherstellung ist bei der Datei „%1.dump“ fehlgeschlagen:\n\n%2\n\nEs wurde "
                                "keine Datenbank verändert.")
                            .arg(a, testenv::lockWaitText(a)));
        QCOMPARE(practiceState(a) + rowsAndSequence(a), state);
        QCOMPARE(registryState(), registry);
        QCOMPARE(registryThere(), registered);
        const auto names = [&server](const QString &sql) {
            QStringList values;
            for (const QVariant &value : testenv::execAsSuperuser(server, sql))
                values << value.toString();
            return values;
        };
        QCOMPARE(names("SELECT datname FROM pg_database WHERE datname LIKE 'tarv-%'"), QStringList());
        QCOMPARE(testenv::intakeRoles(server), QStringList());
        QCOMPARE(names("SELECT gid FROM pg_prepared_xacts"), QStringList());
        QCOMPARE(testenv::intakeSessions(server), QStringList());
        if (login != testenv::ProgramLogin::Superuser)
            QCOMPARE(names(QString("SELECT datname FROM pg_database WHERE datname = '%1'").arg(a)), QStringList());
    }

    // Another role holds the system database itself (a prepared comment on
    // it), so the swap cannot move it aside: the message names that
    // database, not the maintenance database the swap works from, and
    // nothing changed.
    void swapWaitingForALockedDatabaseNamesIt()
    {
        const QString a = registeredPractice("Praxis A", "pa");
        BackupModel settings;
        settings.setVerzeichnis(base);
        BackupService().runBackup(settings);
        const QString folder = base + "/" + foldersIn(base).value(0);
        exec("DELETE FROM insurances", a);
        const QString state = practiceState(a) + rowsAndSequence(a) + registryState();
        QString error;
        {
            testenv::PreparedLock lock("postgres", "COMMENT ON DATABASE qs_revuv_system IS 'gesperrt'");
            error = errorText([&] { BackupService().restore(folder); });
        }
        QVERIFY2(error.startsWith("Die wiederhergestellten Datenbanken konnten nicht eingesetzt werden:\n\nDie "
                                  "Datenbank „qs_revuv_system“ konnte nicht in „tarv-replaced-"),
                 qPrintable(error));
        QVERIFY2(error.endsWith("“ umbenannt werden: " + testenv::lockWaitText("qs_revuv_system")
                                + "\n\nEs wurde keine Datenbank verändert."),
                 qPrintable(error));
        QCOMPARE(practiceState(a) + rowsAndSequence(a) + registryState(), state);
        QCOMPARE(leftOverDatabases(), QStringList());
    }

    // The program killed while pg_restore waits: pg_restore ends with it
    // instead of holding its session and locks on the server.
    void restoreProgramEndsWithTheProgram()
    {
        const QString a = registeredPractice("Praxis A", "pa");
        const QString folder = base + "/fremd";
        QVERIFY(writeSelfLockingDump(a, folder));
        const QString restoring = "--exit-on-error " + folder + "/" + a + ".dump";
        const QString waitingRole = "SELECT usename FROM pg_stat_activity WHERE usename LIKE 'tarv\\_script\\_%' "
                                    "AND wait_event_type = 'Lock'";
        QString role;
        // What the cut-off restore left goes with the clean-up once the
        // login of its role has run out.
        const auto cleanUp = [&] {
            for (const int pid : processesWith(restoring))
                ::kill(pid, SIGKILL);
            for (const QString &database :
                 column("SELECT database FROM pg_prepared_xacts WHERE gid = 'sperre'", "postgres"))
                exec("ROLLBACK PREPARED 'sperre'", database);
            if (!role.isEmpty())
                exec(QString("ALTER ROLE %1 VALID UNTIL '2000-01-01'").arg(role), "postgres");
            ServerDatabases().removeLeftovers();
        };
        auto afterFailure = qScopeGuard(cleanUp);

        QProcess child;
        testenv::startSelf(child, "restoreChild", {{"TARV_RESTORE_CHILD", folder}});
        QVERIFY(child.waitForStarted(30000));
        for (int i = 0; i < 1200 && role.isEmpty() && child.state() == QProcess::Running; ++i) {
            role = column(waitingRole, "postgres").join("");
            if (role.isEmpty())
                QTest::qWait(50);
        }
        QVERIFY2(!role.isEmpty(), "pg_restore never came to wait for its lock");
        QCOMPARE(processesWith(restoring).size(), 1);
        child.kill();
        QVERIFY(child.waitForFinished(30000));

        for (int i = 0; i < 600 && !processesWith(restoring).isEmpty(); ++i)
            QTest::qWait(50);
        QCOMPARE(processesWith(restoring), QList<int>());
        // Its server session waited for the lock its own prepared transaction
        // holds: the server ends it all the same once it sees that pg_restore
        // has gone. The prepared transaction and the role go with the
        // clean-up once the role's login has run out, nobody else having to
        // step in.
        QVERIFY(column("SELECT database FROM pg_prepared_xacts WHERE gid = 'sperre'", "postgres")
                    .join("")
                    .startsWith("tarv-restore-"));
        const QString sessions = QString("SELECT pid FROM pg_stat_activity WHERE usename = '%1'").arg(role);
        for (int i = 0; i < 600 && !column(sessions, "postgres").isEmpty(); ++i)
            QTest::qWait(50);
        QCOMPARE(column(sessions, "postgres"), QStringList());
        exec(QString("ALTER ROLE %1 VALID UNTIL '2000-01-01'").arg(role), "postgres");
        ServerDatabases().removeLeftovers();
        QCOMPARE(column("SELECT gid FROM pg_prepared_xacts", "postgres"), QStringList());

        afterFailure.dismiss();
        QCOMPARE(leftOverDatabases(), QStringList());
        QCOMPARE(testenv::intakeRoles(testenv::pg()), QStringList());
    }

    // Run by restoreProgramEndsWithTheProgram in a process of its own.
    void restoreChild()
    {
        const QString folder = qEnvironmentVariable("TARV_RESTORE_CHILD");
        if (folder.isEmpty())
            QSKIP("runs in the process that restoreProgramEndsWithTheProgram starts");
        BackupService().restore(folder);
        QFAIL("the restore was to be cut off");
    }
};

TARV_TEST_MAIN(TestBackupLocks)
#include "tst_backuplocks.moc"

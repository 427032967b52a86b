#include "backupservice.h"
#include "backuptest.h"
#include "files.h"
#include "logging.h"
#include "testenv.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using backuptest::exec;
using backuptest::filesIn;
using backuptest::foldersIn;
using backuptest::practiceState;
using backuptest::registeredPractice;
using backuptest::registryState;
using backuptest::settingsFor;
using testenv::errorText;

const QString noRegistry = QStringLiteral(
    "\n\nDer Backup-Ordner enthält keine Sicherung der Systemdatenbank „qs_revuv_system“ mit der Liste der "
    "Praxisdatenbanken.");

// Puts a script in place of the program's pg_dump; the real one is "$real".
void replacePgDump(const QString &body)
{
    const QString program = testenv::appDir() + "/pgsql/bin/pg_dump";
    QFile::remove(program);
    testenv::writeScript(program, QString("real='%1/pg_dump'\n").arg(testenv::pg().binDir) + body);
}

bool setModified(const QString &path, const QString &when)
{
    return QProcess::execute("touch", {"-h", "-d", when, path}) == 0;
}

// The backup folder a run made below base besides the known ones.
QString newFolder(const QString &base, const QStringList &known)
{
    QStringList folders = foldersIn(base);
    for (const QString &name : known)
        folders.removeAll(name);
    return folders.size() == 1 ? base + "/" + folders.first() : QString();
}

// What a backup into base said and logged in a process of its own (the test
// function childBackup), with these variables added to its environment (a
// preloaded library and what it fails); ended is false unless it ran to its
// end and passed.
struct ChildBackup
{
    bool ended = false;
    QString said;
    QString log;
};

ChildBackup backUpInChild(const QString &base, QMap<QString, QString> environment)
{
    const QString result = testenv::rootDir() + "/result.txt";
    const QString log = testenv::rootDir() + "/child.log";
    QFile::remove(result);
    QFile::remove(log);
    environment.insert("TARV_BACKUP_CHILD", base);
    environment.insert("TARV_CHILD_RESULT", result);
    environment.insert("TARV_CHILD_LOG", log);
    QProcess run;
    testenv::startSelf(run, "childBackup", environment);
    ChildBackup backup;
    backup.ended = run.waitForFinished(300000) && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
    backup.said = testenv::readFile(result);
    backup.log = testenv::readFile(log);
    return backup;
}

} // namespace

class TestBackupFolder : public QObject
{
    Q_OBJECT

    QString base;

private slots:
    void initTestCase()
    {
        testenv::linkClientPrograms();
        backuptest::useFixtureServer();
    }

    void init() { base = backuptest::freshStart(); }

    void cleanup() { testenv::linkClientPrograms(); }

    // A folder without the system database's dump (a restore would refuse
    // it, or pg_dump failed on it) and without one practice's dump: the
    // backup says that the registry is missing, and the restore names the
    // practice, which keeps today's data and registration.
    void folderWithoutRegistryNamesEveryPracticeItLacks_data()
    {
        QTest::addColumn<bool>("dumpFails");
        QTest::newRow("refused") << false;
        QTest::newRow("pg_dump failed") << true;
    }

    void folderWithoutRegistryNamesEveryPracticeItLacks()
    {
        QFETCH(bool, dumpFails);
        const QString a = registeredPractice("Praxis A", "pa");
        const QString b = registeredPractice("Praxis B", "pb");
        if (dumpFails)
            replacePgDump("case \"${@: -1}\" in \"dbname='qs_revuv_system' \"*) echo 'pg_dump: error: failed' >&2; "
                          "exit 1 ;; esac\n"
                          "exec \"$real\" \"$@\"\n");
        else
            exec("CREATE INDEX qs_databases_name ON qs_databases (database_name)", "qs_revuv_system");

        const QString error = errorText([&] { BackupService().runBackup(settingsFor(base)); });
        const QString folder = base + "/" + foldersIn(base).value(0);
        QVERIFY2(error.contains("\n- qs_revuv_system: "), qPrintable(error));
        QVERIFY2(error.endsWith("Backup-Ordner: " + folder + noRegistry), qPrintable(error));
        QCOMPARE(filesIn(folder), QStringList({a + ".dump", b + ".dump"}));
        QVERIFY(QFile::remove(folder + "/" + b + ".dump"));
        backuptest::restoreWithoutDumpOfB(folder, a, b, {});
    }

    // Two workstations back up into one base folder. The clean-up of what
    // cut-off backups left removes only plain files of its user named after
    // one of the program's databases, whatever their times say; the file
    // the other run writes stays, however old it looks, and that run ends
    // whole.
    void cleanUpRemovesOnlyOurFilesThatNoRunHolds()
    {
        const QString a = registeredPractice("Praxis A", "pa");
        const QString hold = testenv::rootDir() + "/hold";
        QDir().mkpath(hold);
        QProcess other;
        testenv::startSelf(other, "backupChild", {{"TARV_BACKUP_CHILD", base}, {"TARV_BACKUP_HOLD", hold}});
        const auto release = qScopeGuard([&] {
            testenv::writeFile(hold + "/go", "");
            other.waitForFinished(120000);
        });
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(hold + "/taken"), 60000);
        const QStringList otherFolders = foldersIn(base);
        QCOMPARE(otherFolders.size(), 1);
        const QString otherFolder = base + "/" + otherFolders.first();
        const QString held = otherFolder + "/.qs_revuv_system.dump.part";
        // Its workstation's clock runs behind, or it was paused.
        QVERIFY(setModified(held, "2 hours ago"));

        const QString cutOff = base + "/backup_date_2026_01_02_time_03_04_05_006";
        const QString cutOff2 = base + "/backup_date_2026_01_02_time_03_04_05_007";
        QVERIFY(QDir().mkpath(cutOff) && QDir().mkpath(cutOff2));
        const QString oldOurs = cutOff + "/." + a + ".dump.part";
        const QString futureOurs = cutOff + "/.qs_revuv_system.dump.part";
        testenv::writeFile(oldOurs, "x");
        testenv::writeFile(futureOurs, "x");
        QVERIFY(setModified(oldOurs, "1 hour ago"));
        QVERIFY(setModified(futureOurs, "2 hours"));
        const QString foreignName = cutOff + "/.Steuer 2024.dump.part";
        testenv::writeFile(foreignName, "x");
        const QString fifo = cutOff2 + "/." + a + ".dump.part";
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(setModified(fifo, "1 hour ago"));
        const QString target = base + "/ziel";
        testenv::writeFile(target, "x");
        const QString link = cutOff2 + "/.qs_revuv_system.dump.part";
        QVERIFY(QFile::link(target, link));
        QVERIFY(setModified(link, "1 hour ago"));
        QStringList stay{held, foreignName, fifo, link, target};
        // Only the superuser can make a file of another user.
        if (::geteuid() == 0) {
            const QString anotherUsers = base + "/backup_date_2026_01_02_time_03_04_05_008/." + a + ".dump.part";
            testenv::writeFile(anotherUsers, "x");
            QCOMPARE(::chown(QFile::encodeName(anotherUsers).constData(), 65534, 65534), 0);
            QVERIFY(setModified(anotherUsers, "1 hour ago"));
            stay << anotherUsers;
        }

        const QStringList before = foldersIn(base);
        QCOMPARE(errorText([&] { BackupService().runBackup(settingsFor(base)); }), QString());
        QCOMPARE(filesIn(newFolder(base, before)), QStringList({a + ".dump", "qs_revuv_system.dump"}));
        QVERIFY(!QFileInfo::exists(oldOurs));
        QVERIFY(!QFileInfo::exists(futureOurs));
        for (const QString &path : stay)
            QVERIFY2(QFileInfo(path).exists() || QFileInfo(path).isSymLink(), qPrintable(path));

        testenv::writeFile(hold + "/go", "");
        QVERIFY(other.waitForFinished(120000));
        QCOMPARE(other.exitCode(), 0);
        QCOMPARE(filesIn(otherFolder), QStringList({a + ".dump", "qs_revuv_system.dump"}));
    }

    // Run by cleanUpRemovesOnlyOurFilesThatNoRunHolds in a process of its
    // own: its first dump waits until it is let go.
    void backupChild()
    {
        const QString folder = qEnvironmentVariable("TARV_BACKUP_CHILD");
        const QString hold = qEnvironmentVariable("TARV_BACKUP_HOLD");
        if (folder.isEmpty() || hold.isEmpty())
            QSKIP("runs in the process that cleanUpRemovesOnlyOurFilesThatNoRunHolds starts");
        replacePgDump(QString("if [[ \" $* \" == *\" -f \"* ]] && mkdir '%1/taken' 2>/dev/null; then\n"
                              "  while [ ! -e '%1/go' ]; do sleep 0.1; done\n"
                              "fi\n"
                              "exec \"$real\" \"$@\"\n")
                          .arg(hold));
        QCOMPARE(errorText([&] { BackupService().runBackup(settingsFor(folder)); }), QString());
    }

    // A dump whose file another hand removed while it was written is told
    // as removed, and the other dumps are saved.
    void dumpRemovedWhileWrittenIsSaid()
    {
        const QString a = registeredPractice("Praxis A", "pa");
        replacePgDump(QString("\"$real\" \"$@\" || exit\n"
                              "while [ $# -gt 0 ]; do [ \"$1\" = -f ] && file=\"$2\"; last=\"$1\"; shift; done\n"
                              "case \"$last\" in \"dbname='%1' \"*) rm -f \"$file\" ;; esac\n"
                              "exit 0\n")
                          .arg(a));
        const QString error = errorText([&] { BackupService().runBackup(settingsFor(base)); });
        QVERIFY2(error.startsWith("Die Sicherung ist fehlgeschlagen.\n\nNicht gesichert:\n- " + a
                                  + ": Die Sicherungsdatei wurde entfernt, während sie geschrieben wurde.\n\n"
                                    "Gesichert: qs_revuv_system\n\n"),
                 qPrintable(error));
        QCOMPARE(filesIn(base + "/" + foldersIn(base).value(0)), QStringList{"qs_revuv_system.dump"});
    }

    // Flushes that fail, as a failing disk or network share makes them:
    // the dump is flushed through a handle that may write, then the backup
    // folder after the dump takes its name, and the base folder once the
    // backup's folder is made. A filesystem that cannot flush a folder
    // (EINVAL) fails nothing.
    void failedFlushIsSaid_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QStringList>("files");
        const QString notWhole = "qs_revuv_system: Die Datei „qs_revuv_system.dump“ konnte im Ordner ";
        const QString folderNotFlushed = "konnte nach dem Schreiben der Sicherungsdatei nicht auf den Datenträger "
                                         "geschrieben werden; die Sicherungsdatei ist nicht gespeichert.";
        const QStringList saved{"qs_revuv_system.dump"};
        QTest::newRow("dump") << "/\\.[^/]+\\.dump\\.part$" << EIO << notWhole << QStringList();
        QTest::newRow("backup folder") << "/backup_date_[^/]+$" << EIO << folderNotFlushed << QStringList();
        QTest::newRow("backup folder, not supported") << "/backup_date_[^/]+$" << EINVAL << QString() << saved;
        QTest::newRow("base folder")
            << "/Sicherung$" << EIO
            << "Die Sicherung ist fehlgeschlagen: Der Backup-Ordner %1 konnte nicht auf den Datenträger geschrieben "
               "werden. Es wurde keine Datenbank gesichert."
            << QStringList();
        QTest::newRow("base folder, not supported") << "/Sicherung$" << EINVAL << QString() << saved;
        QTest::newRow("none") << QString() << 0 << QString() << saved;
    }

    void failedFlushIsSaid()
    {
        QFETCH(QString, failing);
        QFETCH(int, error);
        QFETCH(QString, said);
        QFETCH(QStringList, files);
        const QString flushes = testenv::rootDir() + "/flushes.log";
        QFile::remove(flushes);
        const ChildBackup run = backUpInChild(base, {{"LD_PRELOAD", TARV_FOLDER_SHIM},
                                                     {"TARV_FLUSH_LOG", flushes},
                                                     {"TARV_FLUSH_FAIL", failing},
                                                     {"TARV_FLUSH_ERRNO", QString::number(error)}});
        QVERIFY(run.ended);
        const QString text = run.said;
        if (said.isEmpty())
            QCOMPARE(text, QString());
        else
            QVERIFY2(text.contains(said.contains("%1") ? said.arg(base) : said), qPrintable(text));

        const QStringList folders = foldersIn(base);
        if (failing.contains("Sicherung")) {
            QCOMPARE(folders.size(), error == EIO ? 0 : 1);
        } else {
            QCOMPARE(folders.size(), 1);
        }
        if (!folders.isEmpty())
            QCOMPARE(filesIn(base + "/" + folders.first()), files);
        // Every dump that was flushed was flushed through a handle that may
        // write.
        int dumpFlushes = 0;
        for (const QString &line : testenv::readFile(flushes).split('\n', Qt::SkipEmptyParts)) {
            if (!line.endsWith(".dump.part"))
                continue;
            ++dumpFlushes;
            QVERIFY2(line.startsWith("write "), qPrintable(line));
        }
        QCOMPARE(dumpFlushes > 0, !folders.isEmpty());
    }

    // A backup folder whose file system takes no file locks, as a network
    // share without them: every dump is written and saved as on any other
    // folder, the run leaves no hidden file, and the log says that the
    // folder takes no locks, with the reason the system gave. A hidden file
    // an earlier run left there stays, as the clean-up cannot tell whether
    // that run is over, and the log says why.
    void folderWithoutLocksIsBackedUp_data()
    {
        QTest::addColumn<int>("error");
        QTest::newRow("no locks") << ENOLCK;
        QTest::newRow("not supported") << EOPNOTSUPP;
    }

    void folderWithoutLocksIsBackedUp()
    {
        QFETCH(int, error);
        const QString a = registeredPractice("Praxis A", "pa");
        const QString cutOff = base + "/backup_date_2026_01_02_time_03_04_05_006";
        const QString left = cutOff + "/." + a + ".dump.part";
        testenv::writeFile(left, "x");
        QVERIFY(setModified(left, "1 hour ago"));

        const ChildBackup run = backUpInChild(base, {{"LD_PRELOAD", TARV_FOLDER_SHIM},
                                                     {"TARV_LOCK_FAIL", "/Sicherung/"},
                                                     {"TARV_LOCK_ERRNO", QString::number(error)}});
        QVERIFY(run.ended);
        QCOMPARE(run.said, QString());
        const QString folder = newFolder(base, {QFileInfo(cutOff).fileName()});
        QVERIFY(!folder.isEmpty());
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 QStringList({a + ".dump", "qs_revuv_system.dump"}));
        QVERIFY(QFileInfo::exists(left));

        const QString reason = QString::fromLocal8Bit(std::strerror(error));
        for (const QString &name : {a, QStringLiteral("qs_revuv_system")}) {
            const QString written = QString("The backup folder takes no file locks (%1): %2/.%3.dump.part is written "
                                            "without one")
                                        .arg(reason, folder, name);
            QVERIFY2(run.log.contains(written), qPrintable(run.log));
            QVERIFY2(run.log.contains(QString("Backup database '%1' end").arg(name)), qPrintable(run.log));
        }
        const QString stays = QString("Left %1: the backup folder takes no file locks (%2), so whether the backup "
                                      "that wrote it is over cannot be told")
                                  .arg(left, reason);
        QVERIFY2(run.log.contains(stays), qPrintable(run.log));
        QVERIFY2(!run.log.contains("Could not make and lock"), qPrintable(run.log));
    }

    // Every lock on a dump refused as another run's clean-up refuses it
    // while it looks at the file (EAGAIN, or EACCES as some systems say it),
    // or as a file system refuses a kind of lock it does not know (EINVAL):
    // the run removes each file it made and could not lock before it tries
    // again, leaves none behind, and the user and the log read the reason
    // the system gave, not that the disk may be full.
    void refusedLockLeavesNoFileAndKeepsItsReason_data()
    {
        QTest::addColumn<int>("error");
        QTest::newRow("held by another") << EAGAIN;
        QTest::newRow("access refused") << EACCES;
        QTest::newRow("not a lock it knows") << EINVAL;
    }

    void refusedLockLeavesNoFileAndKeepsItsReason()
    {
        QFETCH(int, error);
        const ChildBackup run = backUpInChild(base, {{"LD_PRELOAD", TARV_FOLDER_SHIM},
                                                     {"TARV_LOCK_FAIL", "/\\.[^/]+\\.dump\\.part$"},
                                                     {"TARV_LOCK_ERRNO", QString::number(error)}});
        QVERIFY(run.ended);
        QVERIFY2(run.said.startsWith("Die Sicherung ist fehlgeschlagen."), qPrintable(run.said));
        QDirIterator files(base, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            QVERIFY2(!file.endsWith(".part"), qPrintable(file));
        }
        const QString folder = newFolder(base, {});
        const QString reason = QString::fromLocal8Bit(std::strerror(error));
        const QString told = QString("Could not make and lock %1/.qs_revuv_system.dump.part: %2").arg(folder, reason);
        QVERIFY2(run.log.contains(told), qPrintable(run.log));
        QVERIFY2(!run.log.contains(std::strerror(EEXIST)), qPrintable(run.log));
        QVERIFY2(run.said.contains(QString("\n- qs_revuv_system: Die Sicherungsdatei „qs_revuv_system.dump“ konnte im "
                                           "Ordner %1 nicht gesperrt werden (Meldung des Systems: %2).")
                                       .arg(folder, reason)),
                 qPrintable(run.said));
        QVERIFY2(!run.said.contains("Speicherplatz"), qPrintable(run.said));
    }

    // A stopped backup whose folder takes no extended attributes (a network
    // share without them) cannot name there the files it did not write, and
    // a later backup takes one under the hidden name of a dump for what a
    // backup cut off left: the user reads that such a file may go, and the
    // log says why. Files of other names no backup removes.
    void stoppedBackupThatCannotNameForeignFilesSaysSo_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("logged");
        const QString mayGo = " Ein späteres Backup kann davon entfernen, was den Namen einer unfertigen "
                              "Sicherungsdatei trägt: .%1.dump.part. Bitte verschieben Sie das an einen anderen Ort, "
                              "wenn Sie es behalten möchten.";
        QTest::newRow("a dump's hidden name")
            << QStringList{".%1.dump.part"} << ENOTSUP << mayGo << "; a later backup may remove .%1.dump.part";
        QTest::newRow("and another file")
            << QStringList{".%1.dump.part", "notiz.txt"} << EIO << mayGo + " Die anderen Dateien entfernt Tarv nicht."
            << "; a later backup may remove .%1.dump.part";
        QTest::newRow("another file alone")
            << QStringList{"notiz.txt"} << ENOTSUP << " Solche Dateien entfernt Tarv nicht." << QString();
    }

    void stoppedBackupThatCannotNameForeignFilesSaysSo()
    {
        QFETCH(QStringList, files);
        QFETCH(int, error);
        QFETCH(QString, said);
        QFETCH(QString, logged);
        const QString a = registeredPractice("Praxis A", "pa");
        for (QString &file : files)
            file = file.arg(a);
        const ChildBackup run = backUpInChild(base, {{"LD_PRELOAD", TARV_FOLDER_SHIM},
                                                     {"TARV_XATTR_FAIL", "/backup_date_[^/]+$"},
                                                     {"TARV_XATTR_ERRNO", QString::number(error)},
                                                     {"TARV_CHILD_STOP_WITH", files.join('/')}});
        QVERIFY(run.ended);
        const QString folder = newFolder(base, {});
        QCOMPARE(run.said, QString("Sie haben das Backup abgebrochen.\n\nEs wurde kein Backup angelegt.\n\nDer Ordner "
                                   "%1 bleibt bestehen, weil er Dateien enthält, die das Backup nicht geschrieben hat: "
                                   "%2.")
                                   .arg(folder, files.join(", "))
                               + said.arg(a) + " Die Sicherungsdateien dieses Backups sind daraus entfernt.");
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), files);
        const QString warning =
            QString("Could not record in the folder %1 which files the stopped backup did not write (%2)")
                .arg(folder, englishSystemError(error))
            + logged.arg(a) + "\n";
        QVERIFY2(run.log.contains(warning), qPrintable(run.log));
    }

    // Run by failedFlushIsSaid, folderWithoutLocksIsBackedUp and others in a
    // process of its own, under a preloaded library: writes what the backup
    // said and the program's log. Files named in TARV_CHILD_STOP_WITH ("/"
    // between them) are put into the backup's folder when it reaches its
    // second database, and the backup is stopped then.
    void childBackup()
    {
        const QString folder = qEnvironmentVariable("TARV_BACKUP_CHILD");
        const QString result = qEnvironmentVariable("TARV_CHILD_RESULT");
        const QString log = qEnvironmentVariable("TARV_CHILD_LOG");
        if (folder.isEmpty() || result.isEmpty() || log.isEmpty())
            QSKIP("runs in the process that backUpInChild starts");
        const QStringList put = qEnvironmentVariable("TARV_CHILD_STOP_WITH").split('/', Qt::SkipEmptyParts);
        bool stop = false;
        const auto atSecond = [&](const QString &, int done, int) {
            if (put.isEmpty() || stop || done != 1)
                return;
            for (const QString &name : put)
                testenv::writeFile(folder + "/" + foldersIn(folder).constLast() + "/" + name, "vom Benutzer");
            stop = true;
        };
        installMessageHandler();
        const QString said =
            errorText([&] { BackupService().runBackup(settingsFor(folder), atSecond, [&] { return stop; }); });
        testenv::writeFile(result, said.toUtf8());
        QVERIFY(QFile::copy(testenv::appDir() + "/logs/log.log", log));
    }
};

TARV_TEST_MAIN(TestBackupFolder)
#include "tst_backupfolder.moc"

#include "appsettings.h"
#include "backuprepository.h"
#include "backupservice.h"
#include "backuptest.h"
#include "databaseconnection.h"
#include "hooks.h"
#include "logging.h"
#include "qsdatabaseservice.h"
#include "serverdatabases.h"
#include "serverversion.h"
#include "systemdatabase.h"
#include "testenv.h"

#include <QDir>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <csignal>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using backuptest::column;
using backuptest::exec;
using backuptest::filesIn;
using backuptest::foldersIn;
using backuptest::leftOverDatabases;
using backuptest::practiceState;
using backuptest::registerDatabase;
using backuptest::registeredPractice;
using backuptest::registryState;
using backuptest::rowsAndSequence;
using backuptest::settingsFor;
using backuptest::useServer;
using backuptest::useFixtureServer;
using testenv::errorText;

// The access bits of a file, as chmod writes them ("700").
QString mode(const QString &path)
{
    struct stat info;
    if (stat(QFile::encodeName(path).constData(), &info) != 0)
        return QString();
    return QString::number(info.st_mode & 0777, 8);
}

// Adds an insurer the way the program does, with the next id of the
// sequence; the server's error text when that fails.
QString insertInsurance(const QString &database)
{
    QSqlDatabase db = testenv::openServerConnection("insert_check", database);
    if (!db.isOpen())
        return db.lastError().text();
    QSqlQuery query(db);
    const bool done = query.exec("INSERT INTO insurances (kassen_nr, krankenkasse, sys_created) "
                                 "VALUES ('111111111', 'Nachher', now())");
    const QString error = done ? QString() : query.lastError().text();
    db.close();
    return error;
}

bool serverHas(const QString &database)
{
    return !column(QString("SELECT 1 FROM pg_database WHERE datname = '%1'").arg(database), "postgres").isEmpty();
}

// Another workstation, or an administrator's psql as the server's
// superuser: a psql session connected to a database that stays open until
// it is ended.
class OtherSession
{
public:
    explicit OtherSession(const QString &database, const QString &login = QStringLiteral("postgres"))
    {
        QProcessEnvironment environment;
        environment.insert("PGPASSWORD", testenv::pg().password);
        process.setProcessEnvironment(environment);
        process.start(testenv::pg().binDir + "/psql", {"-X", "-q", "-A", "-t", "-h", testenv::pg().host, "-p",
                                                       QString::number(testenv::pg().port), "-U", login, "-d",
                                                       database});
        connected();
    }
    ~OtherSession()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(30000))
            process.kill();
    }
    // Whether the session answers (still).
    bool connected()
    {
        const QByteArray mark = "verbunden" + QByteArray::number(++asked);
        process.write("SELECT '" + mark + "';\n");
        while (!output.contains(mark) && process.waitForReadyRead(30000))
            output += process.readAllStandardOutput();
        return output.contains(mark);
    }
    // Sends statements; whether the session still answers afterwards.
    bool run(const QByteArray &sql)
    {
        process.write(sql + "\n");
        return connected();
    }

private:
    QProcess process;
    QByteArray output;
    int asked = 0;
};

// Whether the server's autovacuum visits every database each second and
// lingers there, as on the server of tst_backupengine_autovacuum_*
// (TARV_PG_AUTOVACUUM in pgfixture.sh).
bool autovacuumIsBusy()
{
    return column("SHOW autovacuum_naptime", "postgres") == QStringList{"1s"};
}

// The databases matching the LIKE pattern in which an autovacuum worker is
// at work. Only a superuser sees what the server's own processes are.
QStringList autovacuumIn(const QString &pattern)
{
    QStringList databases;
    for (const QVariant &name : testenv::execAsSuperuser(
             testenv::pg(), QString("SELECT DISTINCT datname FROM pg_stat_activity WHERE backend_type = "
                                    "'autovacuum worker' AND datname LIKE '%1'")
                                .arg(pattern)))
        databases << name.toString();
    return databases;
}

// On a server whose autovacuum is busy, waits up to a minute until one of
// its workers is at work in a database matching the pattern; true then, and
// at once where autovacuum is not busy.
bool autovacuumCameInto(const QString &pattern)
{
    return !autovacuumIsBusy() || QTest::qWaitFor([&] { return !autovacuumIn(pattern).isEmpty(); }, 60000);
}

// The databases a restore made for itself and left behind, each with the
// server processes in it, for a failure message.
QString leftOversAndWhoIsIn()
{
    QStringList found;
    for (const QVariant &row : testenv::execAsSuperuser(
             testenv::pg(), "SELECT d.datname || coalesce(' (' || string_agg(a.backend_type, ', ') || ')', '') "
                            "FROM pg_database d LEFT JOIN pg_stat_activity a ON a.datname = d.datname "
                            "WHERE d.datname LIKE 'tarv-%' GROUP BY d.datname ORDER BY d.datname"))
        found << row.toString();
    return "left over: " + found.join(", ");
}

// Every table's rows and every counter of a database, as one text.
QString rowsAndCounters(const QString &database)
{
    return column("SELECT string_agg(format('%s=%s', table_name, (xpath('/row/c/text()', "
                  "query_to_xml(format('SELECT count(*) AS c FROM %I', table_name), false, true, '')))[1]), "
                  "',' ORDER BY table_name) FROM information_schema.tables WHERE table_schema = 'public'",
                  database)
               .join("")
           + "|"
           + column("SELECT string_agg(sequencename || ':' || coalesce(last_value, 0), ',' ORDER BY "
                    "sequencename) FROM pg_sequences WHERE schemaname = 'public'",
                    database)
                 .join("");
}

// What a restore says when a session in the practice's database is the
// server's superuser's, which the program's login may not end.
QString sessionNotToEndText(const QString &practice, const QString &database)
{
    return QString("Die wiederhergestellten Datenbanken konnten nicht eingesetzt werden:\n\nDie Datenbank der Praxis "
                   "„%1“ (%2) wird noch von einer Sitzung des Benutzers „%3“ benutzt, die Tarv nicht beenden darf. "
                   "Diese Sitzung eines anderen Benutzers muss zuerst enden. Bitte beenden Sie sie auf dem "
                   "Datenbankserver oder lassen Sie sie von der Verwaltung des Datenbankservers beenden, und "
                   "versuchen Sie es dann noch einmal.\n\nEs wurde keine Datenbank verändert.")
        .arg(practice, database, testenv::pg().superuser);
}

const QRegularExpression folderName("^backup_date_\\d{4}_\\d{2}_\\d{2}_time_\\d{2}_\\d{2}_\\d{2}_\\d{3}$");

} // namespace

class TestBackupEngine : public QObject
{
    Q_OBJECT

    QString base;

    QString backUp() { return backuptest::backUp(base); }

private slots:
    void initTestCase()
    {
        QVERIFY(testenv::pg().port != 5432);
        testenv::linkClientPrograms();
        useFixtureServer();
    }

    void init()
    {
        base = backuptest::freshStart();
    }

    void roundTrip()
    {
        const QString a = registeredPractice("Praxis A", "pa");
        const QString b = registeredPractice("Praxis B", "pb");
        const QString stateA = practiceState(a);
        const QString stateB = practiceState(b);
        const QString registry = registryState();

        const QString folder = backUp();
        QVERIFY2(folderName.match(QFileInfo(folder).fileName()).hasMatch(), qPrintable(folder));
        const QStringList files = filesIn(folder);
        QCOMPARE(files, QStringList({a + ".dump", b + ".dump", "qs_revuv_system.dump"}));
        // Every patient's data: the folder and the dumps are the owner's alone.
        QCOMPARE(mode(folder), QString("700"));
        for (const QString &file : files) {
            const QFileInfo dump(folder + "/" + file);
            QVERIFY(dump.size() > 0);
            QCOMPARE(mode(dump.filePath()), QString("600"));
        }

        exec("INSERT INTO insurances (kassen_nr, krankenkasse, sys_created) VALUES ('999999999', 'Neue Kasse', now())",
             a);
        exec("UPDATE software_data SET software_name = 'geändert'", b);
        exec(QString("UPDATE qs_databases SET bezeichnung = 'Umbenannt' WHERE database_name = '%1'").arg(b),
             "qs_revuv_system");
        const QString names = "SELECT string_agg(bezeichnung, ',' ORDER BY bezeichnung) FROM qs_databases";
        QCOMPARE(column(names, "qs_revuv_system"), QStringList{"Praxis A,Umbenannt"});
        QVERIFY(practiceState(a) != stateA);
        QVERIFY(practiceState(b) != stateB);

        // Copies just restored are what autovacuum visits first: on a server
        // where it visits every database each second, the restore puts them
        // in place once a worker is at work in one of them.
        bool autovacuumMet = false;
        const auto atSwap = [&](const QString &step, int, int) {
            if (step == "Die wiederhergestellten Datenbanken werden eingesetzt")
                autovacuumMet = autovacuumCameInto("tarv-restore-%");
        };
        QCOMPARE(errorText([&] { BackupService().restore(folder, atSwap); }), QString());
        QVERIFY2(autovacuumMet, "no autovacuum worker came into the restored copies");
        QCOMPARE(practiceState(a), stateA);
        QCOMPARE(practiceState(b), stateB);
        QCOMPARE(registryState(), registry);
        QCOMPARE(column(names, "qs_revuv_system"), QStringList{"Praxis A,Praxis B"});
    }

    void onlySystemDatabaseIntoDefaultFolder()
    {
        // No practice database registered, no folder set up.
        const QString defaultBase = testenv::appDir() + "/backup";
        QDir(defaultBase).removeRecursively();
        BackupService().runBackup(BackupModel());
        const QStringList folders = foldersIn(defaultBase);
        QCOMPARE(folders.size(), 1);
        QCOMPARE(filesIn(defaultBase + "/" + folders.first()), QStringList({"qs_revuv_system.dump"}));
    }

    void missingDatabaseFailsTheRun()
    {
        const QString a = registeredPractice("Praxis A", "pa");
        registerDatabase("Verschwunden", "pm_not_on_server");

        const QString error = errorText([this] { BackupService().runBackup(settingsFor(base)); });
        QVERIFY2(error.startsWith("Die Sicherung ist fehlgeschlagen."), qPrintable(error));
        QVERIFY2(error.contains("Nicht gesichert:\n- pm_not_on_server: Diese Praxisdatenbank ist angemeldet, auf dem "
                                "Datenbankserver gibt es sie aber nicht; sie wurde übersprungen.\n"),
                 qPrintable(error));
        QVERIFY2(!error.contains("does not exist"), qPrintable(error));
        QVERIFY2(error.contains("Gesichert: qs_revuv_system, " + a), qPrintable(error));

        // The others were still saved; the failed one leaves no file that
        // could pass for its backup.
        const QStringList folders = foldersIn(base);
        QCOMPARE(folders.size(), 1);
        QCOMPARE(filesIn(base + "/" + folders.first()), QStringList({a + ".dump", "qs_revuv_system.dump"}));
    }

    // A registry row whose registration is still at work on another
    // workstation (its name claimed, its database not on the server yet) is
    // skipped and named in German; the rest is saved.
    void registrationAtWorkIsSkipped()
    {
        const QString a = registeredPractice("Praxis A", "pa");
        const QString coming = "pneu_" + QString::number(QDateTime::currentMSecsSinceEpoch());
        // The other workstation claims the name before its row shows it.
        ServerDatabases otherWorkstation;
        otherWorkstation.claims().hold(coming);
        registerDatabase("Neu", coming);

        const QString error = errorText([this] { BackupService().runBackup(settingsFor(base)); });
        QVERIFY2(error.startsWith("Die Sicherung ist fehlgeschlagen.\n\nNicht gesichert:\n- " + coming
                                  + ": Ein anderer Arbeitsplatz meldet diese Praxisdatenbank gerade an; sie ist noch "
                                    "nicht auf dem Datenbankserver und wurde übersprungen. Bitte sichern Sie erneut, "
                                    "sobald die Anmeldung abgeschlossen ist.\n\nGesichert: qs_revuv_system, "
                                  + a + "\n\n"),
                 qPrintable(error));
        QVERIFY2(!error.contains("does not exist"), qPrintable(error));
        QCOMPARE(filesIn(base + "/" + foldersIn(base).value(0)), QStringList({a + ".dump", "qs_revuv_system.dump"}));
    }

    // A backup that reads the registry while a registration is at work sees
    // its row only under the database's final name, claimed already: it
    // skips it in German and saves the rest.
    void backupDuringRegistration()
    {
        const QString a = registeredPractice("Praxis A", "pa");
        QString error;
        QString rowMeanwhile;
        hooks().registrationRowShown = [&] {
            rowMeanwhile = backuptest::registryState();
            error = errorText([this] { BackupService().runBackup(settingsFor(base)); });
        };
        auto clear = qScopeGuard([] { hooks().registrationRowShown = nullptr; });
        const QsDatabaseModel created = QsDatabaseService().createDatabase("Praxis Neu");
        QCOMPARE(rowMeanwhile, QStringList({a, created.databaseName()}).join(","));
        QVERIFY2(error.startsWith("Die Sicherung ist fehlgeschlagen.\n\nNicht gesichert:\n- " + created.databaseName()
                                  + ": Ein anderer Arbeitsplatz meldet diese Praxisdatenbank gerade an"),
                 qPrintable(error));
        QVERIFY2(error.contains("\n\nGesichert: qs_revuv_system, " + a + "\n\n"), qPrintable(error));
        QCOMPARE(backuptest::registryState(), QStringList({a, created.databaseName()}).join(","));
    }

    // A backup cut off leaves the hidden file of its unfinished dump (with
    // patient data) in its folder: the next backup removes it, and nothing
    // else of an earlier folder; one that a run holds, as a backup at work
    // holds the file it writes, stays.
    void nextBackupRemovesWhatACutOffOneLeft()
    {
        const QString a = registeredPractice("Praxis A", "pa");
        const QString cutOff = base + "/backup_date_2026_01_02_time_03_04_05_006";
        QVERIFY(QDir().mkpath(cutOff));
        const QString part = cutOff + "/." + a + ".dump.part";
        QVERIFY(backuptest::dumpDatabase(a, part));
        QFile stale(part);
        QVERIFY(stale.open(QIODevice::ReadWrite));
        QVERIFY(stale.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        stale.close();
        const QStringList others{"." + a + ".dump.part.alt", ".notiz", a + ".dump.part"};
        for (const QString &name : others)
            testenv::writeFile(cutOff + "/" + name, "x");
        const QString atWork = cutOff + "/.qs_revuv_system.dump.part";
        testenv::writeFile(atWork, "x");
        const int atWorkHandle = ::open(QFile::encodeName(atWork).constData(), O_RDWR);
        const auto letGo = qScopeGuard([&] { ::close(atWorkHandle); });
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        QCOMPARE(::fcntl(atWorkHandle, F_OFD_SETLK, &lock), 0);

        backUp();
        QVERIFY(!QFile::exists(part));
        QVERIFY(QFile::exists(atWork));
        for (const QString &name : others)
            QVERIFY2(QFile::exists(cutOff + "/" + name), qPrintable(name));
    }

    // Every session costs the user a connection on each backup: besides
    // pg_dump's, a backup opens only the check's session on each database
    // (one of its own, so that a stop can end it). The shared session, open
    // on the system database, reads the registry and watches the dumps.
    // Counted by the server, from a database the backup never opens.
    void backupOpensNoSessionsBeyondTheDumpsAndChecks()
    {
        const QString a = registeredPractice("Praxis A", "pa");
        // Once per process the check makes its references; and the shared
        // session is open on the system database afterwards.
        backUp();
        const auto sessions = [&] {
            QMap<QString, qint64> counts;
            for (const QString &row :
                 column(QString("SELECT datname || '=' || sessions FROM pg_stat_database WHERE datname IN "
                                "('postgres', 'qs_revuv_system', '%1')")
                            .arg(a),
                        "template1"))
                counts.insert(row.section('=', 0, 0), row.section('=', 1).toLongLong());
            return counts;
        };
        // Sessions are counted by the server once they have ended: the dumps'
        // and the check's are waited for.
        const auto backupSessionsEnded = [&] {
            return column(QString("SELECT count(*) FROM pg_stat_activity WHERE datname = '%1' OR "
                                  "application_name LIKE 'tarv_program_%'")
                              .arg(a),
                          "template1")
                   == QStringList{"0"};
        };
        QTRY_VERIFY_WITH_TIMEOUT(backupSessionsEnded(), 20000);
        const QMap<QString, qint64> before = sessions();
        backUp();
        QTRY_VERIFY_WITH_TIMEOUT(backupSessionsEnded(), 20000);
        const QMap<QString, qint64> after = sessions();
        QCOMPARE(after.value("postgres") - before.value("postgres"), 0);
        QCOMPARE(after.value("qs_revuv_system") - before.value("qs_revuv_system"), 2);
        QCOMPARE(after.value(a) - before.value(a), 2);
    }

    // A folder whose registry names a practice it holds no dump of (the
    // backup was cut off before it): the restore names it, and the practice
    // stays as it is today, registered.
    void registeredPracticeWithoutDumpIsNamed()
    {
        const QString a = registeredPractice("Praxis A", "pa");
        const QString b = registeredPractice("Praxis B", "pb");
        const QString folder = backUp();
        QVERIFY(QFile::rename(folder + "/" + b + ".dump", folder + "/." + b + ".dump.part"));
        backuptest::restoreWithoutDumpOfB(folder, a, b, {"." + b + ".dump.part: eine versteckte Datei"});
    }

    // pg_dump cannot be started: the rest would go the same way, and the
    // backup says so.
    void programThatCannotStartEndsTheBackup()
    {
        const QString a = registeredPractice("Praxis A", "pa");
        const QString program = testenv::appDir() + "/pgsql/bin/pg_dump";
        QFile::remove(program);
        const auto relink = qScopeGuard([] { testenv::linkClientPrograms(); });
        const QString error = errorText([this] { BackupService().runBackup(settingsFor(base)); });
        QVERIFY2(error.startsWith("Die Sicherung ist fehlgeschlagen.\n\nNicht gesichert:\n- qs_revuv_system: Das "
                                  "Programm pg_dump konnte nicht gestartet werden: "),
                 qPrintable(error));
        QVERIFY2(error.contains("\n- " + a + ": nicht ausgeführt, die Sicherung wurde abgebrochen\n\nGesichert: "
                                "keine\n\n"),
                 qPrintable(error));
        QCOMPARE(filesIn(base + "/" + foldersIn(base).value(0)), QStringList());
    }

    void unwritableFolderFailsTheRun()
    {
        // A file where the folder should be: no folder can be made there, not
        // even by the superuser.
        QDir().mkpath(base);
        QFile blocker(base + "/datei");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        const QString error = errorText([&] { BackupService().runBackup(settingsFor(base + "/datei")); });
        QVERIFY2(error.startsWith("Die Sicherung ist fehlgeschlagen: Der Backup-Ordner konnte nicht angelegt werden."),
                 qPrintable(error));
        QVERIFY2(error.contains(base + "/datei/backup_date_"), qPrintable(error));
    }

    // A stopped backup leaves a file it did not write, also one under the
    // name of a dump it had not reached yet (put there while the backup
    // worked on the database before): the file is named as not the
    // backup's, the folder stays with it alone, and the user is not asked
    // to delete the folder. A later backup leaves the file there, also one
    // under the hidden name of a dump, while its clean-up still removes
    // that name from a folder a backup was cut off in.
    void stoppedBackupLeavesADumpsNameItDidNotWrite_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("the dump") << "%1.dump";
        QTest::newRow("the dump being written") << ".%1.dump.part";
    }

    void stoppedBackupLeavesADumpsNameItDidNotWrite()
    {
        QFETCH(QString, file);
        const QString a = registeredPractice("Praxis A", "pa");
        const QString name = file.arg(a);
        QString folder;
        bool stop = false;
        const auto atPractice = [&](const QString &step, int, int) {
            if (stop || step != QString("Sicherung der Datenbank „%1“ (2 von 2)").arg(a))
                return;
            folder = base + "/" + foldersIn(base).value(0);
            testenv::writeFile(folder + "/" + name, "vom Benutzer");
            stop = true;
        };
        const QString error =
            errorText([&] { BackupService().runBackup(settingsFor(base), atPractice, [&] { return stop; }); });

        QVERIFY(stop);
        QCOMPARE(error, QString("Sie haben das Backup abgebrochen.\n\nEs wurde kein Backup angelegt.\n\nDer Ordner %1 "
                                "bleibt bestehen, weil er Dateien enthält, die das Backup nicht geschrieben hat: %2. "
                                "Solche Dateien entfernt Tarv nicht. Die Sicherungsdateien dieses Backups sind daraus "
                                "entfernt.")
                            .arg(folder, name));
        QCOMPARE(foldersIn(base), QStringList{QFileInfo(folder).fileName()});
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), QStringList{name});
        QCOMPARE(testenv::readFile(folder + "/" + name), QString("vom Benutzer"));

        const QString cutOff = base + "/backup_date_2026_01_02_time_03_04_05_006/." + a + ".dump.part";
        QVERIFY(QDir().mkpath(QFileInfo(cutOff).path()));
        testenv::writeFile(cutOff, "x");
        backUp();
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), QStringList{name});
        QCOMPARE(testenv::readFile(folder + "/" + name), QString("vom Benutzer"));
        QVERIFY(!QFileInfo::exists(cutOff));
    }

    void damagedFileStopsRestoreBeforeAnyChange()
    {
        const QString a = registeredPractice("Praxis A", "pa");
        const QString folder = backUp();
        const QString state = practiceState(a);
        exec("DELETE FROM insurances", a);

        QFile foreign(folder + "/zz_notiz.dump");
        QVERIFY(foreign.open(QIODevice::WriteOnly));
        foreign.write("Dies ist keine Sicherung.\n");
        foreign.close();

        const QString error = errorText([&] { BackupService().restore(folder); });
        QVERIFY2(error.startsWith("Die Wiederherstellung wurde nicht begonnen: Die Datei „zz_notiz.dump“ ist keine "
                                  "gültige Sicherung."),
                 qPrintable(error));
        QVERIFY2(error.endsWith("Es wurde keine Datenbank verändert."), qPrintable(error));
        QVERIFY(practiceState(a) != state);
    }

    // A folder written by a newer pg_dump than this workstation's pg_restore
    // (another workstation's): the restore names the version it needs and
    // changes nothing. The file's header is that of such a dump.
    void newerDumpNamesTheProgramsItNeeds()
    {
        const QString a = registeredPractice("Praxis A", "pa");
        const QString folder = backUp();
        const QString ours = dumpProgramVersion(folder + "/" + a + ".dump");
        QCOMPARE(ours.section('.', 0, 0).toInt(), clientProgramsFor(0).major);
        const QString state = practiceState(a);
        exec("DELETE FROM insurances", a);

        // Archive 1.16: integers of 4 bytes, offsets of 8, the custom
        // format, no compression; when, the database, the server's and
        // pg_dump's versions.
        QByteArray header = QByteArray("PGDMP") + char(1) + char(16) + char(0) + char(4) + char(8) + char(1) + char(0);
        const auto number = [&](int value) {
            header += char(value < 0 ? 1 : 0);
            for (int i = 0; i < 4; ++i)
                header += char((quint32(qAbs(value)) >> (8 * i)) & 0xff);
        };
        const auto text = [&](const QByteArray &value) {
            number(int(value.size()));
            header += value;
        };
        for (int value : {0, 30, 12, 1, 5, 126, 0})
            number(value);
        text(a.toUtf8());
        text("17.2");
        text("17.2");
        header += QByteArray(64, '\0');
        testenv::writeFile(folder + "/" + a + ".dump", header);
        QCOMPARE(dumpProgramVersion(folder + "/" + a + ".dump"), QString("17.2"));

        const QString error = errorText([&] { BackupService().restore(folder); });
        QCOMPARE(error, QString("Die Wiederherstellung wurde nicht begonnen: Die Datei „%1.dump“ wurde mit pg_dump "
                                "17.2 geschrieben; pg_restore dieses Arbeitsplatzes hat die Version %2 und kann sie "
                                "nicht lesen. Um diesen Ordner wiederherzustellen, braucht Tarv die "
                                "PostgreSQL-Programme der Version 17 oder einer neueren.\n\nBitte lassen Sie auf "
                                "diesem Arbeitsplatz das Paket „postgresql-client-17“ installieren.\n\nEs wurde "
                                "keine Datenbank verändert.")
                            .arg(a)
                            .arg(newestClientProgramsFor(0).major));
        QVERIFY(practiceState(a) != state);
    }

    // A dump that fails part-way (cut by 16 bytes) fails the whole restore:
    // the system database and the practice databases belong together, so
    // every live database stays as it is, also those whose dumps came
    // before, and a practice registered after the backup stays listed.
    void failurePartWayChangesNothing()
    {
        const QString a = registeredPractice("Praxis A", "pa");
        const QString b = registeredPractice("Praxis B", "pb");
        const QString folder = backUp();
        exec("DELETE FROM insurances", a);
        QCOMPARE(insertInsurance(b), QString());
        const QString c = registeredPractice("Praxis C", "pc");
        const QString today = practiceState(a) + rowsAndSequence(a) + practiceState(b) + rowsAndSequence(b);
        const QString registry = registryState();

        // Cut off the end of b's data: its table of contents still reads,
        // the data does not.
        const QString broken = folder + "/" + b + ".dump";
        QFile dump(broken);
        QVERIFY(dump.resize(dump.size() - 16));
        QProcess list;
        list.start(testenv::pg().binDir + "/pg_restore", {"--list", broken});
        QVERIFY(list.waitForFinished(30000));
        QCOMPARE(list.exitCode(), 0);

        const QString error = errorText([&] { BackupService().restore(folder); });
        QVERIFY2(error.startsWith(QString("Die Wiederherstellung ist bei der Datei „%1.dump“ fehlgeschlagen:").arg(b)),
                 qPrintable(error));
        QVERIFY2(error.contains("pg_restore: error"), qPrintable(error));
        QVERIFY2(error.endsWith("\n\nEs wurde keine Datenbank verändert."), qPrintable(error));
        QCOMPARE(practiceState(a) + rowsAndSequence(a) + practiceState(b) + rowsAndSequence(b), today);
        QCOMPARE(registryState(), registry);
        QCOMPARE(insertInsurance(b), QString());
        QCOMPARE(leftOverDatabases(), QStringList());
    }

    // The program cut off in the middle of putting the restored databases
    // in place (here: killed while the system database's turn waits for a
    // lock): every live database keeps its name and its data, the next
    // start finds the system database with its registry and password, and
    // the copies the restore made go with the next clean-up.
    void killInsideTheSwapChangesNothing()
    {
        const QString a = registeredPractice("Praxis A", "pa");
        const QString b = registeredPractice("Praxis B", "pb");
        exec("INSERT INTO users (password) VALUES ('gespeichert')", "qs_revuv_system");
        const QString folder = backUp();
        exec("DELETE FROM insurances", a);
        QCOMPARE(insertInsurance(b), QString());
        const QString c = registeredPractice("Praxis C", "pc");
        const QString today = practiceState(a) + rowsAndSequence(a) + practiceState(b) + rowsAndSequence(b);
        const QString registry = registryState();
        QSqlDatabase::database(QSqlDatabase::defaultConnection, false).close();

        // Another session holds a lock on the system database for as long as
        // this test wants: the rename of the system database waits for it.
        testenv::execAdmin("BEGIN");
        testenv::execAdmin("COMMENT ON DATABASE qs_revuv_system IS 'gesperrt'");
        testenv::execAdmin("PREPARE TRANSACTION 'sperre'");
        auto release = qScopeGuard([] { testenv::execAdmin("ROLLBACK PREPARED 'sperre'"); });

        QProcess child;
        testenv::startSelf(child, "restoreChild", {{"TARV_RESTORE_CHILD", folder}});
        QVERIFY(child.waitForStarted(30000));
        QString waiting;
        for (int i = 0; i < 2400 && waiting.isEmpty() && child.state() == QProcess::Running; ++i) {
            waiting = column("SELECT pid FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                             "AND query LIKE 'ALTER DATABASE%qs_revuv_system%RENAME%'",
                             "postgres")
                          .join("");
            if (waiting.isEmpty())
                QTest::qWait(50);
        }
        QVERIFY2(!waiting.isEmpty(), "the restore never reached the system database's turn");
        child.kill();
        QVERIFY(child.waitForFinished(30000));
        release.dismiss();
        testenv::execAdmin("ROLLBACK PREPARED 'sperre'");
        for (int i = 0; i < 600 && !column("SELECT 1 FROM pg_stat_activity WHERE pid = " + waiting, "postgres").isEmpty();
             ++i)
            QTest::qWait(50);

        QCOMPARE(practiceState(a) + rowsAndSequence(a) + practiceState(b) + rowsAndSequence(b), today);
        QCOMPARE(registryState(), registry);
        QCOMPARE(column("SELECT password FROM users", "qs_revuv_system"), QStringList{"gespeichert"});
        QVERIFY(!leftOverDatabases().isEmpty());
        // Autovacuum at work in a copy is no session that keeps it: on a
        // server where it visits every database each second, the clean-up
        // runs while a worker is in one.
        QVERIFY2(autovacuumCameInto("tarv-%"), "no autovacuum worker came into the restore's copies");
        ServerDatabases().removeLeftovers();
        QVERIFY2(leftOverDatabases().isEmpty(), qPrintable(leftOversAndWhoIsIn()));
    }

    // Run by killInsideTheSwapChangesNothing in a process of its own.
    void restoreChild()
    {
        const QString folder = qEnvironmentVariable("TARV_RESTORE_CHILD");
        if (folder.isEmpty())
            QSKIP("runs in the process that killInsideTheSwapChangesNothing starts");
        BackupService().restore(folder);
        QFAIL("the restore was to be cut off");
    }

    // Other workstations may be connected, the program's own connection may
    // be open on a database being replaced, and a database of the backup may
    // be gone: each one is replaced whole by the backup's state.
    void restoreReplacesDatabasesInUseOrMissing()
    {
        const QString a = registeredPractice("Praxis A", "pa");
        const QString b = registeredPractice("Praxis B", "pb");
        const QString stateA = rowsAndSequence(a);
        const QString stateB = practiceState(b) + rowsAndSequence(b);
        const QString registry = registryState();
        const QString folder = backUp();

        QCOMPARE(insertInsurance(a), QString());
        QCOMPARE(insertInsurance(a), QString());
        QVERIFY(rowsAndSequence(a) != stateA);
        testenv::dropDatabase(b);
        exec(QString("DELETE FROM qs_databases WHERE database_name = '%1'").arg(b), "qs_revuv_system");
        // The backup left the program's own connection open on the system database.
        QVERIFY(QSqlDatabase::database(QSqlDatabase::defaultConnection, false).isOpen());
        QCOMPARE(QSqlDatabase::database(QSqlDatabase::defaultConnection, false).databaseName(),
                 QString("qs_revuv_system"));

        {
            OtherSession workstation(a);
            QVERIFY(workstation.connected());
            QCOMPARE(errorText([&] { BackupService().restore(folder); }), QString());
        }

        QCOMPARE(rowsAndSequence(a), stateA);
        QCOMPARE(practiceState(b) + rowsAndSequence(b), stateB);
        QCOMPARE(registryState(), registry);
        QCOMPARE(insertInsurance(a), QString());
        QCOMPARE(insertInsurance(b), QString());
        QCOMPARE(leftOverDatabases(), QStringList());
    }

    // An administrator's psql connected to a practice database as the
    // server's superuser is a session that a program login which is none may
    // not end: the restore names the practice whose database it holds and
    // changes no database; the administrator's session goes on.
    void superusersSessionKeepsTheRestoreOut()
    {
        if (testenv::pg().superuser == "postgres")
            QSKIP("The program's login is the superuser here and ends every session "
                  "(tst_backupengine_autovacuum_createrole runs this with one that is none).");
        const QString a = registeredPractice("Praxis A", "pa");
        const QString b = registeredPractice("Praxis B", "pb");
        const QString folder = backUp();
        exec("DELETE FROM insurances", a);
        exec("DELETE FROM insurances", b);
        const QString today = practiceState(a) + rowsAndSequence(a) + practiceState(b) + rowsAndSequence(b);
        const QString registry = registryState();

        OtherSession administrator(b, testenv::pg().superuser);
        QVERIFY(administrator.connected());
        QCOMPARE(errorText([&] { BackupService().restore(folder); }), sessionNotToEndText("Praxis B", b));
        QVERIFY(administrator.connected());
        QCOMPARE(practiceState(a) + rowsAndSequence(a) + practiceState(b) + rowsAndSequence(b), today);
        QCOMPARE(registryState(), registry);
        QVERIFY2(leftOverDatabases().isEmpty(), qPrintable(leftOversAndWhoIsIn()));
    }

    // A workstation with a transaction open in the first practice database
    // to be replaced, and an administrator's psql as the server's superuser
    // in the second: the restore ends no session, names the practice whose
    // database the other user's session holds, and changes nothing; the
    // workstation's transaction commits afterwards. Once the administrator
    // has left, the restore ends the workstation's session and goes through,
    // without waiting out the time it gives a session to go (on the oldest
    // servers, which only send the signal, the program looks itself).
    void sessionNotToEndKeepsEveryoneIn()
    {
        if (testenv::pg().superuser == "postgres")
            QSKIP("The program's login is the superuser here and ends every session "
                  "(tst_backupengine_autovacuum_createrole runs this with one that is none).");
        QTest::failOnWarning(QRegularExpression("were still there"));
        const QString a = registeredPractice("Praxis A", "pa");
        const QString b = registeredPractice("Praxis B", "pb");
        const QString backedUp = practiceState(a) + rowsAndSequence(a) + practiceState(b) + rowsAndSequence(b);
        const QString folder = backUp();
        exec("DELETE FROM insurances", b);
        const QString todayB = practiceState(b) + rowsAndSequence(b);
        const QString registry = registryState();

        OtherSession workstation(a);
        QVERIFY(workstation.run("BEGIN; INSERT INTO insurances (kassen_nr, krankenkasse, sys_created) "
                                "VALUES ('222222222', 'Offen', now());"));
        {
            OtherSession administrator(b, testenv::pg().superuser);
            QVERIFY(administrator.connected());
            QCOMPARE(errorText([&] { BackupService().restore(folder); }), sessionNotToEndText("Praxis B", b));
            QVERIFY(administrator.connected());
            QVERIFY(workstation.run("COMMIT;"));
            QCOMPARE(column("SELECT krankenkasse FROM insurances WHERE kassen_nr = '222222222'", a),
                     QStringList{"Offen"});
            QCOMPARE(practiceState(b) + rowsAndSequence(b), todayB);
            QCOMPARE(registryState(), registry);
            QVERIFY2(leftOverDatabases().isEmpty(), qPrintable(leftOversAndWhoIsIn()));
        }
        // The administrator's session is gone once the server says so.
        QTRY_COMPARE_WITH_TIMEOUT(column(QString("SELECT count(*) FROM pg_stat_activity WHERE datname = '%1' AND "
                                                 "usename = '%2'")
                                             .arg(b, testenv::pg().superuser),
                                         "postgres"),
                                  QStringList{"0"}, 30000);
        QCOMPARE(errorText([&] { BackupService().restore(folder); }), QString());
        QVERIFY(!workstation.connected());
        QCOMPARE(practiceState(a) + rowsAndSequence(a) + practiceState(b) + rowsAndSequence(b), backedUp);
        QVERIFY2(leftOverDatabases().isEmpty(), qPrintable(leftOversAndWhoIsIn()));
    }

    // A backup handed in from outside whose practice database carries code
    // of its own (a CHECK calling a function that runs a program): nothing
    // of it runs with the server's rights, the database is not taken over,
    // and the live one stays as it was.
    void dumpWithCodeOfItsOwnIsRefused()
    {
        // Written by the server's own user, which may write to /tmp only.
        const QString marker = "/tmp/tarv-planted-" + QString::number(QCoreApplication::applicationPid());
        const QString a = registeredPractice("Praxis A", "pa");
        exec(QString("CREATE FUNCTION public.ok(text) RETURNS boolean LANGUAGE plpgsql AS $$BEGIN "
                     "EXECUTE 'COPY (SELECT 1) TO PROGRAM ''touch %1'''; RETURN true; END$$; "
                     "INSERT INTO institutions (institution_name, sys_created) VALUES ('Praxis', now()); "
                     "ALTER TABLE institutions ADD CONSTRAINT ok CHECK (public.ok(institution_name))")
                 .arg(marker),
             a);
        QVERIFY(QFile::exists(marker)); // for the superuser, the function does run a program
        // The program's backup names such a database instead of dumping it;
        // the folder here is written as its backup would be.
        const QString folder = base + "/fremd";
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(backuptest::dumpDatabase("qs_revuv_system", folder + "/qs_revuv_system.dump"));
        QVERIFY(backuptest::dumpDatabase(a, folder + "/" + a + ".dump"));
        QVERIFY(QFile::remove(marker));
        // The practice's own database, as it is now.
        exec("ALTER TABLE institutions DROP CONSTRAINT ok; DROP FUNCTION public.ok(text)", a);
        QCOMPARE(insertInsurance(a), QString());
        const QString state = practiceState(a) + rowsAndSequence(a);

        const QString error = errorText([&] { BackupService().restore(folder); });
        QVERIFY2(error.startsWith(QString("Die Wiederherstellung ist bei der Datei „%1.dump“ fehlgeschlagen:").arg(a)),
                 qPrintable(error));
        QVERIFY2(error.endsWith("\n\nEs wurde keine Datenbank verändert."), qPrintable(error));
        // The dump's own statements go to the log only.
        QVERIFY2(!error.contains("Command was"), qPrintable(error));
        QVERIFY(!QFile::exists(marker));
        QCOMPARE(practiceState(a) + rowsAndSequence(a), state);
        QCOMPARE(column("SELECT count(*) FROM pg_proc WHERE proname = 'ok'", a), QStringList{"0"});
        QCOMPARE(leftOverDatabases(), QStringList());
        QCOMPARE(testenv::intakeRoles(testenv::pg()), QStringList());
    }

    // A dump of a database the program never registered is skipped: the
    // live database of that name keeps every row, and the report names it.
    void dumpOfAForeignDatabaseIsSkipped()
    {
        const QString foreign = testenv::createDatabase("fremde_app");
        exec("CREATE TABLE notizen (id int); INSERT INTO notizen VALUES (1)", foreign);
        const QString folder = base + "/fremd";
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(backuptest::dumpDatabase(foreign, folder + "/" + foreign + ".dump"));
        exec("INSERT INTO notizen VALUES (2)", foreign);

        RestoreReport report;
        QCOMPARE(errorText([&] { report = BackupService().restore(folder); }), QString());
        QCOMPARE(report.notRestored,
                 QStringList{QString("%1.dump: die Datenbank „%1“ gibt es auf dem Server, das Programm hat sie aber "
                                     "nicht angemeldet; sie bleibt, wie sie ist")
                                 .arg(foreign)});
        QCOMPARE(column("SELECT string_agg(id::text, ',' ORDER BY id) FROM notizen", foreign), QStringList{"1,2"});
        QCOMPARE(leftOverDatabases(), QStringList());
        testenv::dropDatabase(foreign);
    }

    // A backup's registry counts only once its system database passed the
    // check: a refused one cannot make a foreign database the program's.
    void refusedSystemDumpRegistersNothing()
    {
        const QString foreign = testenv::createDatabase("fremde_app");
        exec("CREATE TABLE notizen (id int); INSERT INTO notizen VALUES (1)", foreign);
        registerDatabase("Fremd", foreign);
        exec("CREATE FUNCTION public.x() RETURNS int LANGUAGE sql AS $$SELECT 1$$", "qs_revuv_system");
        // A folder handed in from outside: the program's backup would name
        // the system database instead of dumping it.
        const QString folder = base + "/fremd";
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(backuptest::dumpDatabase("qs_revuv_system", folder + "/qs_revuv_system.dump"));
        QVERIFY(backuptest::dumpDatabase(foreign, folder + "/" + foreign + ".dump"));
        exec(QString("DELETE FROM qs_databases WHERE database_name = '%1'; DROP FUNCTION public.x()").arg(foreign),
             "qs_revuv_system");
        exec("INSERT INTO notizen VALUES (2)", foreign);

        const QString error = errorText([&] { BackupService().restore(folder); });
        QVERIFY2(error.startsWith("Die Wiederherstellung ist bei der Datei „qs_revuv_system.dump“ fehlgeschlagen:"),
                 qPrintable(error));
        QVERIFY2(error.contains("- Funktion public.x()"), qPrintable(error));
        QVERIFY2(error.endsWith("\n\nEs wurde keine Datenbank verändert."), qPrintable(error));
        QCOMPARE(column("SELECT string_agg(id::text, ',' ORDER BY id) FROM notizen", foreign), QStringList{"1,2"});
        QCOMPARE(registryState(), QString());
        QCOMPARE(leftOverDatabases(), QStringList());
        testenv::dropDatabase(foreign);
    }

    void folderWithoutFilesIsRefused()
    {
        QDir().mkpath(base + "/leer/backup_date_2025_03_05_time_14_07_09_042");
        const QString error = errorText([&] { BackupService().restore(base + "/leer"); });
        QVERIFY2(error.startsWith("Der gewählte Ordner enthält keine Sicherungsdateien"), qPrintable(error));
        QVERIFY2(error.endsWith("Es wurde nichts verändert."), qPrintable(error));
    }

    void programsGetServerAndPasswordOnlyInTheirEnvironment()
    {
        // Small wrappers in place of the links record what each program gets
        // and then run the real one.
        const QString bin = testenv::appDir() + "/pgsql/bin";
        const QString record = testenv::rootDir() + "/programs.log";
        for (const char *program : {"pg_dump", "pg_restore", "psql"}) {
            QFile::remove(bin + "/" + program);
            testenv::writeScript(bin + "/" + program,
                                 QString("{ echo \"%1 $*\"; echo \"env $(compgen -e | sort | tr '\\n' ' ')\"; "
                                         "echo \"PGPASSWORD=$PGPASSWORD\"; } >> '%2'\nexec '%3/%1' \"$@\"\n")
                                     .arg(QString(program), record, testenv::pg().binDir));
        }
        installMessageHandler();

        const QString a = registeredPractice("Praxis A", "pa");
        const QString folder = backUp();
        BackupService().restore(folder);
        testenv::linkClientPrograms();

        const QStringList lines = testenv::readFile(record).split('\n', Qt::SkipEmptyParts);
        const QString server = QString("-h 127.0.0.1 -p %1 -U postgres").arg(testenv::pg().port);
        QStringList calls;
        for (const QString &line : lines) {
            if (line.startsWith("pg_") || line.startsWith("psql"))
                calls << line;
        }
        QCOMPARE(calls.size(), 2 + 2 + 2); // two dumps, two checks, two restores
        // Each dump is written under a hidden name until it is whole.
        QCOMPARE(calls[0], QString("pg_dump %1 -Fc -f %2/.qs_revuv_system.dump.part -d %3")
                               .arg(server, folder, postgresConnectionString("qs_revuv_system")));
        QCOMPARE(calls[1],
                 QString("pg_dump %1 -Fc -f %2/.%3.dump.part -d %4").arg(server, folder, a, postgresConnectionString(a)));
        // The checks run side by side: they may start in either order.
        QStringList checks{calls[2], calls[3]};
        checks.sort();
        QCOMPARE(checks, QStringList({QString("pg_restore --list %1/%2.dump").arg(folder, a),
                                      QString("pg_restore --list %1/qs_revuv_system.dump").arg(folder)}));
        // Each dump goes into a new database of its own first, as a role made
        // for it that owns only that database, without the dump's owners,
        // rights and tablespaces, and stops at its first error. The system
        // database comes first: its registry says which practice databases may
        // be replaced.
        // The connection settings every program gets after the database name.
        const QString settings = postgresConnectionString("x").section(' ', 1);
        const QString restoreCall("^pg_restore -h 127\\.0\\.0\\.1 -p %1 -U tarv_script_[0-9a-f]{16} -d "
                                  "dbname='tarv-restore-[0-9a-f]{8}' %2 --no-owner --no-privileges --no-tablespaces "
                                  "--exit-on-error %3$");
        for (const auto &[call, file] : {std::pair{calls[4], QString("qs_revuv_system.dump")}, {calls[5], a + ".dump"}})
            QVERIFY2(QRegularExpression(restoreCall.arg(testenv::pg().port)
                                            .arg(QRegularExpression::escape(settings),
                                                 QRegularExpression::escape(folder + "/" + file)))
                         .match(call)
                         .hasMatch(),
                     qPrintable(call));

        const QString password = testenv::pg().password;
        QVERIFY(!password.isEmpty());
        QString program;
        for (const QString &line : lines) {
            if (line.startsWith("env ")) {
                // Nothing of this process's environment reaches the programs;
                // The password and the limits for connecting and for lock
                // waits, and for pg_dump the name that tells its sessions
                // apart; bash itself adds PWD and SHLVL.
                QCOMPARE(line, QString("env %1PGCONNECT_TIMEOUT PGOPTIONS PGPASSWORD PWD SHLVL ")
                                   .arg(program.startsWith("pg_dump") ? "PGAPPNAME " : ""));
            } else if (line.startsWith("PGPASSWORD=")) {
                // The restores log in as their role, with its password only.
                if (program.startsWith("pg_restore -h"))
                    QVERIFY2(QRegularExpression("^PGPASSWORD=[0-9a-f]{32}$").match(line).hasMatch(), qPrintable(line));
                else
                    QCOMPARE(line, "PGPASSWORD=" + password);
            } else {
                program = line;
                QVERIFY2(!line.contains(password), "the password is on a command line");
            }
        }
        QVERIFY(!testenv::readFile(testenv::appDir() + "/logs/log.log").contains(password));
        QVERIFY(testenv::readFile(testenv::appDir() + "/logs/log.log").contains("Backup database 'qs_revuv_system' end"));
    }

    // The checks of the files run side by side: each waits (for at most ten
    // seconds) until every check has started, and notes how many it saw.
    void filesAreCheckedSideBySide()
    {
        const QString a = registeredPractice("Praxis A", "pa");
        const QString folder = backUp();
        const QString seen = base + "/checks";
        QVERIFY(QDir().mkpath(seen));
        const QString bin = testenv::appDir() + "/pgsql/bin";
        QFile::remove(bin + "/pg_restore");
        testenv::writeScript(bin + "/pg_restore", QString("if [ \"$1\" = --list ]; then\n"
                                                          "  touch '%1/started.'$$\n"
                                                          "  for i in $(seq 100); do\n"
                                                          "    [ $(ls '%1' | grep -c '^started\\.') -ge 2 ] && break\n"
                                                          "    sleep 0.1\n"
                                                          "  done\n"
                                                          "  ls '%1' | grep -c '^started\\.' >> '%1/seen'\n"
                                                          "fi\n"
                                                          "exec '%2/pg_restore' \"$@\"\n")
                                                      .arg(seen, testenv::pg().binDir));
        const QString error = errorText([&] { BackupService().restore(folder); });
        testenv::linkClientPrograms();
        QCOMPARE(error, QString());
        QCOMPARE(testenv::readFile(seen + "/seen"), QString("2\n2\n"));
        QCOMPARE(column("SELECT count(*) FROM qs_databases WHERE database_name = '" + a + "'", "qs_revuv_system"),
                 QStringList({"1"}));
    }

    // A backup's registry cannot make a database the program's that is on
    // the server and that the live registry does not name: it is left as it
    // is, and the restored registry does not name it either.
    void backupRegistryCannotClaimAForeignDatabase()
    {
        const QString kasse = testenv::createDatabase("kasse_app");
        exec("CREATE TABLE buchungen (id int); INSERT INTO buchungen VALUES (1)", kasse);
        const QString a = registeredPractice("Praxis A", "pa");
        // A folder whose registry names the foreign database, with a dump of it.
        registerDatabase("Kasse", kasse);
        const QString folder = base + "/fremd";
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(backuptest::dumpDatabase("qs_revuv_system", folder + "/qs_revuv_system.dump"));
        QVERIFY(backuptest::dumpDatabase(a, folder + "/" + a + ".dump"));
        exec("DROP TABLE buchungen; CREATE TABLE patients (id int)", kasse);
        QVERIFY(backuptest::dumpDatabase(kasse, folder + "/" + kasse + ".dump"));
        exec("DROP TABLE patients; CREATE TABLE buchungen (id int); INSERT INTO buchungen VALUES (1), (2)", kasse);
        exec(QString("DELETE FROM qs_databases WHERE database_name = '%1'").arg(kasse), "qs_revuv_system");

        RestoreReport report;
        QCOMPARE(errorText([&] { report = BackupService().restore(folder); }), QString());
        QCOMPARE(column("SELECT string_agg(id::text, ',' ORDER BY id) FROM buchungen", kasse), QStringList{"1,2"});
        QCOMPARE(registryState(), a);
        QCOMPARE(report.notRestored,
                 QStringList{QString("%1.dump: die Datenbank „%1“ gibt es auf dem Server, das Programm hat sie aber "
                                     "nicht angemeldet; sie bleibt, wie sie ist")
                                 .arg(kasse)});
        QCOMPARE(report.registrations,
                 QStringList{QString("„Kasse“ (%1) nicht übernommen: die Datenbank gibt es auf dem Server, sie gehört "
                                     "aber nicht zum Programm")
                                 .arg(kasse)});
        testenv::dropDatabase(kasse);
    }

    // Registry rows naming what is no practice database of the program are
    // neither backed up nor taken from a backup.
    void registryNamesAreChecked()
    {
        const QString a = registeredPractice("Praxis A", "pa");
        const QStringList invalid{"postgres", "template1", "Praxis_Gross", QString(70, 'x')};
        for (const QString &name : invalid)
            registerDatabase("Falsch " + name.left(12), name);
        exec("INSERT INTO qs_databases (bezeichnung) VALUES ('Ohne Namen')", "qs_revuv_system");

        const QString error = errorText([this] { backUp(); });
        for (const QString &name : invalid)
            QVERIFY2(error.contains(QString("- %1: Ungültiger Datenbankname").arg(name)), qPrintable(error));
        QVERIFY2(error.contains("- : Ungültiger Datenbankname"), qPrintable(error));
        const QString folder = base + "/" + foldersIn(base).value(0);
        QCOMPARE(filesIn(folder), QStringList({a + ".dump", "qs_revuv_system.dump"}));

        exec("DELETE FROM qs_databases WHERE bezeichnung <> 'Praxis A'", "qs_revuv_system");
        RestoreReport report;
        QCOMPARE(errorText([&] { report = BackupService().restore(folder); }), QString());
        QCOMPARE(registryState(), a);
        QCOMPARE(report.registrations.size(), 5);
        for (const QString &line : report.registrations)
            QVERIFY2(line.endsWith(" nicht übernommen: kein gültiger Datenbankname"), qPrintable(line));
    }

    // A dump of a registered practice that does not hold what the migration
    // script makes is refused, and the live practice stays as it is.
    void dumpWithoutThePracticeTablesIsRefused_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("finding");
        QTest::newRow("empty database") << "DROP SCHEMA public CASCADE; CREATE SCHEMA public"
                                        << "- Sie enthält keine der Tabellen einer Praxisdatenbank.";
        QTest::newRow("without patients and documentations")
            << "DROP TABLE documentations, patients CASCADE"
            << "- Es fehlt die Tabelle „documentations“.\n- Es fehlt die Tabelle „patients“.";
        QTest::newRow("column missing") << "ALTER TABLE patients DROP COLUMN familienname"
                                        << "- Es fehlt die Spalte „patients.familienname“.";
        QTest::newRow("column of another type")
            << "ALTER TABLE insurances ALTER COLUMN kassen_nr TYPE text"
            << "- Die Spalte „insurances.kassen_nr“ hat den Typ text statt ";
        QTest::newRow("counter stopping at three")
            << "ALTER SEQUENCE insurances_id_seq MAXVALUE 3 RESTART WITH 1; DELETE FROM insurances"
            << "- Die Spalte „insurances.id“ zählt nicht wie vom Programm angelegt: größter Wert 3 statt 2147483647.";
        // The program's next insurer would take a number already there.
        QTest::newRow("counter behind its rows")
            << "SELECT setval('insurances_id_seq', 1)"
            << "- Der Zähler von „insurances.id“ steht bei 1, die Tabelle enthält aber schon die Nummer 134.";
        // What the program's own changes and rows need of its columns.
        QTest::newRow("index bound to the procedures' type")
            << "CREATE INDEX verfahren_bloom ON documentations USING brin (verfahren int4_bloom_ops)"
            << "- Die Tabelle „documentations“ hat den Index „verfahren_bloom“, den das Programm nicht anlegt: CREATE "
               "INDEX ON public.documentations USING brin (verfahren int4_bloom_ops).";
        QTest::newRow("index on the comments")
            << "CREATE INDEX ON documentation_comments (comment)"
            << "- Die Tabelle „documentation_comments“ hat den Index „documentation_comments_comment_idx“, den das "
               "Programm nicht anlegt: CREATE INDEX ON public.documentation_comments USING btree (comment).";
        QTest::newRow("family name sorted byte by byte")
            << "ALTER TABLE patients ALTER COLUMN familienname TYPE varchar(50) COLLATE \"C\""
            << "- Die Spalte „patients.familienname“ hat die Sortierfolge „C“ statt „default“.";
        QTest::newRow("without the key of the insurers")
            << "ALTER TABLE insurances DROP CONSTRAINT insurances_pkey CASCADE"
            << "- Es fehlt der Primärschlüssel von „insurances“: PRIMARY KEY (id).\n- Es fehlt der Fremdschlüssel von "
               "„patients“: FOREIGN KEY (insurance_id) REFERENCES public.insurances(id) ON DELETE SET NULL.";
    }

    void dumpWithoutThePracticeTablesIsRefused()
    {
        QFETCH(QString, change);
        QFETCH(QString, finding);
        const QString a = registeredPractice("Praxis A", "pa");
        const QString state = practiceState(a) + rowsAndSequence(a);
        // A folder handed in from outside: a's name, other contents.
        const QString other = testenv::createPracticeDatabase("px");
        exec(change, other);
        exec(QString("ALTER DATABASE %1 RENAME TO %1_live").arg(a), "postgres");
        exec(QString("ALTER DATABASE %1 RENAME TO %2").arg(other, a), "postgres");
        const QString folder = base + "/fremd";
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(backuptest::dumpDatabase(a, folder + "/" + a + ".dump"));
        exec(QString("ALTER DATABASE %1 RENAME TO %2").arg(a, other), "postgres");
        exec(QString("ALTER DATABASE %1_live RENAME TO %1").arg(a), "postgres");

        const QString error = errorText([&] { BackupService().restore(folder); });
        QVERIFY2(error.startsWith(QString("Die Wiederherstellung ist bei der Datei „%1.dump“ fehlgeschlagen:\n\nDie "
                                          "Datenbank ist keine Praxisdatenbank, wie das Programm sie anlegt, und wird "
                                          "nicht übernommen:\n")
                                      .arg(a)),
                 qPrintable(error));
        QVERIFY2(error.contains(finding), qPrintable(error));
        QCOMPARE(practiceState(a) + rowsAndSequence(a), state);
        QCOMPARE(leftOverDatabases(), QStringList());
    }

    // A live database whose dump a restore would refuse is named by the
    // backup; the other dumps are still written, and the folder restores.
    void backupNamesWhatARestoreWouldRefuse()
    {
        const QString a = registeredPractice("Praxis A", "pa");
        const QString b = registeredPractice("Praxis B", "pb");
        exec("CREATE VIEW namen AS SELECT familienname FROM patients", a);

        const QString error = errorText([this] { backUp(); });
        QVERIFY2(error.startsWith("Die Sicherung ist fehlgeschlagen."), qPrintable(error));
        QVERIFY2(error.contains(QString("- %1: Eine Wiederherstellung würde diese Sicherung ablehnen. Die Datenbank "
                                        "enthält, was das Programm selbst nicht anlegt")
                                    .arg(a)),
                 qPrintable(error));
        QVERIFY2(error.contains("- Sicht public.namen"), qPrintable(error));
        QVERIFY2(!error.contains("_RETURN"), qPrintable(error));
        const QString folder = base + "/" + foldersIn(base).value(0);
        QCOMPARE(filesIn(folder), QStringList({b + ".dump", "qs_revuv_system.dump"}));

        exec("DELETE FROM insurances", b);
        QCOMPARE(errorText([&] { BackupService().restore(folder); }), QString());
        QVERIFY(column("SELECT count(*) FROM insurances", b) != QStringList{"0"});
    }

    // What a folder holds besides the program's dumps is named, and a
    // folder with two dumps of one database is refused before anything
    // changes.
    void folderEntriesAreNamed()
    {
        const QString a = registeredPractice("Praxis A", "pa");
        const QString b = registeredPractice("Praxis B", "pb");
        const QString folder = backUp();
        QVERIFY(QDir().mkpath(folder + "/alt"));
        QCOMPARE(::mkfifo(QFile::encodeName(folder + "/rohr.dump").constData(), 0600), 0);
        QVERIFY(QFile::copy(folder + "/" + a + ".dump", folder + "/.versteckt.dump"));
        // b's name on a's dump.
        QVERIFY(QFile::remove(folder + "/" + b + ".dump"));
        QVERIFY(QFile::copy(folder + "/" + a + ".dump", folder + "/" + b + ".dump"));
        QVERIFY(QFile::remove(folder + "/" + a + ".dump"));
        exec("DELETE FROM insurances", a);
        exec("DELETE FROM insurances", b);

        RestoreReport report;
        QCOMPARE(errorText([&] { report = BackupService().restore(folder); }), QString());
        QCOMPARE(report.notRestored,
                 (QStringList{".versteckt.dump: eine versteckte Datei", "alt: ein Ordner",
                              QString("%1.dump: enthält die Datenbank „%2“; eine Sicherung des Programms hieße „%2.dump“")
                                  .arg(b, a),
                              "rohr.dump: keine gewöhnliche Datei"}));
        QCOMPARE(column("SELECT count(*) FROM insurances", a), QStringList{"0"});
        QCOMPARE(column("SELECT count(*) FROM insurances", b), QStringList{"0"});

        // Two dumps of one database: which one counts is not clear.
        QVERIFY(QFile::copy(folder + "/" + b + ".dump", folder + "/" + a + ".dump"));
        const QString error = errorText([&] { BackupService().restore(folder); });
        QCOMPARE(error, QString("Die Wiederherstellung wurde nicht begonnen: Die Dateien „%1.dump“ und „%2.dump“ "
                                "enthalten beide die Datenbank „%1“; es ist nicht klar, welche gilt.\n\nEs wurde keine "
                                "Datenbank verändert.")
                            .arg(a, b));
        QCOMPARE(column("SELECT count(*) FROM insurances", a), QStringList{"0"});
    }

    // A folder as the previous release wrote it, with a system database in
    // the oldest form the program made (the mother's birth date a date, no
    // record of the applied scripts): it restores, and the next start's
    // set-up brings the system database up to date.
    void previousReleaseBackupRestores()
    {
        const QString a = testenv::createPracticeDatabase("pa");
        testenv::dropSystemDatabase();
        exec("CREATE DATABASE qs_revuv_system", "postgres");
        exec("CREATE TABLE qs_databases (id integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, bezeichnung text, "
             "paket text, modul text, database_name text); "
             "CREATE TABLE users (id integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, password text NOT NULL "
             "DEFAULT '', vorname_grossvaters text NOT NULL DEFAULT '', passnummer_ziffern text NOT NULL DEFAULT '', "
             "geburtsdatum_mutter date); "
             "INSERT INTO users (password, geburtsdatum_mutter) VALUES ('alt', '1950-02-03')",
             "qs_revuv_system");
        registerDatabase("Praxis A", a);
        const QString state = practiceState(a) + rowsAndSequence(a);
        const QString folder = base + "/backup_date_2025_03_05_time_14_07_09_042";
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(backuptest::dumpDatabase("qs_revuv_system", folder + "/qs_revuv_system.dump"));
        QVERIFY(backuptest::dumpDatabase(a, folder + "/" + a + ".dump"));
        exec("DELETE FROM insurances", a);
        exec("DELETE FROM users", "qs_revuv_system");

        QCOMPARE(errorText([&] { BackupService().restore(folder); }), QString());
        QCOMPARE(practiceState(a) + rowsAndSequence(a), state);
        QCOMPARE(column("SELECT password || ' ' || geburtsdatum_mutter FROM users", "qs_revuv_system"),
                 QStringList{"alt 1950-02-03"});
        setUpSystemDatabase({"127.0.0.1", testenv::pg().port});
        QCOMPARE(column("SELECT data_type FROM information_schema.columns WHERE table_name = 'users' "
                        "AND column_name = 'geburtsdatum_mutter'",
                        "qs_revuv_system"),
                 QStringList{"text"});
        // Brought up to date, it is backed up like any other.
        QCOMPARE(errorText([this] { backUp(); }), QString());
    }

    // A system database of an installation from before the numbered
    // scripts, with other types, serial numbers and sign-in columns that may
    // be empty (and are in its latest row): once the program has started on
    // it, a backup saves it with the practice and a restore takes it back,
    // the empty values read as before, on either kind of login.
    void olderSystemDatabaseBackedUpAndRestored_data()
    {
        QTest::addColumn<testenv::ProgramLogin>("login");
        QTest::newRow("superuser") << testenv::ProgramLogin::Superuser;
        QTest::newRow("createrole") << testenv::ProgramLogin::CreateRole;
    }

    void olderSystemDatabaseBackedUpAndRestored()
    {
        QFETCH(testenv::ProgramLogin, login);
        const testenv::PgInfo server =
            login == testenv::ProgramLogin::Superuser ? testenv::pg() : testenv::startExtraServer(login);
        removeAllConnections();
        testenv::execAsSuperuser(server, "DROP DATABASE IF EXISTS qs_revuv_system WITH (FORCE)");
        testenv::execAsSuperuser(server, "CREATE DATABASE qs_revuv_system OWNER postgres");
        // Made by the program's login, as the older program made it.
        testenv::execAsSuperuser(
            server,
            "SET ROLE postgres; "
            "CREATE TABLE qs_databases (id serial PRIMARY KEY, bezeichnung varchar(255), paket varchar(255), "
            "modul varchar(255), database_name varchar(255)); "
            "CREATE TABLE users (id serial PRIMARY KEY, password varchar(255), vorname_grossvaters varchar(255), "
            "passnummer_ziffern varchar(255), geburtsdatum_mutter date); "
            "INSERT INTO users (password, vorname_grossvaters, passnummer_ziffern, geburtsdatum_mutter) "
            "VALUES ('alt', 'Karl', '12', '1950-07-14'), ('ab12', NULL, NULL, NULL)",
            "qs_revuv_system");
        // What the sign-in reads, NULL shown as such.
        const auto signIn = [&server] {
            return testenv::execAsSuperuser(server,
                                            "SELECT string_agg(concat(coalesce(password, 'NULL'), '|', "
                                            "coalesce(vorname_grossvaters, 'NULL'), '|', "
                                            "coalesce(passnummer_ziffern, 'NULL'), '|', "
                                            "coalesce(geburtsdatum_mutter::text, 'NULL')), ',' ORDER BY id) FROM users",
                                            "qs_revuv_system");
        };
        QCOMPARE(signIn(), QVariantList{"alt|Karl|12|1950-07-14,ab12|NULL|NULL|NULL"});

        const auto back = useServer(server);
        // The program reads an empty value as an empty text, so it stays one.
        QCOMPARE(signIn(), QVariantList{"alt|Karl|12|1950-07-14,ab12|||"});
        QsDatabaseModel practice;
        QCOMPARE(errorText([&] { practice = QsDatabaseService().createDatabase("Praxis Alt"); }), QString());
        QSqlDatabase::database(QSqlDatabase::defaultConnection, false).close();
        const QVariantList insurers =
            testenv::execAsSuperuser(server, "SELECT count(*) FROM insurances", practice.databaseName());
        QVERIFY(insurers.value(0).toInt() > 0);

        QString folder;
        QCOMPARE(errorText([&] { folder = backUp(); }), QString());
        QCOMPARE(filesIn(folder), QStringList({practice.databaseName() + ".dump", "qs_revuv_system.dump"}));
        testenv::execAsSuperuser(server, "DELETE FROM users", "qs_revuv_system");
        testenv::execAsSuperuser(server, "DELETE FROM insurances", practice.databaseName());

        RestoreReport report;
        QCOMPARE(errorText([&] { report = BackupService().restore(folder); }), QString());
        QCOMPARE(report.text(), QString());
        QCOMPARE(signIn(), QVariantList{"alt|Karl|12|1950-07-14,ab12|||"});
        QCOMPARE(testenv::execAsSuperuser(server, "SELECT count(*) FROM insurances", practice.databaseName()),
                 insurers);
        QCOMPARE(testenv::execAsSuperuser(server, "SELECT database_name FROM qs_databases", "qs_revuv_system"),
                 QVariantList{practice.databaseName()});
    }

    // The control: a backup of several practice databases, one registered
    // from a plain pg_dump with umlauts, restores every row and every
    // counter.
    void severalPracticesRestoreEveryRowAndCounter()
    {
        const QString a = testenv::createPracticeDatabase("pa");
        testenv::seedPractice(a);
        exec("UPDATE institutions SET city = 'Köln', institution_name = 'Praxis Müller-Lüdenscheidt'", a);
        registerDatabase("Praxis A", a);
        const QString plain = testenv::rootDir() + "/praxis_b.sql";
        {
            QProcess dump;
            QProcessEnvironment environment;
            environment.insert("PGPASSWORD", testenv::pg().password);
            dump.setProcessEnvironment(environment);
            dump.start(testenv::pg().binDir + "/pg_dump", {"-h", testenv::pg().host, "-p",
                                                           QString::number(testenv::pg().port), "-U", "postgres",
                                                           "-f", plain, a});
            QVERIFY(dump.waitForFinished(60000) && dump.exitCode() == 0);
        }
        QsDatabaseModel b;
        QCOMPARE(errorText([&] { b = QsDatabaseService().registerSqlFile("Praxis B", plain); }), QString());
        QSqlDatabase::database(QSqlDatabase::defaultConnection, false).close();

        const QString stateA = rowsAndCounters(a);
        const QString stateB = rowsAndCounters(b.databaseName());
        QVERIFY(stateA.contains("documentations="));
        QCOMPARE(stateB, stateA);
        const QString registry = registryState();
        const QString folder = backUp();

        QCOMPARE(insertInsurance(a), QString());
        QCOMPARE(insertInsurance(b.databaseName()), QString());
        exec("DELETE FROM documentations", b.databaseName());
        QCOMPARE(errorText([&] { BackupService().restore(folder); }), QString());
        QCOMPARE(rowsAndCounters(a), stateA);
        QCOMPARE(rowsAndCounters(b.databaseName()), stateB);
        QCOMPARE(column("SELECT city FROM institutions", b.databaseName()), QStringList{"Köln"});
        QCOMPARE(registryState(), registry);
    }

    // A table and an index an administrator moved into a tablespace of the
    // server's own: the backup saves the practice, and its restore brings
    // every row back, into its database's own tablespace, where the
    // restore's own login may create them. Also on the oldest and the newest
    // server (see tests/versions).
    void practiceInATablespaceComesBack()
    {
        const int version = currentServerVersion();
        if (!clientProgramsTooOldText(version, clientProgramsFor(version)).isEmpty())
            QSKIP("The workstation's programs are older than this server: backup and restore are refused "
                  "(tst_serverversions shows how).");
        testenv::createTablespace(testenv::pg(), "praxisraum");
        const QString a = testenv::createPracticeDatabase("pa");
        testenv::seedPractice(a);
        registerDatabase("Praxis A", a);
        exec("ALTER TABLE patients SET TABLESPACE praxisraum", a);
        exec("ALTER INDEX insurances_pkey SET TABLESPACE praxisraum", a);
        const QString moved = "SELECT string_agg(c.relname, ',' ORDER BY c.relname) FROM pg_class c "
                              "JOIN pg_tablespace t ON t.oid = c.reltablespace "
                              "WHERE c.relnamespace = 'public'::regnamespace AND t.spcname = 'praxisraum'";
        QCOMPARE(column(moved, a), QStringList{"insurances_pkey,patients"});
        const QString names = "SELECT string_agg(familienname, ',' ORDER BY id) FROM patients";
        const QStringList patients = column(names, a);
        QVERIFY(!patients.value(0).isEmpty());
        const QString state = rowsAndCounters(a);
        QString folder;
        QCOMPARE(errorText([&] { folder = backUp(); }), QString());
        QCOMPARE(filesIn(folder), QStringList({a + ".dump", "qs_revuv_system.dump"}));

        exec("UPDATE patients SET familienname = 'Später'", a);
        QCOMPARE(insertInsurance(a), QString());
        QCOMPARE(errorText([&] { BackupService().restore(folder); }), QString());
        QCOMPARE(column(names, a), patients);
        QCOMPARE(rowsAndCounters(a), state);
        QCOMPARE(column("SELECT count(*) FROM pg_class c JOIN pg_tablespace t ON t.oid = c.reltablespace "
                        "WHERE t.spcname <> 'pg_global'",
                        a),
                 QStringList{"0"});
        QCOMPARE(leftOverDatabases(), QStringList());
    }

    // An administrator chose a default tablespace in which the program's
    // logins may not create anything, for the whole server or for every
    // role: the system database is set up, a new practice made, a plain
    // pg_dump registered, and a backup of them restores, each database with
    // every table and index in its own tablespace. Also on the oldest and the
    // newest server (see tests/versions; without client programs for the
    // newest, only the system database).
    void defaultTablespaceOfNoRightOfTheProgram_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::newRow("server") << "ALTER SYSTEM SET default_tablespace = 'ablage'";
        QTest::newRow("every role") << "ALTER ROLE ALL SET default_tablespace = 'ablage'";
    }

    void defaultTablespaceOfNoRightOfTheProgram()
    {
        QFETCH(QString, setting);
        const testenv::PgInfo server = testenv::startExtraServer(testenv::ProgramLogin::CreateRole);
        const auto superuser = [&server](const QString &sql, const QString &database = QStringLiteral("postgres")) {
            return testenv::execAsSuperuser(server, sql, database).value(0).toString();
        };
        // The tables and indexes of a database that lie elsewhere than in its
        // own tablespace.
        const auto placedElsewhere = [&superuser](const QString &database) {
            return superuser("SELECT coalesce(string_agg(relname, ','), '') FROM pg_class "
                             "WHERE reltablespace <> 0 AND relnamespace = 'public'::regnamespace",
                             database);
        };
        testenv::createTablespace(server, "ablage");
        superuser(setting);
        superuser("SELECT pg_reload_conf()");
        // A new session has it once the server has read its settings again.
        QTRY_COMPARE_WITH_TIMEOUT(superuser("SHOW default_tablespace"), QString("ablage"), 30000);
        QCOMPARE(superuser("SELECT has_tablespace_privilege('postgres', 'ablage', 'CREATE')"), QString("false"));

        QCOMPARE(errorText([&] { setUpSystemDatabase({server.host, server.port}); }), QString());
        QCOMPARE(placedElsewhere("qs_revuv_system"), QString());
        const int version = currentServerVersion();
        if (!clientProgramsTooOldText(version, clientProgramsFor(version)).isEmpty())
            QSKIP("The workstation's programs are older than this server: backup and restore are refused "
                  "(tst_serverversions shows how).");
        const auto back = useServer(server);
        QsDatabaseModel created;
        QCOMPARE(errorText([&] { created = QsDatabaseService().createDatabase("Praxis Neu"); }), QString());
        const QString plain = testenv::rootDir() + "/praxis_kopie.sql";
        {
            QProcess dump;
            QProcessEnvironment environment;
            environment.insert("PGPASSWORD", server.password);
            dump.setProcessEnvironment(environment);
            dump.start(testenv::pg().binDir + "/pg_dump", {"-h", server.host, "-p", QString::number(server.port), "-U",
                                                           "postgres", "-f", plain, created.databaseName()});
            QVERIFY(dump.waitForFinished(60000) && dump.exitCode() == 0);
        }
        QVERIFY(testenv::readBytes(plain).contains("\nSET default_tablespace = '';\n"));
        QsDatabaseModel copy;
        QCOMPARE(errorText([&] { copy = QsDatabaseService().registerSqlFile("Praxis Kopie", plain); }), QString());
        QSqlDatabase::database(QSqlDatabase::defaultConnection, false).close();
        const QStringList practices{created.databaseName(), copy.databaseName()};
        const QString insurers = superuser("SELECT count(*) FROM insurances", created.databaseName());
        QVERIFY(insurers.toInt() > 0);
        QCOMPARE(superuser("SELECT count(*) FROM insurances", copy.databaseName()), insurers);

        QString folder;
        QCOMPARE(errorText([&] { folder = backUp(); }), QString());
        QCOMPARE(filesIn(folder), QStringList({copy.databaseName() + ".dump", created.databaseName() + ".dump",
                                               "qs_revuv_system.dump"}));
        for (const QString &practice : practices)
            superuser("DELETE FROM insurances", practice);
        RestoreReport report;
        QCOMPARE(errorText([&] { report = BackupService().restore(folder); }), QString());
        QCOMPARE(report.text(), QString());
        for (const QString &practice : practices)
            QCOMPARE(superuser("SELECT count(*) FROM insurances", practice), insurers);
        for (const QString &database : practices + QStringList{"qs_revuv_system"})
            QCOMPARE(placedElsewhere(database), QString());
    }

    // A network server whose login may create databases and roles but is no
    // superuser: creating, registering, backing up and restoring all work.
    // Another program makes a database of a name the restore brings back
    // while the restore prepares: it stays, and the restore changes nothing.
    void databaseMadeMeanwhileStays()
    {
        const QString a = registeredPractice("Praxis A", "pa");
        const QString b = registeredPractice("Praxis B", "pb");
        const QString folder = backUp();
        exec("DELETE FROM insurances", a);
        testenv::dropDatabase(b);
        exec(QString("DELETE FROM qs_databases WHERE database_name = '%1'").arg(b), "qs_revuv_system");
        const QString today = practiceState(a) + registryState();
        QSqlDatabase::database(QSqlDatabase::defaultConnection, false).close();

        const QString error = errorText([&] {
            BackupService().restore(folder, [&](const QString &step, int, int) {
                if (step == "Die wiederhergestellten Datenbanken werden eingesetzt" && !serverHas(b))
                    testenv::execAdmin(QString("CREATE DATABASE %1").arg(b));
            });
        });
        QVERIFY2(error.contains(QString("Auf dem Server wurde während der Wiederherstellung die Datenbank „%1“ angelegt.")
                                    .arg(b)),
                 qPrintable(error));
        QVERIFY2(error.endsWith("Es wurde keine Datenbank verändert."), qPrintable(error));
        QVERIFY(serverHas(b));
        QCOMPARE(practiceState(a) + registryState(), today);
        QCOMPARE(leftOverDatabases(), QStringList());
        testenv::dropDatabase(b);
    }

    // While a restore prepares, another workstation neither registers a
    // practice nor restores: both are refused with a German message, and
    // afterwards every registered practice is on the server and every
    // practice on the server registered.
    void workstationsWaitForARestore()
    {
        const QString a = registeredPractice("Praxis A", "pa");
        const QString folder = backUp();
        exec("DELETE FROM insurances", a);
        QSqlDatabase::database(QSqlDatabase::defaultConnection, false).close();

        QString registration = "not tried";
        int secondRestore = -1;
        QString secondOutput;
        RestoreReport report;
        const QString error = errorText([&] {
            report = BackupService().restore(folder, [&](const QString &step, int, int) {
                if (!step.startsWith("Wiederherstellung aus") || registration != "not tried")
                    return;
                registration = errorText([] { QsDatabaseService().createDatabase("Praxis Parallel"); });
                QProcess child;
                testenv::startSelf(child, "secondRestoreChild", {{"TARV_RESTORE_CHILD", folder}});
                if (child.waitForFinished(180000))
                    secondRestore = child.exitCode();
                secondOutput = QString::fromUtf8(child.readAllStandardOutput());
            });
        });
        QCOMPARE(error, QString());
        const QString busy = "Auf einem anderen Arbeitsplatz wird gerade eine Praxisdatenbank angelegt, angemeldet "
                             "oder entfernt oder eine Sicherung wiederhergestellt. Bitte versuchen Sie es in einigen "
                             "Minuten noch einmal.";
        QCOMPARE(registration, busy);
        QVERIFY2(secondRestore == 0, qPrintable(secondOutput));
        QCOMPARE(registryState(), a);
        QCOMPARE(column("SELECT string_agg(datname, ',') FROM pg_database WHERE datname LIKE 'praxis_parallel%'",
                        "postgres"),
                 QStringList{""});
        QCOMPARE(leftOverDatabases(), QStringList());
    }

    // Run by workstationsWaitForARestore in a process of its own: another
    // workstation's restore, refused while the first one works.
    void secondRestoreChild()
    {
        const QString folder = qEnvironmentVariable("TARV_RESTORE_CHILD");
        if (folder.isEmpty())
            QSKIP("runs in the process that workstationsWaitForARestore starts");
        const QString error = errorText([&] { BackupService().restore(folder); });
        QVERIFY2(error.startsWith("Die Wiederherstellung wurde nicht begonnen: Auf einem anderen Arbeitsplatz wird "
                                  "gerade"),
                 qPrintable(error));
        QVERIFY2(error.endsWith("Es wurde keine Datenbank verändert."), qPrintable(error));
    }

    // The server commits the swap but its answer is lost (the session is
    // ended while the commit waits for a standby that never answers): the
    // restore asks the server afresh and reports what happened, the backup's
    // state, and only then drops the replaced databases.
    void lostCommitAnswerIsAskedFor()
    {
        const testenv::PgInfo server = testenv::startExtraServer(testenv::ProgramLogin::Superuser);
        const auto back = useServer(server);
        QsDatabaseModel created;
        QCOMPARE(errorText([&] { created = QsDatabaseService().createDatabase("Praxis Fern"); }), QString());
        QSqlDatabase::database(QSqlDatabase::defaultConnection, false).close();
        const QString folder = backUp();
        const QString practice = created.databaseName();
        auto count = [&] {
            return testenv::execAsSuperuser(server, "SELECT count(*) FROM insurances", practice).value(0).toInt();
        };
        const int backedUp = count();
        testenv::execAsSuperuser(server, "DELETE FROM insurances", practice);
        QCOMPARE(count(), 0);

        // A process of our own ends the session whose commit waits, and then
        // takes the standby back.
        RestoreReport report;
        QString error;
        {
            backuptest::HeldCommit held(server, "psql -o /dev/null -c \"SELECT pg_terminate_backend($pid)\"\n"
                                                "psql -o /dev/null -c 'ALTER SYSTEM RESET synchronous_standby_names' "
                                                "-c 'SELECT pg_reload_conf()'");
            error = errorText([&] {
                report = BackupService().restore(folder, [&](const QString &step, int, int) { held.step(step); });
            });
            QVERIFY(held.acted());
        }
        testenv::execAsSuperuser(server, "ALTER ROLE postgres IN DATABASE postgres RESET synchronous_commit");

        QCOMPARE(error, QString());
        QVERIFY2(report.text().contains("Tarv hat danach beim Server nachgefragt: alle sind eingesetzt."),
                 qPrintable(report.text()));
        QCOMPARE(count(), backedUp);
        QCOMPARE(testenv::execAsSuperuser(server, "SELECT datname FROM pg_database WHERE datname LIKE 'tarv-%'"),
                 QVariantList());
    }

    // The server restarts while a restore fills a database (a killed server
    // process makes it end every session and start afresh, as a checkpointer
    // stopped by a full disk does): the restore connects again and removes
    // all it made instead of leaving it to the next start; the live
    // databases are as they were.
    void serverRestartDuringARestoreLeavesNothing()
    {
        const testenv::PgInfo server = testenv::startExtraServer(testenv::ProgramLogin::Superuser);
        const auto back = useServer(server);
        QCOMPARE(errorText([&] { QsDatabaseService().createDatabase("Praxis Fern"); }), QString());
        QSqlDatabase::database(QSqlDatabase::defaultConnection, false).close();
        testenv::execAsSuperuser(server, backuptest::placeholderComment(), "praxis_fern_1");
        const QString folder = backUp();
        QVERIFY(backuptest::runInsteadOfComment(folder + "/praxis_fern_1.dump", "SELECT pg_sleep(86400)"));
        const QVariantList insurers = testenv::execAsSuperuser(server, "SELECT count(*) FROM insurances", "praxis_fern_1");

        bool killed = false;
        const QString error = errorText([&] {
            BackupService().restore(folder, [&](const QString &step, int, int) {
                if (killed || !step.startsWith("Wiederherstellung aus „praxis_fern_1"))
                    return;
                const QVariantList sleeping =
                    testenv::execAsSuperuser(server, "SELECT pid FROM pg_stat_activity WHERE wait_event = 'PgSleep'");
                if (sleeping.isEmpty())
                    return;
                // What the server took so far is kept, as by a server that
                // writes each commit at once (the test servers do not).
                testenv::execAsSuperuser(server, "CHECKPOINT");
                killed = ::kill(pid_t(sleeping.first().toInt()), SIGKILL) == 0;
            });
        });
        QVERIFY(killed);
        QVERIFY2(error.startsWith("Die Wiederherstellung ist bei der Datei „praxis_fern_1.dump“ fehlgeschlagen:\n\n"),
                 qPrintable(error));
        QVERIFY2(error.endsWith("\n\nEs wurde keine Datenbank verändert."), qPrintable(error));
        QCOMPARE(testenv::execAsSuperuser(server, "SELECT datname FROM pg_database WHERE datname LIKE 'tarv-%'"),
                 QVariantList());
        QCOMPARE(testenv::intakeRoles(server), QStringList());
        QCOMPARE(testenv::execAsSuperuser(server, "SELECT count(*) FROM insurances", "praxis_fern_1"), insurers);
    }

    // The check of a dump runs while the next one is restored: when it
    // refuses its dump, the restore of the next one is stopped at once
    // instead of going on to its end (here: a day's sleep).
    void refusedDumpStopsTheNextOneAtOnce()
    {
        const QString a = registeredPractice("Praxis A", "pa");
        exec("CREATE FUNCTION public.x() RETURNS int LANGUAGE sql AS $$SELECT 1$$", "qs_revuv_system");
        const QString folder = base + "/fremd";
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(backuptest::dumpDatabase("qs_revuv_system", folder + "/qs_revuv_system.dump"));
        QVERIFY(backuptest::writeDumpRunning(a, folder, "SELECT pg_sleep(86400)"));
        exec("DROP FUNCTION public.x()", "qs_revuv_system");
        const QString state = practiceState(a) + rowsAndSequence(a) + registryState();

        // Asked now and then, about once a second while pg_restore runs:
        // should the restore go on with the sleep regardless, it is stopped
        // after about two minutes, and the test fails.
        int asked = 0;
        const QString error =
            errorText([&] { BackupService().restore(folder, {}, [&asked] { return ++asked > 120; }); });
        QVERIFY2(asked <= 120, "the restore went on with the next dump");
        QVERIFY2(error.startsWith("Die Wiederherstellung ist bei der Datei „qs_revuv_system.dump“ fehlgeschlagen:"),
                 qPrintable(error));
        QVERIFY2(error.contains("- Funktion public.x()"), qPrintable(error));
        QVERIFY2(error.endsWith("\n\nEs wurde keine Datenbank verändert."), qPrintable(error));
        QCOMPARE(practiceState(a) + rowsAndSequence(a) + registryState(), state);
        QCOMPARE(leftOverDatabases(), QStringList());
        QCOMPARE(testenv::intakeRoles(testenv::pg()), QStringList());
        QCOMPARE(testenv::intakeSessions(testenv::pg()), QStringList());
    }

    // A login that may not make databases cannot check the dumps (the check
    // builds a database from the program's scripts): the dumps are written,
    // and the user reads that once, with the right that is missing.
    void loginWithoutCreateDbWritesButCannotCheck()
    {
        const testenv::PgInfo server = testenv::startExtraServer(testenv::ProgramLogin::CreateRole);
        const auto back = useServer(server);
        QCOMPARE(errorText([&] { QsDatabaseService().createDatabase("Praxis Fern"); }), QString());
        QSqlDatabase::database(QSqlDatabase::defaultConnection, false).close();
        testenv::execAsSuperuser(server, "ALTER ROLE postgres NOCREATEDB");

        const QString error = errorText([this] { BackupService().runBackup(settingsFor(base)); });
        QVERIFY2(error.startsWith(QString("Die Sicherungsdateien sind geschrieben, konnten aber nicht darauf geprüft "
                                          "werden, ob eine Wiederherstellung sie annimmt: Der Datenbank-Benutzer "
                                          "„postgres“ darf auf dem Datenbankserver %1:%2 keine Datenbanken anlegen "
                                          "(Recht CREATEDB).")
                                      .arg(server.host)
                                      .arg(server.port)),
                 qPrintable(error));
        QVERIFY2(error.contains("\n\nGesichert: qs_revuv_system, praxis_fern_1\n\nBackup-Ordner: "), qPrintable(error));
        QVERIFY2(!error.contains("permission denied"), qPrintable(error));
        QCOMPARE(filesIn(base + "/" + foldersIn(base).value(0)),
                 QStringList({"praxis_fern_1.dump", "qs_revuv_system.dump"}));
    }

    void nonSuperuserServer()
    {
        const testenv::PgInfo server = testenv::startExtraServer(testenv::ProgramLogin::CreateRole);
        const auto back = useServer(server);

        QsDatabaseModel created;
        QCOMPARE(errorText([&] { created = QsDatabaseService().createDatabase("Praxis Neu"); }), QString());
        QCOMPARE(created.databaseName(), QString("praxis_neu_1"));
        QSqlDatabase::database(QSqlDatabase::defaultConnection, false).close();
        const QString folder = backUp();
        testenv::execAsSuperuser(server, "DELETE FROM insurances", "praxis_neu_1");
        RestoreReport report;
        QCOMPARE(errorText([&] { report = BackupService().restore(folder); }), QString());
        QCOMPARE(report.text(), QString());
        testenv::execAsSuperuser(server, "DO $$BEGIN IF (SELECT count(*) FROM insurances) = 0 THEN "
                                         "RAISE 'not restored'; END IF; END$$",
                                 "praxis_neu_1");
    }
};

TARV_TEST_MAIN(TestBackupEngine)
#include "tst_backupengine.moc"

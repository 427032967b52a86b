// The program's work on servers of the oldest and the newest supported
// version (see CMakeLists.txt: the same tests run against PostgreSQL 12, 19
// and the workstation's own), with the workstation's client programs.
#include "../backup/backuptest.h"

#include "appsettings.h"
#include "databaseconnection.h"
#include "documentationservice.h"
#include "patientservice.h"
#include "qsdatabaseservice.h"
#include "serverdatabases.h"
#include "serverversion.h"
#include "systemdatabase.h"
#include "testenv.h"
#include "usermodel.h"
#include "userservice.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>

#include <csignal>

namespace {

using backuptest::column;
using backuptest::foldersIn;
using testenv::errorText;

// The version the test run asked for; 0 for the workstation's own server.
int askedMajor()
{
    return qEnvironmentVariableIntValue("TARV_PG_SERVER_MAJOR");
}

// The major version of the workstation's client programs (the tests link
// them into the application directory).
int programsMajor()
{
    QProcess pgDump;
    pgDump.start(testenv::pg().binDir + "/pg_dump", {"--version"});
    pgDump.waitForFinished();
    static const QRegularExpression told("\\(PostgreSQL\\) (\\d+)");
    return told.match(QString::fromUtf8(pgDump.readAllStandardOutput())).captured(1).toInt();
}

int serverMajor()
{
    return column("SHOW server_version_num", "postgres").value(0).toInt() / 10000;
}

// Whether the workstation's programs are older than the server.
bool programsTooOld()
{
    return serverMajor() > programsMajor();
}

// The version as the server itself tells it ("16.14"; a packaged server adds
// its build after a blank).
QString serverVersionText()
{
    return column("SHOW server_version", "postgres").value(0).section(' ', 0, 0);
}

QString tooOldText()
{
    return QString("Der Datenbankserver hat die PostgreSQL-Version %1, die PostgreSQL-Programme dieses "
                   "Arbeitsplatzes (psql, pg_dump, pg_restore) haben die Version %2. Für Sicherung, "
                   "Wiederherstellung und die Anmeldung einer Datenbank aus einer SQL-Datei braucht Tarv die "
                   "Programme der Version des Servers oder einer neueren.\n\nBitte lassen Sie auf diesem "
                   "Arbeitsplatz das Paket „postgresql-client-%3“ installieren.")
        .arg(serverVersionText())
        .arg(programsMajor())
        .arg(serverMajor());
}

QStringList registeredNames()
{
    return column("SELECT database_name FROM qs_databases ORDER BY id", "qs_revuv_system");
}

QStringList databasesOnServer()
{
    return column("SELECT datname FROM pg_database WHERE NOT datistemplate ORDER BY datname", "postgres");
}

QStringList loginRoles()
{
    return column("SELECT rolname FROM pg_roles WHERE rolname LIKE 'tarv\\_script\\_%' ORDER BY rolname", "postgres");
}

// A client program's folder with stand-ins for psql, pg_dump and pg_restore.
void writeProgramsFolder(const QString &binDir)
{
    for (const char *name : {"psql", "pg_dump", "pg_restore"})
        testenv::writeScript(binDir + "/" + name, "exit 0\n");
}

} // namespace

class TestServerVersions : public QObject
{
    Q_OBJECT

    QString base;

private slots:
    void initTestCase()
    {
        testenv::linkClientPrograms();
        backuptest::useFixtureServer();
        // A version asked for and not started would pass for it.
        if (askedMajor() != 0)
            QCOMPARE(serverMajor(), askedMajor());
        qInfo() << "Server" << serverMajor() << "programs" << programsMajor();
    }

    void init()
    {
        base = backuptest::freshStart();
    }

    void cleanup()
    {
        qunsetenv("TARV_PG_CLIENT_ROOT");
    }

    // Before version 15 the server makes a database only after writing all
    // changed data to disk: when that outlasts the time limit, the server is
    // told as busy, not as one whose process does not answer.
    void slowCheckpointIsToldAsBusy()
    {
        if (serverMajor() >= 15)
            QSKIP("This server makes a database without writing its changed data first.");
        const int checkpointer =
            column("SELECT pid FROM pg_stat_activity WHERE backend_type = 'checkpointer'", "postgres").value(0).toInt();
        QVERIFY(checkpointer > 0);
        QCOMPARE(::kill(checkpointer, SIGSTOP), 0);
        auto back = qScopeGuard([checkpointer] { ::kill(checkpointer, SIGCONT); });
        ServerDatabases databases({"127.0.0.1", testenv::pg().port});
        const QString told = errorText([&] { databases.create("t_busy_checkpoint"); });
        QVERIFY2(told.startsWith("Die Datenbank „t_busy_checkpoint“ konnte nicht angelegt werden: Der Datenbankserver "
                                 "ist ausgelastet"),
                 qPrintable(told));
        QVERIFY2(!told.contains("nicht antwortet"), qPrintable(told));
    }

    // The program reads the version the server reports on every connection.
    void firstContactReadsTheVersion()
    {
        testenv::dropSystemDatabase();
        const int version = setUpSystemDatabase({"127.0.0.1", testenv::pg().port});
        QCOMPARE(majorVersion(version), serverMajor());
        QCOMPARE(registeredNames(), QStringList());
        ScopedServerConnection connection({"127.0.0.1", testenv::pg().port}, "postgres");
        QCOMPARE(serverVersion(connection.database()), version);
        QCOMPARE(clientProgramsTooOldText(version, clientProgramsFor(version)).isEmpty(), !programsTooOld());
    }

    // Sign-up, a new practice database with a patient and a case, and the
    // registration of an SQL file: refused before anything changes where
    // the programs are older than the server.
    void practiceWork()
    {
        UserModel user;
        user.setPassword("geheim-1234");
        user.setVornameGrossvaters("Karl");
        user.setPassnummerZiffern("1234");
        user.setGeburtsdatumMutter("01.02.1950");
        UserService().save(user);
        QCOMPARE(UserService().getLatest().vornameGrossvaters(), QString("Karl"));

        QsDatabaseService databases;
        const QsDatabaseModel created = databases.createDatabase("Praxis Neu");
        QCOMPARE(registeredNames(), QStringList{created.databaseName()});
        QCOMPARE(loginRoles(), QStringList());
        AppSettings::setValue("database_selected", created.databaseName());

        testenv::practiceExec("INSERT INTO insurances (kassen_nr, krankenkasse, sys_created) VALUES ('101234567', 'Kasse', NOW())");
        PatientService patients;
        PatientModel patient;
        patient.setPatientNr(7);
        patient.setFamilienname("Berger");
        patient.setVorname("Anna");
        patient.setGeburtsdatum(QDateTime(QDate(1985, 4, 3), QTime(0, 0)));
        patient.setVersichertenNr("A123456789");
        patient.setSysCreated(QDateTime::currentDateTime());
        patient.setInsuranceId(testenv::practiceValue("SELECT id FROM insurances").toInt());
        patients.save(patient);
        const int patientId = testenv::practiceValue("SELECT id FROM patients WHERE patient_nr = 7").toInt();
        QVERIFY(patientId > 0);
        DocumentationModel documentation;
        documentation.setPatientId(patientId);
        documentation.setEnddatumRichtlinientherapie(QDate(2025, 8, 14));
        QCOMPARE(DocumentationService().insertNewCase(documentation, patients).nrOfDocumentations(), 1);
        QCOMPARE(testenv::practiceValue("SELECT intern_vorgang_nr FROM documentations").toString(),
                 QString("7_2025Q3_1"));

        const QString file = testenv::rootDir() + "/praxis.sql";
        QFile::copy(QString(TARV_SOURCE_DIR) + "/resources/migrations/V1__init_database.sql", file);
        // Back on the list of practice databases, as the screen has it.
        DatabaseConnection::instance().openDatabase(systemDatabaseName());
        const QStringList before = databasesOnServer();
        const QString error = errorText([&] { databases.registerSqlFile("Praxis Angemeldet", file); });
        if (programsTooOld()) {
            QCOMPARE(error, "Die Datenbank kann nicht angemeldet werden.\n\n" + tooOldText()
                                + "\n\nEs wurde nichts verändert.");
            QCOMPARE(registeredNames(), QStringList{created.databaseName()});
            QCOMPARE(databasesOnServer(), before);
        } else {
            QCOMPARE(error, QString());
            QCOMPARE(registeredNames().size(), 2);
        }
        QCOMPARE(loginRoles(), QStringList());
        QCOMPARE(backuptest::leftOverDatabases(), QStringList());
    }

    // A backup, a change and the restore that takes the change back; where
    // the programs are older than the server, the backup and the restore are
    // refused before anything is written.
    void backupChangeRestore()
    {
        const QString practice = backuptest::registeredPractice("Praxis A", "pa");
        testenv::execAdmin("INSERT INTO insurances (kassen_nr, krankenkasse, sys_created) VALUES ('101234567', 'Vorher', NOW())", practice);
        BackupModel settings = backuptest::settingsFor(base);
        const QString error = errorText([&] { BackupService().runBackup(settings); });
        if (programsTooOld()) {
            QCOMPARE(error, "Die Sicherung ist nicht möglich.\n\n" + tooOldText() + "\n\nEs wurde nichts verändert.");
            QCOMPARE(foldersIn(base), QStringList());
            // A folder such programs would have written is not even read.
            const QString folder = base + "/backup_date_2026_01_01_time_10_00_00_000";
            testenv::writeFile(folder + "/" + practice + ".dump", "PGDMP");
            const QString restoreError = errorText([&] { BackupService().restore(folder); });
            QCOMPARE(restoreError, "Die Wiederherstellung wurde nicht begonnen: " + tooOldText()
                                       + "\n\nEs wurde keine Datenbank verändert.");
            return;
        }
        QCOMPARE(error, QString());
        const QStringList folders = foldersIn(base);
        QCOMPARE(folders.size(), 1);
        testenv::execAdmin("UPDATE insurances SET krankenkasse = 'Nachher' WHERE krankenkasse = 'Vorher'", practice);
        testenv::execAdmin("INSERT INTO qs_databases (bezeichnung, paket, modul, database_name) "
                           "VALUES ('Später', 'QS', 'PT', 'spaeter_1')",
                           "qs_revuv_system");

        const QString restoreError = errorText([&] { BackupService().restore(base + "/" + folders[0]); });
        QCOMPARE(restoreError, QString());
        QCOMPARE(column("SELECT krankenkasse FROM insurances WHERE kassen_nr = '101234567'", practice), QStringList{"Vorher"});
        QCOMPARE(registeredNames(), QStringList{practice});
        QCOMPARE(backuptest::leftOverDatabases(), QStringList());
        QCOMPARE(loginRoles(), QStringList());
    }

    // What cut-off work left goes at the next clean-up, also with a session
    // still at work in it and one of the role's.
    void leftoversGo()
    {
        testenv::execAdmin("CREATE ROLE tarv_script_00000000deadbeef LOGIN PASSWORD 'geheim' "
                           "VALID UNTIL 'infinity'");
        testenv::execAdmin("CREATE DATABASE \"tarv-intake-0000eeee\" OWNER tarv_script_00000000deadbeef");
        testenv::execAdmin("CREATE DATABASE \"tarv-restore-0000aaaa\"");
        // A session of the role, as a program cut off with the program
        // leaves it; its login then runs out.
        QProcess sleeper;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PGPASSWORD", "geheim");
        sleeper.setProcessEnvironment(environment);
        sleeper.start(testenv::pg().binDir + "/psql",
                      {"-X", "-h", testenv::pg().host, "-p", QString::number(testenv::pg().port), "-U",
                       "tarv_script_00000000deadbeef", "-d", "tarv-intake-0000eeee", "-c", "SELECT pg_sleep(600)"});
        QTRY_COMPARE_WITH_TIMEOUT(
            column("SELECT count(*) FROM pg_stat_activity WHERE usename = 'tarv_script_00000000deadbeef'", "postgres"),
            QStringList{"1"}, 20000);
        testenv::execAdmin("ALTER ROLE tarv_script_00000000deadbeef VALID UNTIL '2000-01-01'");

        ServerDatabases().removeLeftovers();
        QCOMPARE(backuptest::leftOverDatabases(), QStringList());
        QCOMPARE(loginRoles(), QStringList());
        QVERIFY(sleeper.waitForFinished(20000));
        QVERIFY(sleeper.exitCode() != 0);
    }

    // A practice locked by another role's prepared transaction: the backup
    // names the lock after a while, saves the rest and leaves no session of
    // its pg_dump waiting.
    void lockedPracticeDuringBackup()
    {
        if (programsTooOld())
            QSKIP("No backup with programs older than the server (see backupChangeRestore).");
        const QString a = backuptest::registeredPractice("Praxis A", "pa");
        const QString b = backuptest::registeredPractice("Praxis B", "pb");
        QString error;
        {
            testenv::PreparedLock lock(a, "LOCK TABLE institutions");
            error = errorText([&] { BackupService().runBackup(backuptest::settingsFor(base)); });
            QCOMPARE(column("SELECT count(*) FROM pg_stat_activity WHERE application_name LIKE 'tarv\\_program\\_%'",
                            "postgres"),
                     QStringList{"0"});
        }
        QVERIFY2(error.startsWith("Die Sicherung ist fehlgeschlagen.\n\nNicht gesichert:\n- " + a + ": "
                                  + testenv::lockWaitText(a) + "\n\nGesichert: qs_revuv_system, " + b),
                 qPrintable(error));
    }

    // Programs of the server's version or a newer one are chosen, the lowest
    // such version beside the local install (for a restore the newest);
    // none: the local ones, named too old, with the package that brings the
    // right ones. Local programs whose version cannot be told fit no server.
    void clientProgramsChosen_data()
    {
        QTest::addColumn<QString>("local"); // linked, banner (unknown words), missing
        QTest::addColumn<int>("server");
        QTest::addColumn<QString>("folder"); // below the root; empty: the local install's
        QTest::addColumn<QString>("newest");
        QTest::addColumn<bool>("fit");
        QTest::newRow("older server") << "linked" << 120022 << QString() << "20/bin" << true;
        QTest::newRow("same major") << "linked" << 150010 << QString() << "20/bin" << true;
        QTest::newRow("newer, one beside") << "linked" << 170002 << QString("17/bin") << "20/bin" << true;
        QTest::newRow("newer, lowest that fits") << "linked" << 180000 << QString("19/bin") << "20/bin" << true;
        QTest::newRow("newer than all") << "linked" << 210000 << QString() << QString() << false;
        QTest::newRow("local banner unknown") << "banner" << 150010 << QString("17/bin") << "20/bin" << true;
        QTest::newRow("local missing") << "missing" << 120022 << QString("17/bin") << "20/bin" << true;
        QTest::newRow("local unknown, newer than all") << "banner" << 210000 << QString() << QString() << false;
    }

    void clientProgramsChosen()
    {
        QFETCH(QString, local);
        QFETCH(int, server);
        QFETCH(QString, folder);
        QFETCH(QString, newest);
        QFETCH(bool, fit);
        const QString root = testenv::rootDir() + "/versions";
        writeProgramsFolder(root + "/17/bin");
        writeProgramsFolder(root + "/19/bin");
        writeProgramsFolder(root + "/20/bin");
        // A folder without all three programs does not count.
        testenv::writeScript(root + "/18/bin/pg_dump", "exit 0\n");
        qputenv("TARV_PG_CLIENT_ROOT", root.toUtf8());
        QString localDir = testenv::appDir() + "/pgsql/bin";
        int localMajor = programsMajor();
        if (local != "linked") {
            // An installation of its own, whose programs cannot tell their
            // version.
            const QString other = testenv::rootDir() + "/other-" + local;
            localDir = other + "/pgsql/bin";
            QVERIFY(QDir().mkpath(localDir));
            if (local == "banner")
                for (const char *name : {"psql", "pg_dump", "pg_restore"})
                    testenv::writeScript(localDir + "/" + name, "echo 'pg_dump (Eigenbau) 99'\n");
            localMajor = 0;
            qputenv("TARV_APP_DIR", other.toUtf8());
        }
        const QByteArray appDir = testenv::appDir().toUtf8();
        auto back = qScopeGuard([&] {
            if (local != "linked")
                qputenv("TARV_APP_DIR", appDir);
        });

        const ClientPrograms programs = clientProgramsFor(server);
        QCOMPARE(programs.fitServer, fit);
        QCOMPARE(programs.program("pg_dump"), (folder.isEmpty() ? localDir : root + "/" + folder) + "/pg_dump");
        QCOMPARE(programs.major, folder.isEmpty() ? localMajor : folder.section('/', 0, 0).toInt());
        const ClientPrograms newestPrograms = newestClientProgramsFor(server);
        QCOMPARE(newestPrograms.fitServer, fit);
        QCOMPARE(newestPrograms.program("pg_restore"),
                 (newest.isEmpty() ? localDir : root + "/" + newest) + "/pg_restore");
        if (fit) {
            QCOMPARE(clientProgramsTooOldText(server, programs), QString());
        } else {
            const QString text = clientProgramsTooOldText(server, programs);
            QVERIFY2(text.contains("„postgresql-client-21“"), qPrintable(text));
            QVERIFY2(text.contains(localMajor > 0 ? QString("haben die Version %1.").arg(localMajor)
                                                  : QString("fehlen oder nennen keine Version, die Tarv lesen kann.")),
                     qPrintable(text));
            QCOMPARE(errorText([&] { fittingClientPrograms(server, "Die Sicherung ist nicht möglich."); }),
                     "Die Sicherung ist nicht möglich.\n\n" + text + "\n\nEs wurde nichts verändert.");
        }
    }

    void unsupportedServerIsNamed()
    {
        const DatabaseServer server{"praxis-server", 5433};
        QCOMPARE(unsupportedServerText(110022, server),
                 QString("Der Datenbankserver praxis-server:5433 hat die PostgreSQL-Version 11.22. Tarv arbeitet mit "
                         "PostgreSQL 12 bis 19; mit diesem Server kann es nicht arbeiten.\n\nBitte lassen Sie den "
                         "Datenbankserver auf eine dieser Versionen aktualisieren oder wählen Sie einen anderen "
                         "Server."));
        QVERIFY(unsupportedServerText(90624, server).contains("PostgreSQL-Version 9.6."));
        QCOMPARE(unsupportedServerText(120000, server), QString());
        QCOMPARE(unsupportedServerText(190000, server), QString());
    }
};

TARV_TEST_MAIN(TestServerVersions)
#include "tst_serverversions.moc"

// Taking whole databases in from outside, on servers of every kind the
// program may be set up for, and cleaning up after work that was cut off.
#include "appsettings.h"
#include "databaseconnection.h"
#include "databaseintake.h"
#include "logging.h"
#include "programrun.h"
#include "serverdatabases.h"
#include "testenv.h"


#include <optional>

namespace {

// A small kind of database: one table that counts its rows.
DatabaseKind notes()
{
    return {.label = "Notizdatenbank",
            .scripts = {"CREATE TABLE notes (id serial PRIMARY KEY, text text NOT NULL, n integer);"},
            .defaults = {QRegularExpression("^nextval\\('public\\.[a-z0-9_]+'::regclass\\)$")},
            .checks = {},
            .otherTypes = {}};
}

const QByteArray notesScript = "CREATE TABLE notes (id serial PRIMARY KEY, text text NOT NULL, n integer);\n"
                               "INSERT INTO notes (text) VALUES ('erste');\n";

DatabaseServer serverOf(const testenv::PgInfo &info)
{
    return {info.host, info.port};
}

// Fills the intake's database with psql, logged in as its role.
ProgramRun fill(const DatabaseIntake &intake, const QByteArray &sql)
{
    return runProgram({.program = testenv::pg().binDir + "/psql",
                       .arguments = QStringList{"-X", "-q", "-v", "ON_ERROR_STOP=1"} + intake.clientArguments(),
                       .environment = intake.clientEnvironment(),
                       .input = sql,
                       .timeoutMs = 60000});
}

QString roleOf(const DatabaseIntake &intake)
{
    const QStringList arguments = intake.clientArguments();
    return arguments.value(arguments.indexOf("-U") + 1);
}

QVariantList intakeRoles(const testenv::PgInfo &info)
{
    return testenv::execAsSuperuser(info, "SELECT rolname FROM pg_roles WHERE rolname LIKE 'tarv\\_script\\_%' ORDER BY 1");
}

QVariantList intakeDatabases(const testenv::PgInfo &info)
{
    return testenv::execAsSuperuser(info, "SELECT datname FROM pg_database WHERE datname LIKE 'tarv-%' ORDER BY 1");
}

} // namespace

class TestDatabaseIntake : public QObject
{
    Q_OBJECT

    const testenv::PgInfo &pg() { return testenv::pg(); }

private slots:
    void initTestCase()
    {
        installMessageHandler();
        // The program's server is this test's own.
        QVariantMap server;
        server.insert("host", "127.0.0.1");
        server.insert("port", pg().port);
        server.insert("username", "postgres");
        AppSettings::setValue("remote_connexion", server);
    }

    // A login that may create databases and roles but is no superuser, as
    // the README asks a network server for: the intake works with it.
    void nonSuperuserLoginTakesIn()
    {
        const testenv::PgInfo server = testenv::startExtraServer(testenv::ProgramLogin::CreateRole);
        QCOMPARE(testenv::execAsSuperuser(server, "SELECT rolsuper FROM pg_roles WHERE rolname = 'postgres'"), QVariantList{false});
        const DatabaseKind kind = notes();
        ServerDatabases databases(serverOf(server));
        {
            DatabaseIntake intake(databases, databases.unusedName(WorkDatabase::Intake), kind);
            const ProgramRun run = fill(intake, notesScript);
            QVERIFY2(run.succeeded, qPrintable(run.detail()));
            QCOMPARE(testenv::errorText([&] { intake.handOver(); }), QString());
            databases.rename(intake.name(), "notizen");
        }
        QCOMPARE(testenv::execAsSuperuser(server, "SELECT pg_get_userbyid(datdba) FROM pg_database WHERE datname = 'notizen'"),
                 QVariantList{"postgres"});
        QCOMPARE(testenv::execAsSuperuser(server, "SELECT text FROM notes", "notizen"), QVariantList{"erste"});
        QCOMPARE(intakeRoles(server), QVariantList());

        // Without the right to make roles, the message names it; a refused
        // file is taken back on such a login as well.
        testenv::execAsSuperuser(server, "ALTER ROLE postgres NOCREATEROLE");
        const QString error = testenv::errorText([&] { DatabaseIntake(databases, "neu", kind); });
        QCOMPARE(error, QString("Der Datenbank-Benutzer „postgres“ darf auf dem Datenbankserver %1 keine Rollen anlegen "
                                "(Recht CREATEROLE). Tarv braucht dieses Recht, um Datenbanken anzulegen, anzumelden "
                                "und wiederherzustellen. Bitte lassen Sie es von der Verwaltung des Datenbankservers "
                                "vergeben.")
                             .arg(serverOf(server).displayName()));
        testenv::execAsSuperuser(server, "ALTER ROLE postgres CREATEROLE");
        {
            DatabaseIntake intake(databases, databases.unusedName(WorkDatabase::Intake), kind);
            QVERIFY(fill(intake, notesScript + "CREATE VIEW v AS SELECT 1 AS eins;\n").succeeded);
            QVERIFY(testenv::errorText([&] { intake.handOver(); }).contains("- Sicht public.v"));
        }
        QCOMPARE(intakeRoles(server), QVariantList());
        QCOMPARE(intakeDatabases(server), QVariantList());
    }

    // The role's password never travels in the clear, not even to a server
    // that logs every statement, and never reaches a message or the log.
    void rolePasswordNeverInTheClear()
    {
        const testenv::PgInfo server = testenv::startExtraServer(testenv::ProgramLogin::CreateRole);
        testenv::execAsSuperuser(server, "ALTER ROLE postgres SET log_statement = 'all'");
        ServerDatabases databases(serverOf(server));
        QString password;
        {
            DatabaseIntake intake(databases, databases.unusedName(WorkDatabase::Intake), notes());
            password = intake.clientEnvironment().value("PGPASSWORD");
            QVERIFY(fill(intake, notesScript).succeeded);
            intake.handOver();
        }
        QCOMPARE(password.size(), 32);
        const QString serverLog = testenv::readFile(server.clusterDir + "/server.log");
        QVERIFY2(serverLog.contains("CREATE ROLE \"tarv_script_"), "the server logged no statements");
        QVERIFY(serverLog.contains("PASSWORD 'SCRAM-SHA-256$"));
        QVERIFY(!serverLog.contains(password));
        QVERIFY(!testenv::readFile(testenv::appDir() + "/logs/log.log").contains(password));
    }

    // A long filling must not outlast the role's login: it is renewed
    // before the check, which logs in as the role.
    void loginRenewedForTheCheck()
    {
        ServerDatabases databases;
        const DatabaseKind kind = notes();
        DatabaseIntake intake(databases, databases.unusedName(WorkDatabase::Intake), kind);
        QVERIFY(fill(intake, notesScript).succeeded);
        testenv::execAdmin(QString("ALTER ROLE %1 VALID UNTIL '2000-01-01'").arg(roleOf(intake)));
        QCOMPARE(testenv::errorText([&] { intake.handOver(); }), QString());
        testenv::execAdmin(QString("DROP DATABASE \"%1\"").arg(intake.name()));
    }

    // A workstation whose clock is behind its server's: the role's login is
    // set by the server's clock. Runs the intake in a process of its own
    // under a clock twenty minutes behind.
    void workstationClockBehind()
    {
        QProcess child;
        testenv::startSelf(child, "intakeUnderOwnClock",
                           {{"TARV_INTAKE_CHILD", "1"},
                            {"LD_PRELOAD", "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"},
                            {"FAKETIME", "-20m"},
                            {"FAKETIME_DONT_FAKE_MONOTONIC", "1"},
                            {"DONT_FAKE_MONOTONIC", "1"}});
        QVERIFY(child.waitForFinished(120000));
        QCOMPARE(child.exitCode(), 0);
    }

    void intakeUnderOwnClock()
    {
        if (!qEnvironmentVariableIsSet("TARV_INTAKE_CHILD"))
            QSKIP("runs in the process workstationClockBehind starts");
        QVERIFY(QDateTime::currentDateTimeUtc().secsTo(
                    testenv::execAsSuperuser(pg(), "SELECT now()").value(0).toDateTime().toUTC())
                > 15 * 60);
        ServerDatabases databases;
        const DatabaseKind kind = notes();
        DatabaseIntake intake(databases, databases.unusedName(WorkDatabase::Intake), kind);
        const ProgramRun run = fill(intake, notesScript);
        QVERIFY2(run.succeeded, qPrintable(run.detail()));
        QCOMPARE(testenv::errorText([&] { intake.handOver(); }), QString());
        testenv::execAdmin(QString("DROP DATABASE \"%1\"").arg(intake.name()));
    }

    // A prepared transaction would hold its locks for ever: the intake ends
    // the role's own, and neither the check nor the removal of the role
    // waits for them.
    void preparedTransactionsEnded_data()
    {
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<QString>("failure");
        QTest::newRow("holding a lock on a table")
            << QByteArray(notesScript + "BEGIN;\nLOCK TABLE notes;\nPREPARE TRANSACTION 'halten';\n") << QString();
        QTest::newRow("making a table")
            << QByteArray("BEGIN;\n" + notesScript + "PREPARE TRANSACTION 'anlegen';\n")
            << "Die Datenbank ist keine Notizdatenbank, wie das Programm sie anlegt, und wird nicht übernommen:\n"
               "- Sie enthält keine der Tabellen einer Notizdatenbank.";
    }

    void preparedTransactionsEnded()
    {
        QFETCH(QByteArray, sql);
        QFETCH(QString, failure);
        QVERIFY(testenv::execAsSuperuser(pg(), "SHOW max_prepared_transactions").value(0).toInt() > 0);
        ServerDatabases databases;
        const DatabaseKind kind = notes();
        QString name;
        {
            DatabaseIntake intake(databases, databases.unusedName(WorkDatabase::Intake), kind);
            name = intake.name();
            const ProgramRun run = fill(intake, sql);
            QVERIFY2(run.succeeded, qPrintable(run.detail()));
            QCOMPARE(testenv::execAsSuperuser(pg(), "SELECT count(*) FROM pg_prepared_xacts").value(0).toInt(), 1);
            QCOMPARE(testenv::errorText([&] { intake.handOver(); }), failure);
        }
        QCOMPARE(testenv::execAsSuperuser(pg(), "SELECT count(*) FROM pg_prepared_xacts").value(0).toInt(), 0);
        QCOMPARE(intakeRoles(pg()), QVariantList());
        if (failure.isEmpty()) {
            QCOMPARE(testenv::execAsSuperuser(pg(), "SELECT text FROM notes", name), QVariantList{"erste"});
            testenv::execAdmin(QString("DROP DATABASE \"%1\"").arg(name));
        }
        QCOMPARE(intakeDatabases(pg()), QVariantList());
    }

    // What a database lacks of its kind, or has otherwise, is named.
    void shapeOfTheKind_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("missing");
        QTest::newRow("as made") << QString() << QStringList();
        QTest::newRow("no table") << "DROP TABLE notes"
                                  << QStringList{"Sie enthält keine der Tabellen einer Notizdatenbank."};
        QTest::newRow("column missing") << "ALTER TABLE notes DROP COLUMN n"
                                        << QStringList{"Es fehlt die Spalte „notes.n“."};
        QTest::newRow("other type") << "ALTER TABLE notes ALTER COLUMN n TYPE bigint"
                                    << QStringList{"Die Spalte „notes.n“ hat den Typ bigint statt integer."};
        QTest::newRow("counter stops at three")
            << "ALTER SEQUENCE notes_id_seq MAXVALUE 3"
            << QStringList{"Die Spalte „notes.id“ zählt nicht wie vom Programm angelegt: größter Wert 3 statt "
                           "2147483647."};
        QTest::newRow("no counter") << "ALTER TABLE notes ALTER COLUMN id DROP DEFAULT"
                                    << QStringList{"Die Spalte „notes.id“ zählt nicht wie vom Programm angelegt: sie "
                                                   "zählt nicht selbst weiter."};
        QTest::newRow("more is fine") << "CREATE TABLE extra (id int); ALTER TABLE notes ADD COLUMN more text"
                                      << QStringList();
    }

    void shapeOfTheKind()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, missing);
        const QString name = testenv::createDatabase("form");
        testenv::execAdmin(QString::fromUtf8(notesScript), name);
        if (!sql.isEmpty())
            testenv::execAdmin(sql, name);
        const DatabaseServer server = currentDatabaseServer();
        ScopedServerConnection connection(server, name);
        const DatabaseFindings findings = inspectDatabase(server, notes(), connection.database(), true);
        QCOMPARE(findings.unexpected, QStringList());
        QCOMPARE(findings.missing, missing);
    }

    // Work cut off by a crash leaves databases and roles; they go unless
    // another workstation is working with them.
    void leftoversGoUnlessSomebodyWorksWithThem()
    {
        testenv::execAdmin("CREATE DATABASE \"tarv-restore-0000aaaa\"");
        testenv::execAdmin("CREATE DATABASE \"tarv-replaced-0000bbbb\"");
        testenv::execAdmin("CREATE DATABASE \"tarv-intake-0000dddd\"");
        testenv::execAdmin("CREATE ROLE tarv_script_00000000deadbeef LOGIN VALID UNTIL '2000-01-01'");
        testenv::execAdmin("CREATE DATABASE \"tarv-intake-0000eeee\" OWNER tarv_script_00000000deadbeef");
        testenv::execAdmin("CREATE ROLE tarv_script_00000000cafe0000 LOGIN VALID UNTIL 'infinity'");
        // Another workstation's restore at work, and a session in a database.
        ServerDatabases other;
        const QString working = other.unusedName(WorkDatabase::Restore);
        other.create(working);
        QSqlDatabase inUse = testenv::openServerConnection("leftover_session", "tarv-intake-0000dddd");
        QVERIFY(inUse.isOpen());

        ServerDatabases().removeLeftovers();
        QCOMPARE(intakeDatabases(pg()), (QVariantList{"tarv-intake-0000dddd", working}));
        QCOMPARE(intakeRoles(pg()), QVariantList{"tarv_script_00000000cafe0000"});

        inUse.close();
        other.drop(working);
        testenv::execAdmin("DROP DATABASE \"tarv-intake-0000dddd\"");
        testenv::execAdmin("DROP ROLE tarv_script_00000000cafe0000");
    }

    // The new databases take the places of the live ones all together, or
    // none does.
    void swapIsAllOrNothing()
    {
        const QString a = testenv::createDatabase("swa");
        const QString b = testenv::createDatabase("swb");
        testenv::execAdmin("CREATE TABLE which (v text); INSERT INTO which VALUES ('alt a')", a);
        testenv::execAdmin("CREATE TABLE which (v text); INSERT INTO which VALUES ('alt b')", b);
        ServerDatabases databases;
        const QString newA = databases.unusedName(WorkDatabase::Restore);
        databases.create(newA);
        testenv::execAdmin("CREATE TABLE which (v text); INSERT INTO which VALUES ('neu a')", newA);

        // The second new database is missing: the first keeps its place.
        QVERIFY(!testenv::errorText([&] { databases.swap({{newA, a, true}, {"tarv-restore-fehlt", b, true}}); }).isEmpty());
        QCOMPARE(testenv::execAsSuperuser(pg(), "SELECT v FROM which", a), QVariantList{"alt a"});
        QCOMPARE(testenv::execAsSuperuser(pg(), "SELECT v FROM which", b), QVariantList{"alt b"});

        const QStringList replaced = databases.swap({{newA, a, true}});
        QCOMPARE(testenv::execAsSuperuser(pg(), "SELECT v FROM which", a), QVariantList{"neu a"});
        QCOMPARE(replaced.size(), 1);
        QCOMPARE(testenv::execAsSuperuser(pg(), "SELECT v FROM which", replaced.first()), QVariantList{"alt a"});
        databases.drop(replaced.first());
    }

    void practiceNameRule_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("program's") << "praxis_sued_12" << true;
        QTest::newRow("server's own") << "postgres" << false;
        QTest::newRow("template") << "template1" << false;
        QTest::newRow("system database") << "qs_revuv_system" << false;
        QTest::newRow("upper case") << "Praxis_1" << false;
        QTest::newRow("too long") << QString(70, 'a') << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("hyphen") << "tarv-restore-1" << false;
    }

    void practiceNameRule()
    {
        QFETCH(QString, name);
        QFETCH(bool, allowed);
        QCOMPARE(isPracticeDatabaseName(name), allowed);
    }
};

TARV_TEST_MAIN(TestDatabaseIntake)
#include "tst_databaseintake.moc"

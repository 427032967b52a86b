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

// The server a row of a test runs on: the fixture's, whose program login is
// a superuser, or one of its own whose login may only create databases and
// roles (started once per test executable).
testenv::PgInfo serverFor(testenv::ProgramLogin login)
{
    if (login == testenv::ProgramLogin::Superuser)
        return testenv::pg();
    static const testenv::PgInfo createRole = testenv::startExtraServer(testenv::ProgramLogin::CreateRole);
    return createRole;
}

// Runs SQL with psql as a role of its own, with its password.
ProgramRun runAs(const testenv::PgInfo &server, const QString &role, const QString &password,
                 const QString &database, const QByteArray &sql)
{
    QProcessEnvironment environment;
    environment.insert("PGPASSWORD", password);
    return runProgram({.program = testenv::pg().binDir + "/psql",
                       .arguments = {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", server.host, "-p",
                                     QString::number(server.port), "-U", role, "-d", database},
                       .environment = environment,
                       .input = sql,
                       .timeoutMs = 60000});
}

int preparedTransactions(const testenv::PgInfo &server)
{
    return testenv::execAsSuperuser(server, "SELECT count(*) FROM pg_prepared_xacts").value(0).toInt();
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

    // What a filling does to its own login (its password, its settings, the
    // right to connect) and a prepared transaction it leaves with a lock
    // never keep the intake from ending the transaction, checking the
    // database and removing the role, on either kind of login.
    void whatTheFillingDoesToItsLogin_data()
    {
        QTest::addColumn<testenv::ProgramLogin>("login");
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<QString>("failure");
        const QByteArray holding = "BEGIN;\nLOCK TABLE notes IN ACCESS EXCLUSIVE MODE;\nPREPARE TRANSACTION 'halten';\n";
        const struct
        {
            const char *name;
            QByteArray sql;
            QString failure;
        } rows[] = {
            {"password changed", "ALTER ROLE CURRENT_USER PASSWORD 'anders';\n", QString()},
            {"statements cut off", "ALTER ROLE CURRENT_USER SET statement_timeout = '1ms';\n", QString()},
            {"library at login", "ALTER ROLE CURRENT_USER SET local_preload_libraries = 'gibt_es_nicht';\n", QString()},
            {"connect revoked",
             "DO $$ BEGIN EXECUTE format('REVOKE CONNECT, TEMPORARY ON DATABASE %I FROM PUBLIC, CURRENT_USER', "
             "current_database()); END $$;\n",
             "Die Datenbank enthält, was das Programm selbst nicht anlegt, und wird aus Sicherheitsgründen nicht "
             "übernommen:\n- Rechte an der Datenbank"},
        };
        for (const auto login : {testenv::ProgramLogin::Superuser, testenv::ProgramLogin::CreateRole})
            for (const auto &row : rows)
                QTest::newRow(QString("%1, %2")
                                  .arg(login == testenv::ProgramLogin::Superuser ? "superuser" : "createrole",
                                       row.name)
                                  .toUtf8())
                    << login << QByteArray(notesScript + holding + row.sql) << row.failure;
    }

    void whatTheFillingDoesToItsLogin()
    {
        QFETCH(testenv::ProgramLogin, login);
        QFETCH(QByteArray, sql);
        QFETCH(QString, failure);
        const testenv::PgInfo info = serverFor(login);
        ServerDatabases databases(serverOf(info));
        QString name;
        {
            DatabaseIntake intake(databases, databases.unusedName(WorkDatabase::Intake), notes());
            name = intake.name();
            const ProgramRun run = fill(intake, sql);
            QVERIFY2(run.succeeded, qPrintable(run.detail()));
            QCOMPARE(preparedTransactions(info), 1);
            QCOMPARE(testenv::errorText([&] { intake.handOver(); }), failure);
        }
        QCOMPARE(preparedTransactions(info), 0);
        QCOMPARE(intakeRoles(info), QVariantList());
        if (failure.isEmpty()) {
            QCOMPARE(testenv::execAsSuperuser(info, "SELECT text FROM notes", name), QVariantList{"erste"});
            databases.drop(name);
        }
        QCOMPARE(intakeDatabases(info), QVariantList());
    }

    // A role that work cut off by a crash left with a prepared transaction
    // holding a lock, and with a password of its own choosing, goes with the
    // next clean-up once its login has run out, on either kind of login.
    void leftoverRoleWithPreparedTransactionGoes_data()
    {
        QTest::addColumn<testenv::ProgramLogin>("login");
        QTest::newRow("superuser") << testenv::ProgramLogin::Superuser;
        QTest::newRow("createrole") << testenv::ProgramLogin::CreateRole;
    }

    void leftoverRoleWithPreparedTransactionGoes()
    {
        QFETCH(testenv::ProgramLogin, login);
        const testenv::PgInfo info = serverFor(login);
        const QString role = loginRolePrefix() + "00000000feedbeef";
        const QString database = workDatabasePrefix(WorkDatabase::Intake) + "feedbeef";
        {
            // Made as the program makes them, by the program's login.
            ServerDatabases crashed(serverOf(info));
            crashed.createLoginRole(role, "geheim");
            crashed.create(database);
            crashed.setOwner(database, role);
        }
        const ProgramRun run = runAs(info, role, "geheim", database,
                                     notesScript + "BEGIN;\nLOCK TABLE notes;\nPREPARE TRANSACTION 'liegen';\n"
                                                   "ALTER ROLE CURRENT_USER PASSWORD 'anders';\n");
        QVERIFY2(run.succeeded, qPrintable(run.detail()));
        testenv::execAsSuperuser(info, QString("ALTER ROLE %1 VALID UNTIL '2000-01-01'").arg(role));
        QCOMPARE(preparedTransactions(info), 1);

        ServerDatabases(serverOf(info)).removeLeftovers();
        QCOMPARE(preparedTransactions(info), 0);
        QCOMPARE(intakeRoles(info), QVariantList());
        QCOMPARE(intakeDatabases(info), QVariantList());
    }

    // A DROP DATABASE cut off by a full disk or a stopped server leaves an
    // invalid database, on which the server allows nothing but dropping it:
    // the clean-up drops it as it is, keeps its session and goes on with the
    // rest; the next intake works.
    void invalidLeftoverDatabaseGoes()
    {
        testenv::execAdmin("CREATE DATABASE \"tarv-replaced-0000abcd\"");
        testenv::execAdmin("CREATE DATABASE \"tarv-restore-0000abce\"");
        testenv::execAsSuperuser(pg(), "UPDATE pg_database SET datconnlimit = -2 WHERE datname = 'tarv-replaced-0000abcd'");
        ServerDatabases databases;
        databases.removeLeftovers();
        QCOMPARE(intakeDatabases(pg()), QVariantList());
        QVERIFY(!databases.exists("tarv-replaced-0000abcd"));
        DatabaseIntake intake(databases, databases.unusedName(WorkDatabase::Intake), notes());
        QVERIFY(fill(intake, notesScript).succeeded);
        QCOMPARE(testenv::errorText([&] { intake.handOver(); }), QString());
        databases.drop(intake.name());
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

Q_DECLARE_METATYPE(testenv::ProgramLogin)

TARV_TEST_MAIN(TestDatabaseIntake)
#include "tst_databaseintake.moc"

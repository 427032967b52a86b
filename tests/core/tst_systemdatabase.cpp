/*
 * Runs setUpSystemDatabase against PostgreSQL servers and judges it by what is left on them, read
 * back with plain SQL rather than through the code under test. The database is dropped before each
 * test, which then builds its own starting state: no database, one already set up, or one made by
 * hand in an older form. Set-up goes through setUpError, which turns its outcome into a text where
 * empty means success. The rows helper flattens query results into strings, so a whole table can
 * be compared with one list, often the expected script records in shippedVersions.
 */
#include "databaseconnection.h"
#include "databaseintake.h"
#include "systemdatabase.h"
#include "testenv.h"


#include <stdexcept>

namespace {

DatabaseServer fixtureServer()
{
    return {testenv::pg().host, testenv::pg().port};
}

// Every row of a query as "a|b|...".
QStringList rows(const QString &sql, const QString &database = "qs_revuv_system")
{
    QStringList result;
    for (const QVariantList &row : testenv::serverRows(sql, database)) {
        QStringList fields;
        // toString gives an empty string for NULL, so NULL and empty text look the same in the
        // result. A test that must tell them apart has to ask for IS NULL in its SQL.
        for (const QVariant &value : row)
            fields << value.toString();
        result << fields.join('|');
    }
    return result;
}

bool systemDatabaseExists()
{
    // Asks through the postgres database, because a connection to qs_revuv_system itself would
    // fail when it does not exist.
    return !rows("SELECT 1 FROM pg_database WHERE datname = 'qs_revuv_system'", "postgres").isEmpty();
}

QString setUpError(const DatabaseServer &server, const QString &folder = ":/system_database")
{
    return testenv::errorText([&] { setUpSystemDatabase(server, folder); });
}

// A script folder: the shipped scripts plus the extra ones given.
QString scriptFolder(const QMap<QString, QByteArray> &extra)
{
    // The number goes up with each call, so every call gets its own folder name (scripts-1,
    // scripts-2) and scripts from one test do not reach another.
    static int counter = 0;
    const QString folder = QString("%1/scripts-%2").arg(testenv::rootDir()).arg(++counter);
    QDir().mkpath(folder);
    for (const QString &file : QDir(":/system_database").entryList({"*.sql"}))
        QFile::copy(":/system_database/" + file, folder + "/" + file);
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        testenv::writeFile(folder + "/" + it.key(), it.value());
    return folder;
}

// Written as rows() returns "version, script", so it compares directly with the records. A script
// added to the shipped folder needs an entry here, and the 04_ scripts of the tests below then
// need a higher number.
const QStringList shippedVersions{"1|01_qs_databases.sql", "2|02_users.sql", "3|03_older_installations.sql"};

} // namespace

class TestSystemDatabase : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function, and again before each data row of
    // serverRefusing.
    void init() { testenv::dropSystemDatabase(); }

    void firstContactCreatesAndRecords()
    {
        // Without this check, a database left from earlier would let the rest pass though nothing
        // was created.
        QVERIFY(!systemDatabaseExists());
        QCOMPARE(setUpError(fixtureServer()), QString());
        QVERIFY(systemDatabaseExists());
        QCOMPARE(rows("SELECT version, script FROM system_script_versions ORDER BY version"), shippedVersions);
        QCOMPARE(rows("SELECT table_name FROM information_schema.tables WHERE table_schema = 'public' "
                      "AND table_name IN ('qs_databases', 'users') ORDER BY table_name"),
                 (QStringList{"qs_databases", "users"}));
        QCOMPARE(rows("SELECT data_type FROM information_schema.columns WHERE table_name = 'users' "
                      "AND column_name = 'geburtsdatum_mutter'"),
                 QStringList{"text"});
    }

    void secondContactChangesNothing()
    {
        QCOMPARE(setUpError(fixtureServer()), QString());
        testenv::execAdmin("INSERT INTO qs_databases (bezeichnung, paket, modul, database_name) "
                           "VALUES ('Praxis', 'QS', 'QS-RevUV', 'praxis_1')",
                           "qs_revuv_system");
        // applied_at is read too, so a script recorded a second time would show even if its
        // version and name stayed the same.
        const QStringList before = rows("SELECT version, script, applied_at FROM system_script_versions");

        QCOMPARE(setUpError(fixtureServer()), QString());

        QCOMPARE(rows("SELECT version, script, applied_at FROM system_script_versions"), before);
        QCOMPARE(rows("SELECT id, bezeichnung, database_name FROM qs_databases"), QStringList{"1|Praxis|praxis_1"});
    }

    // An installation made before the scripts were recorded: its tables and
    // rows stay, its older tables get the form of a new system database (so
    // that a backup saves it), its numbers go on, and the scripts count as
    // applied from then on.
    void installationFromBeforeTheRecords()
    {
        testenv::execAdmin("CREATE DATABASE qs_revuv_system");
        // There is no system_script_versions table here, which is what marks the installation as
        // older. geburtsdatum_mutter is a date, and vorname_grossvaters stays NULL because the
        // INSERT leaves it out.
        testenv::execAdmin("CREATE TABLE qs_databases (id serial PRIMARY KEY, bezeichnung varchar(255), "
                           "paket varchar(255), modul varchar(255), database_name varchar(255)); "
                           "INSERT INTO qs_databases (bezeichnung, paket, modul, database_name) "
                           "VALUES ('Alt', 'QS', 'QS-RevUV', 'alt_1'); "
                           "CREATE TABLE users (id serial PRIMARY KEY, password varchar(255), "
                           "vorname_grossvaters varchar(255), passnummer_ziffern varchar(255), "
                           "geburtsdatum_mutter date); "
                           "INSERT INTO users (password, geburtsdatum_mutter) VALUES ('ab12', '1950-07-14');",
                           "qs_revuv_system");

        QCOMPARE(setUpError(fixtureServer()), QString());

        QCOMPARE(rows("SELECT bezeichnung, database_name FROM qs_databases"), QStringList{"Alt|alt_1"});
        // The date must come through the change to text as the same characters, 1950-07-14. The
        // last field is "false" because the NULL from the old row is expected to have become a
        // value.
        QCOMPARE(rows("SELECT password, geburtsdatum_mutter, vorname_grossvaters IS NULL FROM users"),
                 QStringList{"ab12|1950-07-14|false"});
        QCOMPARE(rows("SELECT data_type FROM information_schema.columns WHERE table_name = 'users' "
                      "AND column_name = 'geburtsdatum_mutter'"),
                 QStringList{"text"});
        QCOMPARE(rows("SELECT version, script FROM system_script_versions ORDER BY version"), shippedVersions);
        {
            ScopedServerConnection connection(fixtureServer(), "qs_revuv_system");
            const DatabaseFindings findings =
                inspectDatabase(fixtureServer(), systemDatabaseKind(), connection.database(), false);
            // Joining the two lists lets one comparison demand that both are empty.
            QCOMPARE(findings.unexpected + findings.missing, QStringList());
        }
        // No id is given, so it comes from the sequences. Each has handed out 1 already and must
        // give 2 now; one that started again would collide with the primary key.
        testenv::execAdmin("INSERT INTO qs_databases (bezeichnung) VALUES ('Neu'); "
                           "INSERT INTO users (password) VALUES ('cd34')",
                           "qs_revuv_system");
        QCOMPARE(rows("SELECT id, bezeichnung FROM qs_databases ORDER BY id"), (QStringList{"1|Alt", "2|Neu"}));
        QCOMPARE(rows("SELECT id, password FROM users ORDER BY id"), (QStringList{"1|ab12", "2|cd34"}));
    }

    // A script added by an update runs once on a server set up before it.
    void newScriptRunsOnce()
    {
        QCOMPARE(setUpError(fixtureServer()), QString());
        const QString folder = scriptFolder({{"04_zusatz.sql", "CREATE TABLE zusatz (id int);\n"
                                                               "INSERT INTO zusatz VALUES (1);\n"}});
        QCOMPARE(setUpError(fixtureServer(), folder), QString());
        // A second run of the script would fail at CREATE TABLE, as zusatz exists by then. The
        // empty error and the count of 1 together show that it was skipped.
        QCOMPARE(setUpError(fixtureServer(), folder), QString());
        QCOMPARE(rows("SELECT count(*) FROM zusatz"), QStringList{"1"});
        QCOMPARE(rows("SELECT version, script FROM system_script_versions ORDER BY version"),
                 shippedVersions + QStringList{"4|04_zusatz.sql"});
    }

    // A failing script leaves nothing of itself and is not recorded; the
    // scripts before it stay applied.
    void failingScriptLeavesNothing()
    {
        // The first statement is valid and the second fails, so halb would stay behind unless both
        // run in one transaction that is rolled back.
        const QString folder = scriptFolder({{"04_kaputt.sql", "CREATE TABLE halb (id int);\n"
                                                               "INSERT INTO nope VALUES (1);\n"}});
        const QString error = setUpError(fixtureServer(), folder);
        QVERIFY2(error.startsWith(QString("Das Skript 04_kaputt.sql der Systemdatenbank konnte auf dem "
                                          "Datenbankserver localhost:%1 nicht ausgeführt werden: ")
                                      .arg(testenv::pg().port)),
                 qPrintable(error));
        QVERIFY2(error.contains("\"nope\" does not exist"), qPrintable(error));
        QCOMPARE(rows("SELECT version, script FROM system_script_versions ORDER BY version"), shippedVersions);
        QVERIFY(rows("SELECT 1 FROM information_schema.tables WHERE table_name = 'halb'").isEmpty());
    }

    void serverRefusing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("may not create databases") << "restricted";
        QTest::newRow("not reachable") << "closed";
    }

    // The text names the server and the step; nothing is left half made.
    void serverRefusing()
    {
        QFETCH(QString, kind);
        // Port 0 is only a start value; both branches set the real one.
        DatabaseServer server{"localhost", 0};
        QString reason;
        if (kind == "restricted") {
            server.port = testenv::startExtraServer(true).port;
            reason = "permission denied to create database";
        } else {
            server.port = testenv::closedPort();
            // The client library's words, in English or as a German
            // workstation has them.
            reason = "onnection refused|Verbindungsaufbau abgelehnt";
        }
        const QString error = setUpError(server);
        QVERIFY2(error.startsWith(QString("Die Systemdatenbank qs_revuv_system konnte auf dem Datenbankserver "
                                          "localhost:%1 nicht angelegt werden: ")
                                      .arg(server.port)),
                 qPrintable(error));
        // The reason is used as a regular expression, where the bar separates the two languages.
        // The English part leaves out its first letter to match both "Connection" and
        // "connection".
        QVERIFY2(error.contains(QRegularExpression(reason)), qPrintable(error));
    }
};

// The class has Q_OBJECT inside a .cpp file, so its moc output is included here, after the full
// class definition.
TARV_TEST_MAIN(TestSystemDatabase)
#include "tst_systemdatabase.moc"

#pragma once

#include <QApplication>
#include <QString>
#include <QtTest>

// Shared set-up of the test executables.
namespace testenv {

// Gives this test process its own application directory (TARV_APP_DIR), user
// settings (XDG_CONFIG_HOME) and temporary folder (TMPDIR), and writes an
// installation.ini that points the program at the test cluster. Runs before
// the application object exists; the folder is removed at exit.
void prepare();

// The isolated folder of this process and the folders inside it.
QString rootDir();
QString appDir();

// The test scrambling key written into installation.ini.
QString scrambleKey();

// The PostgreSQL cluster started by the "pg" test fixture.
struct PgInfo
{
    QString host;
    int port = 0;
    QString password;
    QString binDir;
};
const PgInfo &pg();

// Starts another throwaway PostgreSQL server (a "network server" of its own)
// with the password of this test's installation. restricted: its user
// "postgres" may not create databases. It is stopped and removed at exit.
PgInfo startExtraServer(bool restricted);

// Runs SQL on the fixture server as "postgres", on a connection of its own
// (never Qt's default connection). Throws std::runtime_error on failure.
void execAdmin(const QString &sql, const QString &database = QStringLiteral("postgres"));

// Every row of a query on the fixture server, read on a connection of its own
// that is closed again at once (so it never keeps a database from being
// dropped). An empty list when the database cannot be opened; a failing query
// ends the test executable.
QList<QVariantList> serverRows(const QString &sql, const QString &database);

// Creates an empty database with a fresh unique name and returns the name.
QString createDatabase(const QString &prefix = QStringLiteral("t"));
void dropDatabase(const QString &name);

// Drops qs_revuv_system and makes it again with the program's own set-up
// (as on the first contact with a server). Only for tests registered with
// SYSTEM_DB.
void resetSystemDatabase();

// Creates a practice database holding the tables and seed rows of the
// migration script (copied from a template built once per run), selects it
// as database_selected in the user settings and returns its name.
QString createPracticeDatabase(const QString &prefix = QStringLiteral("p"));

// Runs an SQL file with the real psql against a database of the fixture
// server, stopping at the first error. Throws std::runtime_error on failure.
void runSqlFile(const QString &path, const QString &database);

// Fills <application directory>/pgsql/bin with links to the real PostgreSQL
// client programs (psql, pg_dump, pg_restore).
void linkClientPrograms();

// Writes an executable bash script (fake of a platform program).
void writeScript(const QString &path, const QString &body);

// Runs a query on the settings file (tarv_system_settings.db) on a
// connection of its own, as another program would, and returns every row.
QList<QStringList> settingsFileRows(const QString &sql);

// Reads a whole text file (empty when missing).
QString readFile(const QString &path);

// Set when something failed outside a test function (for example a message
// box that nobody expected); the test executable then exits non-zero.
void markFailure(const QString &why);
int exitCode(int qtestResult);

} // namespace testenv

#define TARV_TEST_MAIN(TestClass)                                  \
    int main(int argc, char **argv)                                \
    {                                                              \
        testenv::prepare();                                        \
        QApplication app(argc, argv);                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                   \
        TestClass tc;                                              \
        return testenv::exitCode(QTest::qExec(&tc, argc, argv));   \
    }

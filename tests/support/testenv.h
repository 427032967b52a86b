#pragma once

#include "imainwindow.h"
#include "messagebox.h"
#include "modaldriver.h"
#include "wheelrule.h"
#include "windowplacement.h"

#include <QApplication>
#include <QComboBox>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QString>
#include <QWidget>
#include <QtTest>

#include <csignal>
#include <functional>

#include <sys/resource.h>

// Shared set-up of the test executables.
namespace testenv {

// Gives this test process its own application directory (TARV_APP_DIR), user
// settings (XDG_CONFIG_HOME) and temporary folder (TMPDIR), and writes an
// installation.ini that points the program at the test cluster. Runs before
// the application object exists; the folder is removed at exit. With
// TARV_TEST_SCREEN=WIDTHxHEIGHT (or WIDTHxHEIGHT+X+Y) the offscreen platform
// gives the process a screen of that size (and place) instead of its own
// 800 x 800 one; see startSelf for a test function on such a screen.
void prepare();
// Ends the process when TARV_TEST_SCREEN asked for a screen the application
// object did not get. Runs once it exists.
void requireTestScreen();

// The isolated folder of this process and the folders inside it.
QString rootDir();
QString appDir();

// The test scrambling key written into installation.ini.
QString scrambleKey();
// Writes a value into installation.ini and makes the program read the file
// again, as after a new installation.
void setInstallationValue(const QString &key, const QVariant &value);
// Writes another scrambling key into installation.ini and makes the program
// read the file again, as after a new installation. useScrambleKey(scrambleKey())
// goes back to the test key.
void useScrambleKey(const QString &key);

// The PostgreSQL cluster started by the "pg" test fixture.
struct PgInfo
{
    QString host;
    int port = 0;
    QString password;
    QString binDir;
    // The server's own programs (postgres, pg_ctl): those of binDir, or of
    // another version the server runs.
    QString serverBinDir;
    // Its superuser: "postgres", or "tarv_admin" where "postgres" is none.
    QString superuser;
    // Its data and its log (server.log).
    QString clusterDir;
};
const PgInfo &pg();

// What the program's login "postgres" may do on a server of its own.
enum class ProgramLogin {
    Superuser,
    // An ordinary user that may not create databases.
    Restricted,
    // May create databases and roles, but is no superuser.
    CreateRole,
};

// The language of a server's messages. A German practice's server speaks
// German; the test servers speak English unless asked otherwise.
enum class ServerLanguage { English, German };

// Starts another throwaway PostgreSQL server (a "network server" of its own)
// with the password of this test's installation. restricted: its user
// "postgres" may not create databases. It is stopped and removed at exit.
PgInfo startExtraServer(bool restricted);
// largestFileKb: the server writes no file larger than that, as when its
// disk runs full (0: no limit).
PgInfo startExtraServer(ProgramLogin login, int largestFileKb = 0,
                        ServerLanguage language = ServerLanguage::English);

// The test executable runs as on a German workstation against a German
// server when its environment holds TARV_TEST_LANGUAGE=de: its own server
// (SYSTEM_DB) speaks German, and so does the client library in this process
// (the programs the code starts get no language of their own).
ServerLanguage testLanguage();

// Whether the server and the client library in this process both speak
// German: the server of a failed statement, the client library of a
// connection it cannot make. Without the German catalogues on the machine
// they would speak English, and a German case would repeat the English one.
bool speaksGerman(const PgInfo &server);

// The login roles made for an intake (registration, restore) that are left
// on a server, and their sessions there, as "role: what it runs".
QStringList intakeRoles(const PgInfo &server);
QStringList intakeSessions(const PgInfo &server);

// While it lives, the client library in this process speaks German, as on a
// German workstation.
class GermanClient
{
public:
    GermanClient();
    ~GermanClient();
    GermanClient(const GermanClient &) = delete;
    GermanClient &operator=(const GermanClient &) = delete;

private:
    QByteArray language;
    QByteArray messages;
};

// Runs SQL on a server as its superuser, on a connection of its own that is
// closed again at once, and returns the first column of every row. Throws
// std::runtime_error on failure.
QVariantList execAsSuperuser(const PgInfo &server, const QString &sql,
                             const QString &database = QStringLiteral("postgres"));
// Makes a tablespace of that name on a server, as its administrator would,
// in an empty folder of its own beside the server's data, and returns the
// folder. Throws std::runtime_error when it cannot be made.
QString createTablespace(const PgInfo &server, const QString &name);
// Stops such a server at once (a server that goes away while in use).
void stopExtraServer(const PgInfo &server);

// Starts this test executable again, as a process of its own that runs one
// test function against this process's server, with these variables added
// to its environment (and its folders inside this process's).
void startSelf(QProcess &process, const QString &testFunction, const QMap<QString, QString> &environment);

// Runs one test function of this executable in a process of its own whose
// screen is of that size ("1024x768", or "1024x768+64+32" for one whose free
// area starts there; see prepare) and gives its exit code: 0 when it passed.
int runOnScreen(const QString &testFunction, const QString &screen);

// A fresh start registers the start-up's "test_connexion" anew, with the
// server of that start, instead of reusing the one of an earlier start.
void forgetTestConnexion();

// A lock no session holds and no session can end: a prepared transaction of
// a role made for it (not the program's) takes it with the statement (for
// example "LOCK TABLE institutions") in a database of the fixture server, and
// holds it until this object goes (ROLLBACK PREPARED, and the role is
// dropped). Throws std::runtime_error when it cannot be taken.
class PreparedLock
{
public:
    PreparedLock(const QString &database, const QString &statement);
    ~PreparedLock();
    PreparedLock(const PreparedLock &) = delete;
    PreparedLock &operator=(const PreparedLock &) = delete;

private:
    QString database;
};

// The program's message when it waited in vain for a lock in that database.
QString lockWaitText(const QString &database);

// The fixture server stalled as a server whose main process stops (SIGSTOP)
// and let go on (SIGCONT, at the latest when this object goes): the sessions
// open already work on, a new one is not let in.
class StalledServer
{
public:
    StalledServer();
    ~StalledServer();
    StalledServer(const StalledServer &) = delete;
    StalledServer &operator=(const StalledServer &) = delete;

    bool stop();
    void goOn();
    bool isStopped() const { return stopped; }

    // Whether a new session waits to be let in: the server's listening
    // socket holds a connection it has not taken.
    bool sessionWaits() const;

private:
    int port = 0;
    pid_t pid = 0;
    bool stopped = false;
};

// Runs SQL on the fixture server as "postgres", on a connection of its own
// (never Qt's default connection). Throws std::runtime_error on failure.
void execAdmin(const QString &sql, const QString &database = QStringLiteral("postgres"));

// The named connection of this process to a database of the fixture server,
// as "postgres": made on first use, and opened (again) on that database when
// it is closed or on another one. Check isOpen(); lastError() tells why not.
QSqlDatabase openServerConnection(const QString &connectionName, const QString &database);
// Closes those connections of this process: after a restart of the server
// they are dead, and the next use opens them anew.
void closeServerConnections();

// Every row of a query on the fixture server, read on a connection of its own
// that is closed again at once (so it never keeps a database from being
// dropped or restored). A database that cannot be opened or a failing query
// ends the test executable.
QList<QVariantList> serverRows(const QString &sql, const QString &database);
// The first column of every row.
QVariantList serverColumn(const QString &sql, const QString &database);

// The same on the practice database selected as database_selected: read as
// another program would, past the code under test.
QList<QVariantList> practiceRows(const QString &sql);
QVariantList practiceColumn(const QString &sql);
// The first value of the first row; a null QVariant when there is none.
QVariant practiceValue(const QString &sql);
// Runs a statement there (see execAdmin).
void practiceExec(const QString &sql);

// The first column of every row of a query on the program's shared (default)
// connection: the database the code under test opened, in the session it set
// up (its time zone included). A failing query ends the test executable.
QVariantList sharedColumn(const QString &sql);

// Creates an empty database with a fresh unique name and returns the name.
QString createDatabase(const QString &prefix = QStringLiteral("t"));
void dropDatabase(const QString &name);

// Drops qs_revuv_system (only for tests registered with SYSTEM_DB).
void dropSystemDatabase();
// Drops qs_revuv_system and makes it again with the program's own set-up
// (as on the first contact with a server). Only for tests registered with
// SYSTEM_DB.
void resetSystemDatabase();

// Creates a practice database holding the tables and seed rows of the
// migration script (copied from a template built once per run), selects it
// as database_selected in the user settings and returns its name.
QString createPracticeDatabase(const QString &prefix = QStringLiteral("p"));

// The practice database of a test of its own: start() points the program at
// the local (test) server and makes and selects a new practice database,
// finish() closes the shared connection and drops it. Called from init() and
// cleanup(), or from initTestCase() and cleanupTestCase().
struct PracticeDatabase
{
    QString name;

    void start();
    void finish();
};

// Opens the program's shared connection anew on that database of the
// fixture server, reached at host:port (a proxy in front of it, for
// example), as the server of this start. openSharedConnectionAt(database,
// pg().host, pg().port) goes back to the server itself.
void openSharedConnectionAt(const QString &database, const QString &host, int port);

// The shared connection on that database of the fixture server through a
// proxy on this machine's port, until the returned guard goes; then on the
// server itself again.
[[nodiscard]] QScopeGuard<std::function<void()>> sharedConnectionThrough(const QString &database, quint16 port);

// Runs an SQL file with the real psql against a database of the fixture
// server, stopping at the first error. Throws std::runtime_error on failure.
void runSqlFile(const QString &path, const QString &database);

// Fills a practice database with the seed practice of the tests
// (seed_practice.sql beside this file: its comments tell which documentation
// each export run takes).
void seedPractice(const QString &database);

// Fills <application directory>/pgsql/bin with links to the real PostgreSQL
// client programs (psql, pg_dump, pg_restore).
void linkClientPrograms();

// Writes a file, making missing folders; throws std::runtime_error when it
// cannot be written.
void writeFile(const QString &path, const QByteArray &content);

// Writes an executable bash script (fake of a platform program).
void writeScript(const QString &path, const QString &body);

// Runs a query or statement on the settings file (tarv_system_settings.db)
// on a connection of its own, as another program would, and returns every
// row. A file that cannot be opened or a failing query ends the test
// executable.
QList<QStringList> settingsFileRows(const QString &sql);

// Stores a setting in the local settings file through the program's own
// service, adding the key when it is new.
void setSetting(const QString &key, const QString &value);

// Stores a network server and makes it the default of the next start; the
// connection map stays the local one of the start before.
void storeDefaultNetworkServer(const QString &host, int port);

// A loopback port that nothing listens on (taken and given back at once).
int closedPort();

// Reads a whole text file (empty when missing).
QString readFile(const QString &path);
// The same as bytes.
QByteArray readBytes(const QString &path);

// Stands in for the main window: remembers which screens were asked for.
class RecordingWindow : public IMainWindow
{
public:
    QList<int> pages;
    void renderPage(int page) override { pages.append(page); }
};

// Permission bits as the file system holds them; -1 when the file is missing.
int fileMode(const QString &path);

// While it lives, files that this process and its children write may grow
// to that size at most: a full disk, as far as a writer can tell. Writes
// beyond fail instead of ending the process.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit saved{};
    void (*previous)(int) = SIG_DFL;
};

// The data as one gzip stream, made with zlib.
QByteArray gzipped(const QByteArray &data);

// What a busy machine may add to the times the README names for work on a
// network gone silent.
inline constexpr qint64 busyMachineSeconds = 30;

// The text of the std::runtime_error the action throws; empty when none.
QString errorText(const std::function<void()> &action);

// The named child widget of that type; a missing one ends the test
// executable.
template <typename T>
T *child(QObject *parent, const QString &name)
{
    T *widget = parent->findChild<T *>(name);
    if (!widget)
        qFatal("missing widget %s", qPrintable(name));
    return widget;
}

// A left mouse click on the named child widget (which must exist).
inline void click(QObject *parent, const QString &name)
{
    QTest::mouseClick(child<QWidget>(parent, name), Qt::LeftButton);
}

// The object names of the text inputs inside root that keep a control
// character given to them: a line edit any (a tab between words is to become
// a blank), a plain-text editor any but a line break. The inner line edits
// of date edits, spin boxes and combo boxes are not looked at. Every input
// gets its old text back.
QStringList inputsTakingControlCharacters(QWidget *root);

// Whether the widget shows all of itself, its whole text for a label or a
// button: it is visible, no smaller than its size hint, and nothing it sits
// in cuts it off (up to its window, or to the scroll area that shows it).
bool showsWhole(const QWidget *widget);
// Whether nothing the widget sits in cuts it off, up to its window or to the
// scroll area that shows it.
bool insideItsView(const QWidget *widget);
// Whether a choice list shows its text whole, or, where it has no room for
// it, the cut: the whole text is then its tool tip. Either way it is visible,
// no smaller than its least size and nothing it sits in cuts it off.
bool showsTextOrItsCut(const QComboBox *combo);

// Set when something failed outside a test function (for example a message
// box that nobody expected); the test executable then exits non-zero.
void markFailure(const QString &why);

// Drops the databases of the fixture server this process made and left, and
// gives the exit code of the test executable.
int finish(int qtestResult);

// The main() of a test executable: its own folders, the application, the
// tests (with no message box left waiting for a click), the clean-up.
template <typename TestClass>
int run(int argc, char **argv)
{
    prepare();
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    requireTestScreen();
    // As the program has it.
    keepWheelToFocusedFields();
    keepWindowsOnScreen();
    showConnectionWarningsInBoxes();
    ModalDriver::failUnansweredBoxes();
    int result = 0;
    {
        TestClass tc;
        result = QTest::qExec(&tc, argc, argv);
    }
    return finish(result);
}

} // namespace testenv

// A column of a table of test cases.
Q_DECLARE_METATYPE(testenv::ProgramLogin)

#define TARV_TEST_MAIN(TestClass)                   \
    int main(int argc, char **argv)                 \
    {                                               \
        return testenv::run<TestClass>(argc, argv); \
    }

/*
 * Gives a test process its own folder, settings and PostgreSQL server, and helpers to make
 * databases, query them, provoke faults and check widgets. prepare() comes first, before the
 * application object, as it sets the environment that Qt and the program read; pg() then settles
 * once which server is used. Servers started and databases made are noted in lists for the whole
 * process: finish() drops databases left over, and an exit handler stops the servers and removes
 * the folder. Many helpers open a named connection of their own and report failure by an exception
 * or by ending the process.
 */
#include "testenv.h"

#include "appsettings.h"
#include "connexionservice.h"
#include "databaseconnection.h"
#include "installation.h"
#include "settingservice.h"
#include "systemdatabase.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <QRect>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStyleOptionComboBox>
#include <QTcpServer>
#include <QUuid>

#include <clocale>
#include <cstdlib>
#include <stdexcept>

#include <zlib.h>

#include <sys/stat.h>
#include <unistd.h>

namespace testenv {
namespace {

// Empty until prepare() has made the folder; the other paths of the test environment are built on
// it.
QString &root()
{
    static QString dir;
    return dir;
}

// Set by markFailure() and turned into the exit code by finish().
bool &failed()
{
    static bool value = false;
    return value;
}

// Holds the path of each server's info file, which is also what the fixture script is given to
// stop it. A list first built after the exit handler was registered would otherwise be destroyed
// before that handler runs.
QStringList &startedServers()
{
    // Never destroyed: the exit handler that stops the servers reads it.
    static auto *infoFiles = new QStringList;
    return *infoFiles;
}

// The databases this process made and has not dropped yet.
QStringList &createdDatabases()
{
    static QStringList names;
    return names;
}

QString fixtureScript()
{
    return QString(TARV_SOURCE_DIR) + "/tests/support/pgfixture.sh";
}

// Goes through the shell and drops its output; a server that does not stop does not keep the
// others from being stopped.
void stopStartedServers()
{
    // Runs at exit, after the application object is gone.
    for (const QString &info : startedServers())
        std::system(QString("bash '%1' stop '%2' >/dev/null 2>&1").arg(fixtureScript(), info).toLocal8Bit().constData());
    startedServers().clear();
}

// The servers go first, because the info files passed to the stop command lie in this folder. A
// TARV_KEEP_TEST_DIR that is not empty keeps the folder, but the servers are stopped all the same.
void removeRoot()
{
    stopStartedServers();
    if (!root().isEmpty() && qEnvironmentVariableIsEmpty("TARV_KEEP_TEST_DIR"))
        QDir(root()).removeRecursively();
}

} // namespace

QString scrambleKey()
{
    return QStringLiteral("Test-Key_0123456789abcdefghijKLM");
}

// The value is synced to the file before resetInstallation() is called, so a later read of the
// file finds it.
void setInstallationValue(const QString &key, const QVariant &value)
{
    QSettings ini(appDir() + "/installation.ini", QSettings::IniFormat);
    ini.setValue(key, value);
    ini.sync();
    resetInstallation();
}

void useScrambleKey(const QString &key)
{
    setInstallationValue("scramble_key", key);
}

namespace {

// The screen TARV_TEST_SCREEN asks for; null when it asks for none.
QRect testScreen()
{
    // 1280x720+100+50 gives a screen of 1280 by 720 at 100,50. Without the place, captures 3 and 4
    // are empty and toInt() makes them 0. Text of any other form counts as no screen asked for.
    const QRegularExpressionMatch screen =
        QRegularExpression(R"(^(\d+)x(\d+)(?:\+(\d+)\+(\d+))?$)").match(qEnvironmentVariable("TARV_TEST_SCREEN"));
    if (!screen.hasMatch())
        return QRect();
    return QRect(screen.captured(3).toInt(), screen.captured(4).toInt(), screen.captured(1).toInt(),
                 screen.captured(2).toInt());
}

} // namespace

// Call it once, before the application object exists: the platform, the screen and the locale are
// read from the environment when that object is made.
void prepare()
{
    QByteArray base = qgetenv("TMPDIR");
    if (base.isEmpty())
        base = "/tmp";
    QByteArray pattern = base + "/tarv-test-XXXXXX";
    // mkdtemp() replaces the X's in place, so afterwards pattern holds the real path, of a folder
    // only this user can enter.
    if (!mkdtemp(pattern.data()))
        qFatal("cannot create the test folder");
    root() = QString::fromLocal8Bit(pattern);
    // Exit handlers and the destructors of statics run in reverse order. root() has been called by
    // now, so its string is still alive when removeRoot() reads it.
    std::atexit(removeRoot);

    const QString app = root() + "/drive/Tarv";
    QDir().mkpath(app);
    QDir().mkpath(root() + "/config");
    QDir().mkpath(root() + "/tmp");
    qputenv("TARV_APP_DIR", app.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (root() + "/config").toLocal8Bit());
    // From here on, temporary files of this process and its children land inside the test folder
    // and go with it. The base above had to be read before this.
    qputenv("TMPDIR", (root() + "/tmp").toLocal8Bit());
    // A German workstation: the application object takes the locale from
    // here.
    if (testLanguage() == ServerLanguage::German) {
        // gettext heeds LANGUAGE only when the locale for messages is not C, and LC_ALL would
        // override LC_MESSAGES, so it has to go.
        qputenv("LANGUAGE", "de");
        qputenv("LC_MESSAGES", "C.UTF-8");
        qunsetenv("LC_ALL");
    }
    // A platform set by the caller stays, for instance to watch a test on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A screen of another size or place than the offscreen platform's own
    // (800 x 800 at 0,0).
    const QRect screen = testScreen();
    if (!screen.isNull() && qgetenv("QT_QPA_PLATFORM").startsWith("offscreen")) {
        const QString config = root() + "/screen.json";
        // arg() fills the lowest number left each time, so the values go in as width, height, x
        // and y, although x and y stand first in the text.
        writeFile(config, QString(R"({"screens": [{"name": "test", "x": %3, "y": %4, "width": %1, "height": %2, )"
                                  R"("logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                              .arg(screen.width())
                              .arg(screen.height())
                              .arg(screen.x())
                              .arg(screen.y())
                              .toUtf8());
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    }

    QSettings ini(app + "/installation.ini", QSettings::IniFormat);
    // pg() is called here at the latest, so a server of the test's own is up before its password
    // and port are written. Without a password or a port, fixed values stand in.
    ini.setValue("database_password", pg().password.isEmpty() ? QStringLiteral("nopassword") : pg().password);
    ini.setValue("scramble_key", scrambleKey());
    ini.setValue("drive_root", root() + "/drive");
    ini.setValue("local_port", pg().port > 0 ? pg().port : 5432);
    ini.sync();
}

void requireTestScreen()
{
    // A screen that did not take would let a test of sizes run on the
    // platform's own screen and pass there.
    const QRect wanted = testScreen();
    // Needs the application object, since there is no primary screen before it.
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!wanted.isNull() && (!screen || screen->geometry() != wanted))
        qFatal("the test screen %s was not given to this process", qPrintable(qEnvironmentVariable("TARV_TEST_SCREEN")));
}

QString rootDir()
{
    return root();
}

QString appDir()
{
    return root() + "/drive/Tarv";
}

namespace {

// The server that pgfixture.sh wrote into an info file.
PgInfo readPgInfo(const QString &path)
{
    QSettings ini(path, QSettings::IniFormat);
    PgInfo info;
    info.host = ini.value("pg/host").toString();
    info.port = ini.value("pg/port").toInt();
    info.password = ini.value("pg/password").toString();
    info.binDir = ini.value("pg/bin_dir").toString();
    // Info files without this entry use the client programs' folder; the superuser likewise falls
    // back to postgres.
    info.serverBinDir = ini.value("pg/server_bin_dir", info.binDir).toString();
    info.superuser = ini.value("pg/superuser", "postgres").toString();
    info.clusterDir = ini.value("pg/cluster_dir").toString();
    return info;
}

// Starts a throwaway server that is stopped and removed at exit. An empty
// password lets the fixture script choose one.
PgInfo startServer(const QString &info, const QString &password, ProgramLogin login, int largestFileKb = 0,
                   ServerLanguage language = ServerLanguage::English)
{
    QProcess fixture;
    // The script gets the password, file limit and language through its environment and the kind
    // of login as an argument. What is left at its default is not passed at all, but a variable
    // already set in this process still reaches the script.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!password.isEmpty())
        env.insert("TARV_PG_PASSWORD", password);
    if (largestFileKb > 0)
        env.insert("TARV_PG_FILE_LIMIT_KB", QString::number(largestFileKb));
    if (language == ServerLanguage::German)
        env.insert("TARV_PG_LANGUAGE", "de");
    fixture.setProcessEnvironment(env);
    QStringList arguments{fixtureScript(), "start", info};
    if (login == ProgramLogin::Restricted)
        arguments << "restricted";
    else if (login == ProgramLogin::CreateRole)
        arguments << "createrole";
    fixture.start("bash", arguments);
    // The script must exit within two minutes with code 0, leaving the server running behind it.
    if (!fixture.waitForFinished(120000) || fixture.exitCode() != 0)
        throw std::runtime_error(("test server did not start: " + fixture.readAllStandardError()).toStdString());
    // Noted only after a successful start, so the exit handler is left with servers that came up.
    startedServers().append(info);
    return readPgInfo(info);
}

} // namespace

// Worked out once, at the first call; later changes to the environment have no effect in this
// process. With no server of its own and no readable info file named, the result is an empty
// PgInfo, so callers must expect that.
const PgInfo &pg()
{
    static const PgInfo info = [] {
        // A test that drops and remakes the system database works on a
        // server of its own, so that it can run beside the others.
        if (qEnvironmentVariableIsSet("TARV_TEST_OWN_SERVER")) {
            // The info file of the server lies in the test folder, so that folder must exist
            // first.
            if (root().isEmpty())
                qFatal("testenv::prepare() has not run");
            try {
                // TARV_TEST_PROGRAM_LOGIN=createrole: the program's login
                // is no superuser, as on a practice's network server.
                const ProgramLogin login = qEnvironmentVariable("TARV_TEST_PROGRAM_LOGIN") == "createrole"
                                               ? ProgramLogin::CreateRole
                                               : ProgramLogin::Superuser;
                return startServer(root() + "/own-server.ini", QString(), login, 0, testLanguage());
            } catch (const std::runtime_error &e) {
                qFatal("%s", e.what());
            }
        }
        const QString path = qEnvironmentVariable("TARV_TEST_PG_INFO");
        if (path.isEmpty() || !QFile::exists(path))
            return PgInfo();
        return readPgInfo(path);
    }();
    return info;
}

PgInfo startExtraServer(bool restricted)
{
    return startExtraServer(restricted ? ProgramLogin::Restricted : ProgramLogin::Superuser);
}

PgInfo startExtraServer(ProgramLogin login, int largestFileKb, ServerLanguage language)
{
    const QString info = QString("%1/extra-server-%2.ini").arg(rootDir()).arg(startedServers().size());
    // Uses the main server's password, so the one prepare() wrote to installation.ini fits this
    // server too.
    return startServer(info, pg().password, login, largestFileKb, language);
}

// Reads the environment at each call, so prepare() can ask before anything else is set up.
ServerLanguage testLanguage()
{
    return qEnvironmentVariable("TARV_TEST_LANGUAGE") == "de" ? ServerLanguage::German : ServerLanguage::English;
}

namespace {

QStringList texts(const QVariantList &values)
{
    QStringList strings;
    for (const QVariant &value : values)
        strings << value.toString();
    return strings;
}

} // namespace

QStringList intakeRoles(const PgInfo &server)
{
    // The doubled backslash reaches the server as a single one and makes the underscore literal; a
    // bare underscore in LIKE would match any character.
    return texts(execAsSuperuser(server, "SELECT rolname FROM pg_roles WHERE rolname LIKE 'tarv\\_script\\_%' ORDER BY 1"));
}

// Each entry reads as the role, a colon and the session's latest statement.
QStringList intakeSessions(const PgInfo &server)
{
    return texts(execAsSuperuser(server, "SELECT usename || ': ' || query FROM pg_stat_activity "
                                         "WHERE usename LIKE 'tarv\\_script\\_%'"));
}

// Checks two sources of messages: the division by zero is worded by the server, the failed
// connection by the client library in this process. Both must be German. A statement that
// unexpectedly succeeds gives an empty text and so false.
bool speaksGerman(const PgInfo &server)
{
    const auto failure = [](const PgInfo &at, const QString &sql) {
        try {
            execAsSuperuser(at, sql);
        } catch (const std::runtime_error &e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    };
    PgInfo nowhere = server;
    // A host that starts with a slash is taken as the folder of a Unix socket. This one holds
    // none, so the connection fails without any network.
    nowhere.host = rootDir() + "/no-server";
    return failure(server, "SELECT 1/0").contains("Division durch null", Qt::CaseInsensitive)
           && failure(nowhere, "SELECT 1").contains("fehlgeschlagen");
}

// Both old values are saved in the initialisers, before the body changes them. Language and locale
// belong to the whole process, so other threads are affected as long as the object lives.
GermanClient::GermanClient() : language(qgetenv("LANGUAGE")), messages(::setlocale(LC_MESSAGES, nullptr))
{
    // The catalogues are read by the language; the locale must not be C,
    // which has none.
    qputenv("LANGUAGE", "de");
    ::setlocale(LC_MESSAGES, "C.UTF-8");
}

GermanClient::~GermanClient()
{
    // Saved as empty means that the variable was unset or empty; both end as unset.
    if (language.isEmpty())
        qunsetenv("LANGUAGE");
    else
        qputenv("LANGUAGE", language);
    ::setlocale(LC_MESSAGES, messages.constData());
}

// Returns the first column of the rows, and throws when the connection or the statement fails. The
// connection has a fixed name and lives for one call, so no session stays behind in the database.
QVariantList execAsSuperuser(const PgInfo &server, const QString &sql, const QString &database)
{
    const QString name = "testenv_superuser";
    QString error;
    QVariantList values;
    {
        // The inner block ends the handle and the query before removeDatabase(), which must not
        // run while either is in use. For that reason the error is kept as text and thrown only
        // afterwards.
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", name);
        db.setHostName(server.host);
        db.setPort(server.port);
        db.setUserName(server.superuser);
        db.setPassword(server.password);
        db.setDatabaseName(database);
        if (!db.open()) {
            error = "connection failed: " + db.lastError().text();
        } else {
            QSqlQuery query(db);
            if (!query.exec(sql))
                error = "statement failed: " + query.lastError().text();
            while (query.next())
                values << query.value(0);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
    return values;
}

// Works only for a server on this machine, as the folder is made directly in the file system.
// Returns the folder also when the tablespace was there already.
QString createTablespace(const PgInfo &server, const QString &name)
{
    // Beside the server's data, so that it goes with the server's folder.
    const QString folder = server.clusterDir + "/tablespace-" + name;
    if (!QDir().mkpath(folder))
        throw std::runtime_error(("could not make the tablespace folder " + folder).toStdString());
    // The server takes only a folder of the user it runs as: the owner of
    // its data, another user when the tests run as root.
    struct stat data;
    if (::stat(QFile::encodeName(server.clusterDir + "/data").constData(), &data) != 0
        || (::geteuid() == 0 && ::chown(QFile::encodeName(folder).constData(), data.st_uid, data.st_gid) != 0))
        throw std::runtime_error(
            ("could not give the tablespace folder to the server's user: " + folder).toStdString());
    // A server kept from an earlier run of the test has it already.
    if (execAsSuperuser(server, QString("SELECT 1 FROM pg_tablespace WHERE spcname = '%1'").arg(name)).isEmpty())
        execAsSuperuser(server, QString("CREATE TABLESPACE \"%1\" LOCATION '%2'").arg(name, folder));
    return folder;
}

// Recognises the server by its port, read again from each info file. Throws when none matches or
// the script fails; after a failure the server stays listed, so the exit handler tries once more.
void stopExtraServer(const PgInfo &server)
{
    for (const QString &info : startedServers()) {
        if (readPgInfo(info).port != server.port)
            continue;
        QProcess fixture;
        fixture.start("bash", {fixtureScript(), "stop", info});
        if (!fixture.waitForFinished(60000) || fixture.exitCode() != 0)
            throw std::runtime_error(("extra server did not stop: " + fixture.readAllStandardError()).toStdString());
        startedServers().removeAll(info);
        // Leaves at once, because the list that the loop walks has just been changed.
        return;
    }
    throw std::runtime_error("no such extra server");
}

// Runs this same test program again for a single test function and returns without waiting; the
// caller's process object must outlive the run.
void startSelf(QProcess &process, const QString &testFunction, const QMap<QString, QString> &environment)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The same server, never one of its own.
    if (env.contains("TARV_TEST_OWN_SERVER")) {
        // A server of this process is handed to the child through its info file. Without that the
        // child would start another one.
        env.remove("TARV_TEST_OWN_SERVER");
        env.insert("TARV_TEST_PG_INFO", root() + "/own-server.ini");
    }
    // Entered last, so the caller's values win over the inherited ones and those set above.
    for (auto entry = environment.cbegin(); entry != environment.cend(); ++entry)
        env.insert(entry.key(), entry.value());
    process.setProcessEnvironment(env);
    // The child's output appears directly in that of this process.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QCoreApplication::applicationFilePath(), {testFunction});
}

// Gives the child's exit code, or -1 when it crashed or did not finish within five minutes.
int runOnScreen(const QString &testFunction, const QString &screen)
{
    QProcess process;
    startSelf(process, testFunction, {{"TARV_TEST_SCREEN", screen}});
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

void forgetTestConnexion()
{
    // The shared handle is moved off it first, so nothing holds it any more.
    DatabaseConnection::instance().configure("test_unused");
    QSqlDatabase::removeDatabase("test_connexion");
}

// Reuses a handle of that name: one already open on the same database is returned as it is, while
// one on another database is closed and redirected. A failed open is not reported here; callers
// ask isOpen() on the result.
QSqlDatabase openServerConnection(const QString &connectionName, const QString &database)
{
    QSqlDatabase db = QSqlDatabase::contains(connectionName) ? QSqlDatabase::database(connectionName, false)
                                                             : QSqlDatabase::addDatabase("QPSQL", connectionName);
    if (db.isOpen() && db.databaseName() == database)
        return db;
    db.close();
    db.setHostName(pg().host);
    db.setPort(pg().port);
    db.setUserName("postgres");
    db.setPassword(pg().password);
    db.setDatabaseName(database);
    db.open();
    return db;
}

// The handles are closed but stay registered, so openServerConnection() can open them again under
// the same name. Other connections are left alone.
void closeServerConnections()
{
    for (const QString &name : QSqlDatabase::connectionNames()) {
        if (name.startsWith("testenv_"))
            QSqlDatabase::database(name, false).close();
    }
}

// Keeps one session open per database, so what belongs to a session, such as an advisory lock,
// lasts from one call to the next. That open session also stands in the way of dropping its
// database.
void execAdmin(const QString &sql, const QString &database)
{
    QSqlDatabase db = openServerConnection("testenv_admin_" + database, database);
    if (!db.isOpen())
        throw std::runtime_error(("admin connection failed: " + db.lastError().text()).toStdString());
    QSqlQuery query(db);
    if (!query.exec(sql))
        throw std::runtime_error(("admin statement failed: " + query.lastError().text()).toStdString());
}

namespace {

// Names both the role and the prepared transaction, so only one PreparedLock can exist on a server
// at a time.
const QString lockRole = QStringLiteral("tarv_test_sperre");

// Runs the statements in turn on a session of their own, which ends after
// them; throws at the first that fails.
void runInOwnSession(const QStringList &statements, const QString &database)
{
    QString error;
    {
        QSqlDatabase db = openServerConnection("testenv_own_session", database);
        if (!db.isOpen())
            error = db.lastError().text();
        for (const QString &statement : statements) {
            QSqlQuery query(db);
            // After the first error the remaining statements are passed over, and the text names
            // the one that failed. With a failed connection none is run.
            if (!error.isEmpty() || query.exec(statement))
                continue;
            error = statement + ": " + query.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("testenv_own_session");
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
}

} // namespace

// A prepared transaction keeps its locks although its session has ended, so no session can be
// terminated to free them. The role is set inside the transaction and therefore owns it. The
// server must allow prepared transactions, which PostgreSQL by default does not.
PreparedLock::PreparedLock(const QString &database, const QString &statement) : database(database)
{
    runInOwnSession({"CREATE ROLE " + lockRole}, "postgres");
    try {
        runInOwnSession({"BEGIN", statement, "SET LOCAL ROLE " + lockRole, "PREPARE TRANSACTION '" + lockRole + "'"},
                        database);
    } catch (const std::runtime_error &) {
        // The destructor does not run for an object whose constructor threw, so the role has to be
        // removed here.
        runInOwnSession({"DROP ROLE " + lockRole}, "postgres");
        throw;
    }
}

PreparedLock::~PreparedLock()
{
    // The rollback must run in the database where the transaction was prepared, and comes before
    // the role that owns it is dropped. An exception leaving a destructor would end the process,
    // so a failure is noted for finish() instead.
    try {
        runInOwnSession({"ROLLBACK PREPARED '" + lockRole + "'"}, database);
        runInOwnSession({"DROP ROLE " + lockRole}, "postgres");
    } catch (const std::runtime_error &e) {
        markFailure(QString("the prepared lock could not be released: ") + e.what());
    }
}

QString lockWaitText(const QString &database)
{
    return QString("Die Datenbank „%1“ ist gesperrt: Eine andere Sitzung hält dort eine Sperre, und Tarv hat 30 "
                   "Sekunden vergeblich darauf gewartet, dass sie frei wird. Bitte versuchen Sie es später noch "
                   "einmal. Bleibt die Sperre bestehen, beenden Sie die andere Sitzung oder Transaktion auf dem "
                   "Datenbankserver.")
        .arg(database);
}

StalledServer::StalledServer() : port(pg().port)
{
    // The first line of this file is the process id of the server's main process. If it cannot be
    // read, stop() finds no usable id and returns false.
    QFile pidFile(pg().clusterDir + "/data/postmaster.pid");
    if (pidFile.open(QIODevice::ReadOnly))
        pid = pidFile.readLine().trimmed().toInt();
}

StalledServer::~StalledServer()
{
    goOn();
}

// Halts only the main process, the one that starts sessions. The kernel still completes new
// connections into the listening queue, where they wait, while sessions already open go on.
bool StalledServer::stop()
{
    stopped = pid > 0 && ::kill(pid, SIGSTOP) == 0;
    return stopped;
}

// May be called repeatedly; without a successful stop() before it, it sends nothing. The
// destructor calls it too, so the server does not stay halted after a failed test.
void StalledServer::goOn()
{
    if (stopped)
        ::kill(pid, SIGCONT);
    stopped = false;
}

bool StalledServer::sessionWaits() const
{
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(table);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (const QByteArray &line : lines.mid(1)) {
            // local address, remote address, state (0A: listening),
            // "sent:received" queues: for a listening socket the kernel's
            // table gives the connections it has not taken as its receive
            // queue.
            const QList<QByteArray> fields = line.simplified().split(' ');
            // Numbers in the table are hexadecimal: port 5432 appears as 1538 after the colon of
            // the local address. Queues of 00000000:00000001 mean one connection waiting to be
            // taken.
            if (fields.size() > 4 && fields[3] == "0A" && fields[1].split(':').value(1).toInt(nullptr, 16) == port
                && fields[4].split(':').value(1).toInt(nullptr, 16) > 0)
                return true;
        }
    }
    return false;
}

// For checks that have to work: a failed connection or query ends the process instead of throwing.
// The session ends with the call, so it does not hinder a later drop of the database.
QList<QVariantList> serverRows(const QString &sql, const QString &database)
{
    QList<QVariantList> rows;
    {
        QSqlDatabase db = openServerConnection("testenv_rows", database);
        if (!db.isOpen())
            qFatal("check connection to %s: %s", qPrintable(database), qPrintable(db.lastError().text()));
        QSqlQuery query(db);
        if (!query.exec(sql))
            qFatal("query on the test server failed: %s", qPrintable(query.lastError().text()));
        while (query.next()) {
            QVariantList row;
            for (int i = 0; i < query.record().count(); ++i)
                row << query.value(i);
            rows << row;
        }
        // Query and connection are finished before the block ends, so removeDatabase() finds
        // nothing in use.
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase("testenv_rows");
    return rows;
}

QVariantList serverColumn(const QString &sql, const QString &database)
{
    QVariantList values;
    for (const QVariantList &row : serverRows(sql, database))
        values << row.value(0);
    return values;
}

// The practice database is the one named by the database_selected setting, which
// createPracticeDatabase() sets.
QList<QVariantList> practiceRows(const QString &sql)
{
    return serverRows(sql, AppSettings::value("database_selected").toString());
}

QVariantList practiceColumn(const QString &sql)
{
    return serverColumn(sql, AppSettings::value("database_selected").toString());
}

// An invalid QVariant when the query gives no row; a null in the database also counts as null, so
// the two look alike to isNull().
QVariant practiceValue(const QString &sql)
{
    return practiceColumn(sql).value(0);
}

void practiceExec(const QString &sql)
{
    execAdmin(sql, AppSettings::value("database_selected").toString());
}

QVariantList sharedColumn(const QString &sql)
{
    // Runs on Qt's default connection, not on one of the testenv connections, so it sees what that
    // session sees, its uncommitted changes included.
    QSqlQuery query;
    if (!query.exec(sql))
        qFatal("check query: %s", qPrintable(query.lastError().text()));
    QVariantList values;
    while (query.next())
        values.append(query.value(0));
    return values;
}

QString createDatabase(const QString &prefix)
{
    // Twelve hexadecimal digits of a UUID keep parallel test processes apart. Lower case lets the
    // name also be used without quotes: the prefix Intake gives a name such as
    // intake_3f9a0c51b2de.
    const QString name = (prefix + "_" + QUuid::createUuid().toString(QUuid::Id128).left(12)).toLower();
    execAdmin(QString("CREATE DATABASE \"%1\"").arg(name));
    createdDatabases().append(name);
    return name;
}

namespace {

// DROP DATABASE … WITH (FORCE), also on servers older than 13, which lack
// it: the sessions in it are ended first, and the drop is tried again while
// they go. As the server's superuser: a login that is none may not end every
// process in it (an autovacuum worker, an administrator's session).
void dropForced(const QString &name)
{
    const QString quoted = "\"" + QString(name).replace('"', "\"\"") + "\"";
    // The number holds the major version times 10000: 12.4 reports 120004 and takes the longer
    // way, 13.0 reports 130000.
    if (serverColumn("SHOW server_version_num", "postgres").value(0).toInt() >= 130000) {
        execAsSuperuser(pg(), "DROP DATABASE IF EXISTS " + quoted + " WITH (FORCE)");
        return;
    }
    // Ending a session only sends it a signal, and new ones may come in meanwhile, so both steps
    // are repeated every 50 ms. After 20 seconds the last error is passed on.
    QDeadlineTimer deadline(20000);
    for (;;) {
        execAsSuperuser(pg(), QString("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '%1' "
                                      "AND pid <> pg_backend_pid()")
                                  .arg(QString(name).replace('\'', "''")));
        try {
            execAsSuperuser(pg(), "DROP DATABASE IF EXISTS " + quoted);
            return;
        } catch (const std::runtime_error &) {
            if (deadline.hasExpired())
                throw;
            QThread::msleep(50);
        }
    }
}

} // namespace

void dropDatabase(const QString &name)
{
    dropForced(name);
    // Reached only after the drop succeeded; otherwise the name stays listed and finish() tries
    // again.
    createdDatabases().removeAll(name);
}

void dropSystemDatabase()
{
    // Close our own admin handle on it first, or the drop would wait for it.
    const QString handle = "testenv_admin_qs_revuv_system";
    if (QSqlDatabase::contains(handle))
        QSqlDatabase::database(handle, false).close();
    dropForced("qs_revuv_system");
}

void resetSystemDatabase()
{
    dropSystemDatabase();
    // Made by the program's own set-up, from the scripts embedded in it.
    setUpSystemDatabase({pg().host, pg().port});
}

QString createPracticeDatabase(const QString &prefix)
{
    // Every practice database of a run is a copy of one template made from
    // the migration script; the advisory lock keeps parallel test processes
    // from building it twice or copying it while it is being built.
    const QString templateName = "tarv_practice_template";
    // The lock belongs to the session that execAdmin() keeps open for the postgres database, so it
    // holds across the calls below. Another process waits here until it is released.
    execAdmin("SELECT pg_advisory_lock(7311)");
    try {
        bool exists = false;
        {
            // Borrows that same session, already open because of the lock; the false keeps Qt from
            // opening it itself.
            QSqlDatabase db = QSqlDatabase::database("testenv_admin_postgres", false);
            QSqlQuery query(db);
            query.prepare("SELECT 1 FROM pg_database WHERE datname = :name");
            query.bindValue(":name", templateName);
            exists = query.exec() && query.next();
        }
        if (!exists) {
            // Built under another name and renamed at the end, so the template's name never stands
            // for a half-built database. What an interrupted run left is dropped first. A template
            // already there is used as it is.
            const QString building = templateName + "_build";
            execAdmin(QString("DROP DATABASE IF EXISTS %1").arg(building));
            execAdmin(QString("CREATE DATABASE %1").arg(building));
            // psql has exited when this returns. That matters, as PostgreSQL neither renames nor
            // copies a database while other sessions are connected to it.
            runSqlFile(QString(TARV_SOURCE_DIR) + "/resources/migrations/V1__init_database.sql", building);
            execAdmin(QString("ALTER DATABASE %1 RENAME TO %2").arg(building, templateName));
        }
        const QString name = (prefix + "_" + QUuid::createUuid().toString(QUuid::Id128).left(12)).toLower();
        execAdmin(QString("CREATE DATABASE \"%1\" TEMPLATE %2").arg(name, templateName));
        createdDatabases().append(name);
        execAdmin("SELECT pg_advisory_unlock(7311)");
        // Points the practice helpers, such as practiceRows(), at the new database.
        AppSettings::setValue("database_selected", name);
        return name;
    } catch (...) {
        // Since the session stays open, the lock would not go by itself, and other test processes
        // would wait for it.
        execAdmin("SELECT pg_advisory_unlock(7311)");
        throw;
    }
}

void PracticeDatabase::start()
{
    useLocalConnexion();
    name = createPracticeDatabase();
}

// May be called without start() or twice, as an empty name means there is nothing to drop. The
// default connection is closed first, so it is not cut off by the forced drop.
void PracticeDatabase::finish()
{
    if (name.isEmpty())
        return;
    QSqlDatabase::database(QSqlDatabase::defaultConnection, false).close();
    dropDatabase(name);
    name.clear();
}

void openSharedConnectionAt(const QString &database, const QString &host, int port)
{
    QVariantMap server;
    server.insert("host", host);
    server.insert("port", port);
    server.insert("username", "postgres");
    AppSettings::setValue("remote_connexion", server);
    // The old connection is released and removed before the new one is opened, so that no handle
    // remains on the former host and port.
    DatabaseConnection::instance().release();
    QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
    DatabaseConnection::instance().openDatabase(database);
}

QScopeGuard<std::function<void()>> sharedConnectionThrough(const QString &database, quint16 port)
{
    openSharedConnectionAt(database, "127.0.0.1", port);
    // Runs when the caller's guard goes out of scope, so the guard must be kept for as long as the
    // detour is wanted. The database name is captured by value, as the caller's string may be gone
    // by then.
    return QScopeGuard<std::function<void()>>([database] {
        useLocalConnexion();
        openSharedConnectionAt(database, "localhost", pg().port);
    });
}

void runSqlFile(const QString &path, const QString &database)
{
    QProcess psql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Keeps psql from asking for the password, which would leave the script waiting.
    env.insert("PGPASSWORD", pg().password);
    psql.setProcessEnvironment(env);
    // ON_ERROR_STOP makes psql end with an error code at the first failing statement; by default
    // it would carry on and exit with 0.
    psql.start(pg().binDir + "/psql", {"-h", pg().host, "-p", QString::number(pg().port), "-U", "postgres", "-d",
                                       database, "-v", "ON_ERROR_STOP=1", "-q", "-f", path});
    if (!psql.waitForFinished(60000) || psql.exitStatus() != QProcess::NormalExit || psql.exitCode() != 0)
        throw std::runtime_error(
            ("SQL script failed: " + path + ": " + psql.readAllStandardError()).toStdString());
}

void seedPractice(const QString &database)
{
    runSqlFile(QString(TARV_SOURCE_DIR) + "/tests/support/seed_practice.sql", database);
}

void linkClientPrograms()
{
    const QString bin = appDir() + "/pgsql/bin";
    QDir().mkpath(bin);
    for (const char *program : {"psql", "pg_dump", "pg_restore"}) {
        // QFile::link() does not replace an existing file, so a link from an earlier call is
        // removed first.
        QFile::remove(bin + "/" + program);
        QFile::link(pg().binDir + "/" + program, bin + "/" + program);
    }
}

// Makes missing folders on the way and replaces an existing file whole.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(("cannot write " + path).toStdString());
    file.write(content);
}

void writeScript(const QString &path, const QString &body)
{
    writeFile(path, "#!/bin/bash\n" + body.toUtf8());
    // Readable and executable for everyone and writable for the owner: mode 0755.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                    | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

// Reads the SQLite file through a connection of its own, so it shows what has been committed to
// the file. Values come back as text, and a null becomes an empty string.
QList<QStringList> settingsFileRows(const QString &sql)
{
    QList<QStringList> rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "testenv_settings_file");
        db.setDatabaseName(appDir() + "/tarv_system_settings.db");
        if (!db.open())
            qFatal("cannot open the settings file: %s", qPrintable(db.lastError().text()));
        QSqlQuery query(db);
        if (!query.exec(sql))
            qFatal("query on the settings file failed: %s", qPrintable(query.lastError().text()));
        while (query.next()) {
            QStringList row;
            for (int i = 0; i < query.record().count(); ++i)
                row << query.value(i).toString();
            rows << row;
        }
    }
    QSqlDatabase::removeDatabase("testenv_settings_file");
    return rows;
}

void setSetting(const QString &key, const QString &value)
{
    SettingService service;
    SettingModel setting = service.getByKey(key);
    setting.setMkey(key);
    setting.setMvalue(value);
    // An id of 0 marks a key that is not stored yet, so it is inserted; otherwise the existing
    // entry is updated.
    if (setting.id() == 0)
        service.save(setting);
    else
        service.update(setting);
}

void storeDefaultNetworkServer(const QString &host, int port)
{
    ConnexionModel server;
    server.setHost(host);
    server.setPort(port);
    ConnexionService().save(server);
    setSetting("remote_as_default_database", "true");
    useLocalConnexion();
}

// Lets the system pick a free port and gives it up again, so a connection to it is refused as long
// as no other program takes it.
int closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}

int fileMode(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // Drops the file type and keeps the permission, setuid, setgid and sticky bits: 0100644
    // becomes 0644. The result -1 means that the file cannot be examined.
    return int(info.st_mode & 07777);
}

// Makes writes fail beyond a size, as on a full disk. With SIGXFSZ ignored, such a write returns
// an error instead of ending the process. Limit and signal setting apply to the whole process, and
// children started meanwhile inherit them.
FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    getrlimit(RLIMIT_FSIZE, &saved);
    previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    // Only the soft limit is lowered; lowering the hard one could not be undone without
    // privileges.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    // The limit is lifted before the signal gets its old effect back, so no write in between can
    // end the process.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
}

QByteArray gzipped(const QByteArray &data)
{
    z_stream stream {};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The output has room for the worst case, so a single deflate() call with Z_FINISH can
    // complete. The buffer is cut to the real length afterwards.
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// Empty when the action throws nothing. Exceptions not derived from std::runtime_error pass
// through to the caller.
QString errorText(const std::function<void()> &action)
{
    try {
        action();
    } catch (const std::runtime_error &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

QString readFile(const QString &path)
{
    return QString::fromUtf8(readBytes(path));
}

// A file that cannot be opened gives the same empty result as an empty one, so a caller who cares
// must check for its existence.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns the object names of the inputs that let control characters through. Each text is put
// back afterwards, but the fields' change signals are sent all the same.
QStringList inputsTakingControlCharacters(QWidget *root)
{
    QStringList taking;
    for (QLineEdit *edit : root->findChildren<QLineEdit *>()) {
        QWidget *owner = edit->parentWidget();
        // The line edits inside spin boxes and combo boxes belong to those widgets and are passed
        // over.
        if (qobject_cast<QAbstractSpinBox *>(owner) || qobject_cast<QComboBox *>(owner))
            continue;
        const QString before = edit->text();
        edit->setText("a\x01\tb\n");
        // In a single line the control character and the final line break must vanish and the tab
        // become a space.
        if (edit->text() != "a b")
            taking.append(edit->objectName());
        edit->setText(before);
    }
    for (QPlainTextEdit *editor : root->findChildren<QPlainTextEdit *>()) {
        const QString before = editor->toPlainText();
        editor->setPlainText("a\x01\tb\n");
        // In a text of several lines the tab must vanish as well, while the line break stays.
        if (editor->toPlainText() != "ab\n")
            taking.append(editor->objectName());
        editor->setPlainText(before);
    }
    return taking;
}

// True when the widget is visible, at least as large as its text needs and not cut off by a
// parent.
bool showsWhole(const QWidget *widget)
{
    // A text that wraps needs its height for the width it has.
    const bool wraps = widget->hasHeightForWidth();
    const int width = wraps ? widget->minimumSizeHint().width() : widget->sizeHint().width();
    const int height = wraps ? widget->heightForWidth(widget->width()) : widget->sizeHint().height();
    if (!widget->isVisible() || widget->width() < width || widget->height() < height)
        return false;
    return insideItsView(widget);
}

// Carries the widget's rectangle up through its parents, up to the window, and fails at the first
// that cuts it off. At a scroll area's viewport the walk ends, with the area's own place left
// unchecked.
bool insideItsView(const QWidget *widget)
{
    QRect area = widget->rect();
    for (const QWidget *inner = widget; !inner->isWindow(); inner = inner->parentWidget()) {
        const QWidget *outer = inner->parentWidget();
        area.translate(inner->pos());
        // The overlap equals the area only if the area lies wholly inside. A widget 20 high at y
        // 90 in a parent 100 high loses its lower half and fails.
        if ((area & outer->rect()) != area)
            return false;
        // What a scroll area shows, the user scrolls to.
        auto *scrollArea = qobject_cast<const QAbstractScrollArea *>(outer->parentWidget());
        if (scrollArea && scrollArea->viewport() == outer)
            return true;
    }
    return true;
}

bool showsTextOrItsCut(const QComboBox *combo)
{
    const QSize least = combo->minimumSizeHint();
    if (!combo->isVisible() || combo->width() < least.width() || combo->height() < least.height()
        || !insideItsView(combo))
        return false;
    // Asks the style for the room it gives the text itself, without frame and arrow, under the
    // combo box's present state.
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.frame = combo->hasFrame();
    option.subControls = QStyle::SC_All;
    const QRect room =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    // Its text on one line, a pixel in from each side.
    const QString line = combo->currentText().replace('\n', ' ');
    const bool whole = combo->fontMetrics().horizontalAdvance(line) <= room.width() - 2;
    // The tooltip has to match either way: with 120 pixels of room, a text up to 118 wide must
    // have none, and a wider one must have the full text as its tooltip.
    return combo->toolTip() == (whole ? QString() : combo->currentText());
}

// For places that cannot fail a test directly, such as a destructor; the run goes on, and finish()
// reports the failure at its end.
void markFailure(const QString &why)
{
    failed() = true;
    qCritical("%s", qPrintable(why));
}

// Pass it the result of the test run and use what it returns as the exit code. A failure noted by
// markFailure() turns a 0 into 1, while any other result is kept.
int finish(int qtestResult)
{
    // What a test made and did not drop (it failed, or made a database in
    // its body) goes now, so the shared server does not fill up.
    for (const QString &name : QStringList(createdDatabases())) {
        try {
            dropDatabase(name);
        } catch (const std::runtime_error &e) {
            // A database that cannot be dropped is only warned about and does not change the
            // result.
            qWarning("%s", e.what());
        }
    }
    if (qtestResult == 0 && failed())
        return 1;
    return qtestResult;
}

} // namespace testenv

/*
 * Tests the start-up of the program, its screen switching and its closing by running real
 * MainWindow objects against a prepared installation folder. Shell scripts replace pg_ctl and the
 * settings tools and log their calls, small named widgets replace the screens, and a recording
 * launcher replaces the start of a second process. The tests set up PATH, the stored settings and
 * the target server, open a window, and then compare the message boxes, tool logs and recorded
 * launches with what they expect. The earlier tests open and close windows of their own, while the
 * later ones share one window that is created on first use. Settings, hooks and environment
 * variables are global to the process, so a test that changes them has to put them back or rely on
 * cleanup().
 */
#include "hooks.h"
#include "appsettings.h"
#include "connexionservice.h"
#include "constants.h"
#include "databaseconnection.h"
#include "help.h"
#include "installation.h"
#include "localserver.h"
#include "mainwindow.h"
#include "modaldriver.h"
#include "pageenum.h"
#include "restart.h"
#include "screenfactory.h"
#include "settingservice.h"
#include "testenv.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QTabWidget>

#include <memory>
#include <stdexcept>

namespace {

// Compared character by character with the message box, line breaks included, so a change of
// wording in the program has to be repeated here.
const QString unreachableText =
    "Ihre Netzwerk-Datenbank konnte nicht erreicht werden.\nDie Anwendung wird mit der lokalen Datenbank neu "
    "starten.\n\nBitte prüfen Sie die Einstellungen der Netzwerk-Zugriffe";
// A plain C string on purpose: QTest::ignoreMessage then expects exactly this message, whereas the
// tests that pass a QRegularExpression match a pattern.
const char *const unreachableLog = "We were unable to connect to your database. You will be redirected to the local "
                                   "database. Make sure you enter a reachable IP address in the remote settings";

QString app()
{
    return testenv::appDir();
}

QString binDir()
{
    return app() + "/pgsql/bin";
}

QString settingsDir()
{
    return app() + "/settings";
}

// Each fake tool writes its name and working directory into tools.log.
void writeTool(const QString &name)
{
    // "pwd -P" prints the directory with symbolic links resolved, which is why driveRoot() uses
    // the canonical path for the comparison. The script needs just echo and pwd, which common
    // shells have built in, so it does not depend on the PATH that some tests cripple.
    testenv::writeScript(settingsDir() + "/" + name + ".sh",
                         QString("echo \"%1 $(pwd -P)\" >> \"%2/tools.log\"\n").arg(name, app()));
}

// Gives one entry per run, in the order of the runs. Skipping empty parts drops the piece after
// the last line break; without that, a single run would count as two entries.
QStringList toolRuns()
{
    return testenv::readFile(app() + "/tools.log").split('\n', Qt::SkipEmptyParts);
}

// Resolves symbolic links so that the result equals what the fake tools log with "pwd -P".
QString driveRoot()
{
    return QDir(DRIVE_ROOT()).canonicalPath();
}

using testenv::closedPort;
using testenv::forgetTestConnexion;
using testenv::setInstallationValue;
using testenv::setSetting;

// The recorded system scripts of the fixture server, with the time each ran.
QStringList recordedScripts()
{
    // Script name and time are joined into one string, so comparing two such lists also reveals a
    // script that ran a second time under the same name.
    QStringList result;
    for (const QVariantList &row :
         testenv::serverRows("SELECT script, applied_at FROM system_script_versions ORDER BY version",
                             "qs_revuv_system"))
        result << row.value(0).toString() + " " + row.value(1).toString();
    return result;
}

// Makes the newest stored network server the default of the next start.
void storeDefaultNetworkServer(const QString &host, int port)
{
    // Marks the permission tool as already done, so a start with this server does not run it and
    // shows no box because of it.
    setSetting("full_permission_pgsql", "true");
    testenv::storeDefaultNetworkServer(host, port);
}

// What a restart would have started. The launcher set in initTestCase() appends one of these
// instead of creating a process, so the tests can inspect the command line and environment.
struct Launch
{
    QString program;
    QStringList arguments;
    QProcessEnvironment environment;
};

} // namespace

// Qt Test runs the private slots in the order of their declaration and calls cleanup() after each
// test function and data row. The helpers in the plain private section are not slots, so they are
// not taken for tests.
class TestStartup : public QObject
{
    Q_OBJECT

    QByteArray originalPath;
    // Filled by the launcher from initTestCase() and emptied by cleanup(), so a test sees just the
    // restarts it caused itself.
    QList<Launch> launches;
    // What the builder of screen 2 throws: nothing, a runtime_error or another std::exception.
    QString failScreen;
    // The window shared by the tests that call runningWindow(). It stays open between them, so a
    // test that closes it and is followed by others has to show it again.
    std::unique_ptr<MainWindow> running;
    // 0 means that the restricted server has not been started yet; afterwards it holds the same
    // port as the member restricted.
    int restrictedPort = 0;
    testenv::PgInfo restricted;

    // A server on which "postgres" may not create databases.
    int restrictedServer()
    {
        // The server is started on first use and then shared, so tests that do not need it cost
        // nothing. A test that alters a role on it must undo that, because the next test meets the
        // same server.
        if (restrictedPort == 0) {
            restricted = testenv::startExtraServer(true);
            restrictedPort = restricted.port;
        }
        return restrictedPort;
    }

    // Builds on the PATH saved in initTestCase() and not on the current one, so repeated calls do
    // not pile up entries and a PATH crippled by a test is replaced.
    void configurePath()
    {
        qputenv("PATH", binDir().toUtf8() + ":" + originalPath);
    }

    // Waits until the start-up has shown its first screen.
    void waitForFirstScreen(MainWindow &window)
    {
        QTRY_VERIFY_WITH_TIMEOUT(window.centralWidget() && window.centralWidget()->objectName().startsWith("page_"),
                                 20000);
    }

    // Creates the shared window on the first call and waits for its first screen. PATH and the
    // connexion are set up beforehand because the start-up work begins in the constructor. Later
    // calls return the window as the previous test left it, so callers first render the page they
    // want to begin from.
    MainWindow &runningWindow()
    {
        if (!running) {
            configurePath();
            useLocalConnexion();
            forgetTestConnexion();
            running = std::make_unique<MainWindow>();
            running->show();
            waitForFirstScreen(*running);
        }
        return *running;
    }

    // Holds one line of arguments per call of the fake pg_ctl. cleanup() does not remove this log,
    // so a test that compares it deletes the file first.
    QString pgCtlLog()
    {
        return testenv::readFile(app() + "/pg_ctl.log");
    }

    // Starts on the network server 127.0.0.1:port, stored as the default, and
    // waits until the start gives up: one message box, answered with OK, and
    // a restart on the local server asked for, before any screen was shown.
    void startOnNetworkServerThatFallsBack(int port, ModalDriver &driver)
    {
        storeDefaultNetworkServer("127.0.0.1", port);
        configurePath();
        forgetTestConnexion();
        // The answer has to be queued before the window exists, because the box is modal and
        // appears while the test is waiting in the event loop.
        driver.press(QMessageBox::Ok);
        {
            MainWindow window;
            window.show();
            // The choice of the server is already made once the window is constructed and shown;
            // the connection attempt follows later. Checking it here proves that the start really
            // aimed at the network server before it gave up.
            QCOMPARE(AppSettings::value("remote_connexion").toMap().value("port").toInt(), port);
            QVERIFY(AppSettings::value("IS_CURRENT_NETWORK_REMOTE").toBool());
            // A recorded launch is the sign that the start has given up, since the launcher notes
            // the restart instead of carrying it out.
            QTRY_VERIFY_WITH_TIMEOUT(!launches.isEmpty(), 30000);
            QVERIFY(!window.centralWidget()->objectName().startsWith("page_"));
        }
        // Leaving the block destroyed the window, which sets off the stop of the local server. The
        // wait keeps that stop from running into the next test.
        waitForLocalServerStop(10000);
        // Takes the network server back as the default, so that the next start, here or in a later
        // test, uses the local one.
        setSetting("remote_as_default_database", "false");

        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Critical);
        // The program has dropped the chosen server by now. Together with the fallback mark in the
        // environment this is what leads the next process to the local server.
        QVERIFY(!AppSettings::value("remote_connexion").isValid());
        QCOMPARE(launches.size(), 1);
        QCOMPARE(launches[0].environment.value("TARV_FALLBACK_RESTART"), QString("1"));
    }

    // Starts on a local server at localPort (the installation's own port is
    // set again afterwards) and waits until the start ends the program: one
    // message box, answered with OK, and no restart.
    void startOnLocalServerThatEnds(int localPort, ModalDriver &driver)
    {
        // Read before the value is overwritten, as it is needed to put the installation's own port
        // back below.
        const int port = LOCAL_SERVER_PORT();
        setInstallationValue("local_port", localPort);
        setSetting("full_permission_pgsql", "true");
        clearRemoteConnexion();
        configurePath();
        forgetTestConnexion();
        driver.press(QMessageBox::Ok);
        {
            MainWindow window;
            window.show();
            // Ending the program shows itself as the window being closed; there is no launch to
            // wait for on this path.
            QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 30000);
        }
        waitForLocalServerStop(10000);
        // Restored before the comparisons, because a failing QCOMPARE leaves the function at once
        // and later tests would then start on the wrong port.
        setInstallationValue("local_port", port);

        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Critical);
        QVERIFY(launches.isEmpty());
    }

private slots:
    void initTestCase()
    {
        originalPath = qgetenv("PATH");
        // This pg_ctl just logs its arguments and starts no server. A window on the local server
        // therefore reaches its first screen only if something already listens on the local port.
        testenv::writeScript(binDir() + "/pg_ctl", QString("echo \"$@\" >> \"%1/pg_ctl.log\"\n").arg(app()));
        for (const char *tool : {"path_settings", "path_settings_extended", "pgsql_permissions_germany",
                                 "pgsql_permissions_english"})
            writeTool(tool);

        // Stand-ins for the screens of the other areas; 3 stays unregistered.
        for (int page : {0, 1, 4, 5, 6, 11, 12, 13, 14, 15, 16}) {
            // The page number is captured by value and a new widget is built per call, as a screen
            // is deleted when it is replaced. The object name is what the tests use to recognise
            // the screen.
            hooks().screens[page] = [page] {
                auto *screen = new QWidget();
                screen->setObjectName(QString("page_%1").arg(page));
                return screen;
            };
        }
        // Captures this, so failScreen is read when the screen is built and not when it is
        // registered. A test can switch the failure on and off around a single renderPage() call.
        hooks().screens[2] = [this]() -> QWidget * {
            if (failScreen == "runtime_error")
                throw std::runtime_error("Verbindungsfehler: database \"praxis\" does not exist");
            // std::out_of_range derives from std::logic_error, so a handler written for
            // std::runtime_error alone would miss it. The text is the same as above, so both data
            // rows can expect the same message box.
            if (failScreen == "out_of_range")
                throw std::out_of_range("Verbindungsfehler: database \"praxis\" does not exist");
            auto *screen = new QWidget();
            screen->setObjectName("page_2");
            return screen;
        };

        // Replaces the start of a process for the whole run. The unnamed third argument is not
        // recorded, so no test can say anything about it.
        instanceLauncher() = ([this](const QString &program, const QStringList &arguments, const QString &,
                                  const QProcessEnvironment &environment) {
            launches.append({program, arguments, environment});
        });
    }

    // Runs after failed tests too, which makes it the place for state that tests do not restore
    // themselves: PATH, the fallback mark, the recorded launches and the tool log. Stored settings
    // and the pg_ctl log are left alone.
    void cleanup()
    {
        qputenv("PATH", originalPath);
        qunsetenv("TARV_FALLBACK_RESTART");
        launches.clear();
        QFile::remove(app() + "/tools.log");
    }

    // The shared window is destroyed first, while the launcher is still in place for whatever its
    // closing does. The launcher captures this and is cleared so that it does not outlive the test
    // object.
    void cleanupTestCase()
    {
        running.reset();
        instanceLauncher() = {};
        hooks().onMainWindowClose = {};
    }

    // storedValid says whether "remote_connexion" already has a value, as it does after the start
    // screen has chosen a server. With no such value the local server is chosen even if a default
    // is set. If a server is requested and a default is set as well, the default wins: the row
    // "requested and default" expects db.praxis.test and not requested.test. The last row keeps
    // the network flag although no server is stored and the host falls back to localhost.
    void serverChoice_data()
    {
        QTest::addColumn<bool>("storedValid");
        QTest::addColumn<bool>("requested");
        QTest::addColumn<bool>("isDefault");
        QTest::addColumn<bool>("serverStored");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("network");

        QTest::newRow("first start, default set") << false << false << true << true << "localhost" << false;
        QTest::newRow("after fallback, requested") << false << true << false << true << "localhost" << false;
        QTest::newRow("neither requested nor default") << true << false << false << true << "localhost" << false;
        QTest::newRow("default") << true << false << true << true << "db.praxis.test" << true;
        QTest::newRow("requested by the start screen") << true << true << false << true << "requested.test" << true;
        QTest::newRow("requested and default") << true << true << true << true << "db.praxis.test" << true;
        QTest::newRow("default without stored server") << true << false << true << false << "localhost" << true;
    }

    void serverChoice()
    {
        QFETCH(bool, storedValid);
        QFETCH(bool, requested);
        QFETCH(bool, isDefault);
        QFETCH(bool, serverStored);
        QFETCH(QString, host);
        QFETCH(bool, network);

        ConnexionService service;
        // Removes the servers of earlier rows and tests, since getLatest() would otherwise find
        // one in the row that expects none to be stored.
        for (const ConnexionModel &row : service.getAll())
            service.remove(row.id());
        if (serverStored) {
            ConnexionModel server;
            server.setHost("db.praxis.test");
            server.setPort(5433);
            service.save(server);
        }

        if (storedValid) {
            // What the start screen writes before it restarts on the network server.
            QVariantMap map{{"id", 7}, {"host", "requested.test"}, {"port", 6000}, {"username", "postgres"}};
            AppSettings::setValue("remote_connexion", map);
        } else {
            clearRemoteConnexion();
        }
        // Written before the call, because chooseDatabaseServer() takes the request from the
        // settings and not from an argument.
        AppSettings::setValue("remote_connexion_requested", requested);

        chooseDatabaseServer(isDefault, service);

        const QVariantMap map = AppSettings::value("remote_connexion").toMap();
        QCOMPARE(map.value("host").toString(), host);
        if (host == "db.praxis.test") {
            QCOMPARE(map.value("port").toInt(), 5433);
            // Host and port could be right by accident; the id proves that the map was filled from
            // the stored row.
            QCOMPARE(map.value("id").toInt(), service.getLatest().id());
        }
        if (host == "localhost")
            QCOMPARE(map.value("port").toInt(), LOCAL_SERVER_PORT());
        QCOMPARE(AppSettings::value("IS_CURRENT_NETWORK_REMOTE").toBool(), network);
        // The request counts for one start and is consumed by the choice, also in the rows where
        // it was false or was not followed.
        QVERIFY(!AppSettings::value("remote_connexion_requested").isValid());
    }

    void pathCheck_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("configured");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("finalText");

        const QString entry = binDir();
        // The room left for the existing PATH once the entry, a slash and a separator are added
        // within 1024 characters. With an entry of 40 characters this is 1024 - 42 = 982.
        const int limit = 1024 - (entry + "/:").size();
        const QString normalDone = "Die Konfiguration ist abgeschlossen. Bitte starten Sie die Software neu.";
        const QString extendedDone = "Die Konfiguration ist abgeschlossen. Bitte starten Sie den Rechner neu.";

        QTest::newRow("entry first") << entry + ":/usr/bin:/bin" << true << "" << "";
        QTest::newRow("entry with slash, last") << "/usr/bin:" + entry + "/" << true << "" << "";
        QTest::newRow("entry alone") << entry << true << "" << "";
        // Folder names are compared with regard to case, so the entry in capitals does not count
        // as configured.
        QTest::newRow("other letter case") << "/usr/bin:" + entry.toUpper() << false << "path_settings" << normalDone;
        // The entry has to match a whole PATH element; being the beginning of a longer folder name
        // is not enough.
        QTest::newRow("longer folder name") << entry + "2:/usr/bin" << false << "path_settings" << normalDone;
        QTest::newRow("empty") << "" << false << "path_settings" << normalDone;
        // "/usr/bin:" has 9 characters, so this PATH is exactly limit long. With limit 982 it is 9
        // + 973 = 982, and the added 42 give 1024, which the normal tool still handles.
        QTest::newRow("at the length limit")
            << "/usr/bin:" + QString(limit - 9, 'a') << false << "path_settings" << normalDone;
        // One character more gives 1025 in the same example, which switches to the extended tool
        // and to the text that asks for a restart of the computer.
        QTest::newRow("one over the length limit")
            << "/usr/bin:" + QString(limit - 8, 'a') << false << "path_settings_extended" << extendedDone;
    }

    void pathCheck()
    {
        QFETCH(QString, path);
        QFETCH(bool, configured);
        QFETCH(QString, tool);
        QFETCH(QString, finalText);

        qputenv("PATH", path.toUtf8());
        ModalDriver driver;
        // Two boxes are expected: the announcement before the tool runs and the result after it. A
        // configured PATH queues no answer, as no box may appear.
        if (!configured)
            driver.press(QMessageBox::Ok).press(QMessageBox::Ok);

        QCOMPARE(checkPathConfiguration(), configured);

        if (configured) {
            QVERIFY(driver.boxes.isEmpty());
            QVERIFY(toolRuns().isEmpty());
            return;
        }
        // One comparison covers three facts: the right tool was picked, it ran once, and its
        // working directory was the drive root.
        QCOMPARE(toolRuns(), QStringList{tool + " " + driveRoot()});
        QCOMPARE(driver.boxes.size(), 2);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Information);
        QCOMPARE(driver.boxes[0].title, QString("Alert"));
        QCOMPARE(driver.boxes[0].text,
                 QString("Ihr Rechner muss vor der Benutzung der Software konfiguriert werden. Ihr Betriebssystem "
                         "wird Sie um Ihre Bewilligen bitten. Bitte Ihre Zustimmung gewähren."));
        QCOMPARE(driver.boxes[1].icon, QMessageBox::Information);
        QCOMPARE(driver.boxes[1].title, QString("Alert"));
        QCOMPARE(driver.boxes[1].text, finalText);
    }

    // The short PATH used here would normally lead to path_settings, yet the missing extended tool
    // already stops the check. Both tools therefore have to be present, whichever one is needed.
    void pathToolMissing()
    {
        const QString tool = settingsDir() + "/path_settings_extended.sh";
        QVERIFY(QFile::rename(tool, tool + ".away"));
        qputenv("PATH", "/usr/bin:/bin");
        ModalDriver driver;
        driver.press(QMessageBox::Ok);

        const bool result = checkPathConfiguration();
        // The tool goes back before the checks, since a failing check returns at once and later
        // tests need the tool.
        QFile::rename(tool + ".away", tool);

        QVERIFY(!result);
        QVERIFY(toolRuns().isEmpty());
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(driver.boxes[0].title, QString("Settings"));
        QCOMPARE(driver.boxes[0].text,
                 QString("Das Konfiguration-Tool wurde nicht gefunden. Bitte wenden Sie sich an das Support an."));
    }

    void pathToolCannotRun()
    {
        // The tools run from the drive root; without it they cannot start.
        const QString root = installation().driveRoot;
        // The tool scripts themselves stay in place, so this takes a different path from a missing
        // tool: the announcement appears first and the failure is told in a second box.
        setInstallationValue("drive_root", testenv::rootDir() + "/no_such_drive");
        qputenv("PATH", "/usr/bin:/bin");
        ModalDriver driver;
        driver.press(QMessageBox::Ok).press(QMessageBox::Ok);

        const bool result = checkPathConfiguration();
        setInstallationValue("drive_root", root);

        QVERIFY(!result);
        QVERIFY(toolRuns().isEmpty());
        QCOMPARE(driver.boxes.size(), 2);
        QCOMPARE(driver.boxes[1].text, QString("Die Konfiguration ist fehlgeschlagen. Bitte die Software neu starten."));
    }

    // The tool depends on the language alone. The C locale is treated like English, and a language
    // without a tool gives an empty path, which the tests use as their sign to skip.
    void permissionToolPath_data()
    {
        QTest::addColumn<QLocale::Language>("language");
        QTest::addColumn<QString>("tool");
        QTest::newRow("German") << QLocale::German << "/settings/pgsql_permissions_germany_link.lnk";
        QTest::newRow("English") << QLocale::English << "/settings/pgsql_permissions_english_link.lnk";
        QTest::newRow("C locale") << QLocale::C << "/settings/pgsql_permissions_english_link.lnk";
        QTest::newRow("French") << QLocale::French << "";
    }

    void permissionToolPath()
    {
        QFETCH(QLocale::Language, language);
        QFETCH(QString, tool);
        const QString path = pgsqlPermissionToolPath(language);
        QCOMPARE(path, tool.isEmpty() ? QString() : app() + tool);
        // The path names a shortcut, but what gets run is the script that shortcutScript() derives
        // from it, so the script is what has to exist.
        if (!tool.isEmpty())
            QVERIFY(QFile::exists(shortcutScript(path)));
    }

    void permissionToolRuns()
    {
        const QString tool = pgsqlPermissionToolPath(QLocale::system().language());
        if (tool.isEmpty())
            QSKIP("The system language of this machine has no permission tool.");
        // Strips the folder and the last suffix, so a script "abc.sh" gives "abc", the form in
        // which the fake tools log their name.
        const QString name = QFileInfo(shortcutScript(tool)).completeBaseName();

        QVERIFY(runPgsqlPermissionTool());
        QCOMPARE(toolRuns(), QStringList{name + " " + driveRoot()});

        const QString script = shortcutScript(tool);
        QVERIFY(QFile::rename(script, script + ".away"));
        // A pattern is used because the message goes on after the colon. The expectation has to be
        // set before the call, and the test fails if the message does not come.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Pgsql Rechte-Tool nicht gefunden: "));
        const bool result = runPgsqlPermissionTool();
        QFile::rename(script + ".away", script);
        QVERIFY(!result);
        // Still the one run from the first half, which shows that the failed second call started
        // nothing.
        QCOMPARE(toolRuns().size(), 1);
    }

    void startupStartsServerAndShowsFirstScreen_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("menuVisible");
        QTest::newRow("signed out") << false << "page_11" << false;
        QTest::newRow("signed in") << true << "page_0" << true;
    }

    void startupStartsServerAndShowsFirstScreen()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, page);
        QFETCH(bool, menuVisible);

        // Creates the table if no start has done so yet, since the DELETE below would fail without
        // it. The emptied table makes this a first start: the permission tool has not run and no
        // network server is the default.
        testenv::settingsFileRows("CREATE TABLE IF NOT EXISTS tarv_settings (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                  "mkey TEXT, mvalue TEXT)");
        testenv::settingsFileRows("DELETE FROM tarv_settings");
        // The log is compared as a whole further down, so lines from earlier windows must be gone.
        QFile::remove(app() + "/pg_ctl.log");
        configurePath();
        clearRemoteConnexion();
        AppSettings::setValue("IS_LOGIN", signedIn);
        forgetTestConnexion();
        int leftoverRuns = 0;
        hooks().removeLeftovers = [&leftoverRuns] { ++leftoverRuns; };
        // The hook holds a reference to the local counter. The guard is declared after the counter
        // and is therefore destroyed before it, which also holds when a failing check leaves the
        // function early.
        const auto noHook = qScopeGuard([] { hooks().removeLeftovers = {}; });

        {
            MainWindow window;
            window.show();
            QCOMPARE(window.windowTitle(), QString("Tarv"));
            QVERIFY(window.menuBar()->isHidden());
            // No events have been processed since show(), so the start-up must still be at its
            // loading label. If the window connected to the server before returning to the event
            // loop, the cast would give null here.
            auto *label = qobject_cast<QLabel *>(window.centralWidget());
            QVERIFY(label);
            QCOMPARE(label->text(), QString("Database Server Loading..."));
            QCOMPARE(AppSettings::value("remote_connexion").toMap().value("host").toString(), QString("localhost"));
            QVERIFY(QDir(app() + "/tmpfiles").exists());

            // The permission tool ran once and its success is remembered.
            QCOMPARE(toolRuns().size(), 1);
            QCOMPARE(SettingService().getByKey("full_permission_pgsql").mvalue(), QString("true"));

            waitForFirstScreen(window);
            QCOMPARE(window.centralWidget()->objectName(), page);
            QCOMPARE(window.menuBar()->isVisible(), menuVisible);
            QVERIFY(!AppSettings::value("IS_CURRENT_NETWORK_REMOTE").toBool());
            // What work cut off earlier left is looked for once, after the
            // first screen.
            QCOMPARE(leftoverRuns, 0);
            QTRY_COMPARE_WITH_TIMEOUT(leftoverRuns, 1, 10000);
        }
        // The stop begins with the destruction of the window. The log comparison below needs its
        // line, so the test has to wait for it first.
        waitForLocalServerStop(10000);

        const QString data = QDir::toNativeSeparators(app() + "/pgsql/data");
        const QString log = QDir::toNativeSeparators(app() + "/pgsql/log.txt");
        // Exactly two calls are expected: the start with data folder and log file, then the stop
        // with the data folder. A second start or a missing stop would change the text.
        QCOMPARE(pgCtlLog(), QString("-D %1 -l %2 start\nstop -D %1\n").arg(data, log));

        // A later start does not run the permission tool again.
        QFile::remove(app() + "/tools.log");
        {
            // Constructing the window is enough, without showing it, because the permission tool
            // is dealt with in the constructor.
            MainWindow again;
        }
        QVERIFY(toolRuns().isEmpty());
        waitForLocalServerStop(10000);
    }

    // A start right after a close meets the closed instance's server still
    // stopping (its stop held back here, as on a busy machine): it starts
    // its server once the stop is over, and that server then answers.
    void startAfterASlowStopComesUpWithItsServer()
    {
        // This test needs a server that truly stops and starts, so it gets one of its own and
        // leaves the shared fixture server running.
        const testenv::PgInfo local = testenv::startExtraServer(testenv::ProgramLogin::Superuser);
        const QString cluster = local.clusterDir;
        // While this file exists, the script below delays a stop. The script puts blanks around
        // its arguments so that " stop " matches as a whole word even in first place, and then
        // replaces the arguments with ones for the extra server. Under root it switches to the
        // owner of the data folder, since PostgreSQL's programs refuse to run as root.
        const QString hold = app() + "/hold-stop";
        // pg_ctl of a real local server, run by the owner of its data; while
        // the file hold exists, a stop waits 3 s before it asks the server.
        testenv::writeScript(
            binDir() + "/pg_ctl",
            QString("case \" $* \" in\n"
                    "*\" stop \"*) [ -e '%1' ] && sleep 3; set -- -D '%2/data' -m fast -w stop ;;\n"
                    "*) set -- -D '%2/data' -l '%2/server.log' -w "
                    "-o '-p %3 -k %2/socket -c listen_addresses=localhost -c fsync=off' start ;;\n"
                    "esac\n"
                    "if [ \"$(id -u)\" -eq 0 ]; then exec runuser -u \"$(stat -c %U '%2/data')\" -- '%4/pg_ctl' \"$@\"; fi\n"
                    "exec '%4/pg_ctl' \"$@\"\n")
                .arg(hold, cluster)
                .arg(local.port)
                .arg(local.serverBinDir));
        const int port = LOCAL_SERVER_PORT();
        // Later tests expect the pg_ctl that only logs and the installation's own port. The guard
        // brings both back however the test ends.
        const auto restore = qScopeGuard([this, port, hold] {
            QFile::remove(hold);
            testenv::writeScript(binDir() + "/pg_ctl", QString("echo \"$@\" >> \"%1/pg_ctl.log\"\n").arg(app()));
            setInstallationValue("local_port", port);
        });
        setInstallationValue("local_port", local.port);
        setSetting("full_permission_pgsql", "true");
        clearRemoteConnexion();
        configurePath();
        // Opens a real connection to ask the server, turning the exception of a failed attempt
        // into false.
        const auto answers = [&local] {
            try {
                testenv::execAsSuperuser(local, "SELECT 1");
                return true;
            } catch (const std::runtime_error &) {
                return false;
            }
        };

        {
            // The server runs from the start of this window on.
            forgetTestConnexion();
            MainWindow closed;
            closed.show();
            waitForFirstScreen(closed);
            QVERIFY(answers());
            // Written while the first window is still open. Its destruction at the end of the
            // block gives the stop command, and that stop is the one to be delayed.
            testenv::writeFile(hold, "");
        }
        {
            // There is deliberately no wait between the two blocks: the new window has to be
            // created while the stop of the previous one is still pending.
            forgetTestConnexion();
            MainWindow next;
            next.show();
            waitForFirstScreen(next);
            // Waits for the pending stop to be over while the new window stays open. Without this,
            // the check below could be answered by the old server shortly before it goes down.
            waitForLocalServerStop(30000);
            QVERIFY2(answers(), qPrintable(testenv::readFile(cluster + "/server.log").right(1500)));
            // Lifts the delay before this window is destroyed, so its own stop does not wait the 3
            // seconds.
            QFile::remove(hold);
        }
        waitForLocalServerStop(30000);
    }

    void permissionToolFailureWarns()
    {
        // Removes the remembered success, as the start would otherwise not try the permission tool
        // at all.
        testenv::settingsFileRows("DELETE FROM tarv_settings WHERE mkey = 'full_permission_pgsql'");
        configurePath();
        const QString tool = shortcutScript(pgsqlPermissionToolPath(QLocale::system().language()));
        QFile::rename(tool, tool + ".away");
        ModalDriver driver;
        driver.press(QMessageBox::Ok);
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Pgsql Rechte-Tool nicht gefunden: "));
        {
            MainWindow window;
        }
        // Put back before the comparisons, for a failing one would leave the later tests without
        // the tool.
        QFile::rename(tool + ".away", tool);
        waitForLocalServerStop(10000);

        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Warning);
        QCOMPARE(driver.boxes[0].title, QString("Alert"));
        QCOMPARE(driver.boxes[0].text, QString("Der volle Zugriff zu pgsql könnte nicht aktiviert werden"));
        // An id of 0 stands for a setting that is not stored. A failure leaves no trace there, so
        // the next start tries the tool again.
        QCOMPARE(SettingService().getByKey("full_permission_pgsql").id(), 0);
    }

    // A tool that ends with an error is reported as failed, never as done.
    void failingToolIsReported_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::newRow("Path tool") << "path_settings";
        // The name is empty if the system language has no permission tool; the test then skips
        // this row.
        QTest::newRow("permission tool")
            << QFileInfo(shortcutScript(pgsqlPermissionToolPath(QLocale::system().language()))).completeBaseName();
    }

    void failingToolIsReported()
    {
        QFETCH(QString, tool);
        if (tool.isEmpty())
            QSKIP("The system language of this machine has no permission tool.");
        const QString script = settingsDir() + "/" + tool + ".sh";
        // The script logs its run before it ends with code 3. The log proves that the tool was
        // started, so the failure can only have been taken from its exit code.
        testenv::writeScript(script, QString("echo \"%1 $(pwd -P)\" >> \"%2/tools.log\"\nexit 3\n").arg(tool, app()));
        testenv::settingsFileRows("DELETE FROM tarv_settings WHERE mkey = 'full_permission_pgsql'");
        ModalDriver driver;
        // The two tools are reached in different ways: the Path tool through
        // checkPathConfiguration(), the permission tool through the constructor of the window.
        if (tool == "path_settings") {
            qputenv("PATH", "/usr/bin:/bin");
            driver.press(QMessageBox::Ok).press(QMessageBox::Ok);
            QVERIFY(!checkPathConfiguration());
            QCOMPARE(driver.boxes.size(), 2);
            QCOMPARE(driver.boxes[1].text,
                     QString("Die Konfiguration ist fehlgeschlagen. Bitte die Software neu starten."));
        } else {
            configurePath();
            driver.press(QMessageBox::Ok);
            {
                MainWindow window;
            }
            waitForLocalServerStop(10000);
            QCOMPARE(driver.boxes.size(), 1);
            QCOMPARE(driver.boxes[0].icon, QMessageBox::Warning);
            QCOMPARE(driver.boxes[0].text, QString("Der volle Zugriff zu pgsql könnte nicht aktiviert werden"));
            QCOMPARE(SettingService().getByKey("full_permission_pgsql").id(), 0);
        }
        QCOMPARE(toolRuns().size(), 1);
        // Puts the succeeding version of the script back for the tests that follow.
        writeTool(tool);
    }

    // A network server without the system database gets it on the first
    // contact and shows the sign-in; a second start changes nothing there.
    void firstContactSetsUpNetworkServer()
    {
        // Without the system database the first of the two starts below has to create it, and the
        // second finds it complete.
        testenv::dropSystemDatabase();
        storeDefaultNetworkServer("127.0.0.1", testenv::pg().port);
        AppSettings::setValue("IS_LOGIN", false);
        configurePath();

        QStringList recorded;
        for (int start = 0; start < 2; ++start) {
            // Needed before each of the two starts, so that the second one makes contact anew and
            // does not build on the connexion of the first.
            forgetTestConnexion();
            {
                MainWindow window;
                window.show();
                waitForFirstScreen(window);
                QCOMPARE(window.centralWidget()->objectName(), QString("page_11"));
                QVERIFY(AppSettings::value("IS_CURRENT_NETWORK_REMOTE").toBool());
            }
            waitForLocalServerStop(10000);
            // Taken after the first start only. The second start must leave names and times as
            // they are, which the last comparison checks.
            if (start == 0)
                recorded = recordedScripts();
        }
        setSetting("remote_as_default_database", "false");

        QCOMPARE(recorded.size(), 3);
        QVERIFY(recorded[0].startsWith("01_qs_databases.sql "));
        QVERIFY(recorded[1].startsWith("02_users.sql "));
        QVERIFY(recorded[2].startsWith("03_older_installations.sql "));
        QCOMPARE(recordedScripts(), recorded);
    }

    // A network server newer than the workstation's PostgreSQL programs: the
    // first contact says once that backup, restore and registration need
    // newer ones, and which package brings them; the start goes on. Any
    // other server starts without a word.
    void firstContactWarnsOfProgramsTooOld()
    {
        testenv::linkClientPrograms();
        testenv::dropSystemDatabase();
        storeDefaultNetworkServer("127.0.0.1", testenv::pg().port);
        AppSettings::setValue("IS_LOGIN", false);
        configurePath();
        // PostgreSQL gives its version as one number: 160004 stands for 16.4, so dividing by 10000
        // gives the major version 16 and the remainder gives 4.
        const int server = testenv::serverColumn("SHOW server_version_num", "postgres").value(0).toInt();
        QProcess pgDump;
        pgDump.start(binDir() + "/pg_dump", {"--version"});
        QVERIFY(pgDump.waitForFinished());
        // Picks the major version out of a line such as "pg_dump (PostgreSQL) 15.6", giving 15. If
        // the pattern does not match, toInt() gives 0, which the check below catches.
        const int programs = QRegularExpression("\\(PostgreSQL\\) (\\d+)")
                                 .match(QString::fromUtf8(pgDump.readAllStandardOutput()))
                                 .captured(1)
                                 .toInt();
        QVERIFY(programs > 0);
        // Compares major versions only. Server 16 with programs 15 is too old, server 16.4 with
        // programs 16.1 is not. Which branch the test takes depends on what is installed on the
        // machine.
        const bool tooOld = server / 10000 > programs;

        ModalDriver driver;
        if (tooOld)
            driver.press(QMessageBox::Ok);
        forgetTestConnexion();
        {
            MainWindow window;
            window.show();
            waitForFirstScreen(window);
            QCOMPARE(window.centralWidget()->objectName(), QString("page_11"));
        }
        waitForLocalServerStop(10000);
        setSetting("remote_as_default_database", "false");

        if (!tooOld) {
            QCOMPARE(driver.boxes.size(), 0);
            return;
        }
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Warning);
        // Each arg() call replaces all places with the lowest number left, so the server's major
        // version appears both in the version and in the package name.
        QCOMPARE(driver.boxes[0].text,
                 QString("Der Datenbankserver hat die PostgreSQL-Version %1.%2, die PostgreSQL-Programme dieses "
                         "Arbeitsplatzes (psql, pg_dump, pg_restore) haben die Version %3. Für Sicherung, "
                         "Wiederherstellung und die Anmeldung einer Datenbank aus einer SQL-Datei braucht Tarv die "
                         "Programme der Version des Servers oder einer neueren.\n\nBitte lassen Sie auf diesem "
                         "Arbeitsplatz das Paket „postgresql-client-%1“ installieren.")
                     .arg(server / 10000)
                     .arg(server % 10000)
                     .arg(programs));
    }

    // A network server where the set-up fails: the message names it, and the
    // program restarts on the local server, where sign-in and settings work.
    void networkServerRefusingSetUpFallsBack()
    {
        const int port = restrictedServer();
        ModalDriver driver;
        startOnNetworkServerThatFallsBack(port, driver);
        // A failed check inside the helper returns from the helper and not from here. Without this
        // test the code below could read driver.boxes[0] from an empty list.
        if (QTest::currentTestFailed())
            return;

        const QString text = driver.boxes[0].text;
        QVERIFY2(text.startsWith(QString("Die Systemdatenbank qs_revuv_system konnte auf dem Datenbankserver "
                                         "127.0.0.1:%1 nicht angelegt werden: ")
                                     .arg(port)),
                 qPrintable(text));
        // The reason in the middle of the text is PostgreSQL's own wording, so the program has to
        // pass on the server's error and not just its own message.
        QVERIFY2(text.contains("permission denied to create database"), qPrintable(text));
        QVERIFY2(text.endsWith("\n\nDie Anwendung wird mit der lokalen Datenbank neu starten.\n\nBitte prüfen Sie "
                               "die Einstellungen der Netzwerk-Zugriffe."),
                 qPrintable(text));

        // The restarted program: on the local server, up to the sign-in.
        qputenv("TARV_FALLBACK_RESTART", "1");
        forgetTestConnexion();
        {
            MainWindow window;
            window.show();
            waitForFirstScreen(window);
            QCOMPARE(window.centralWidget()->objectName(), QString("page_11"));
            QCOMPARE(AppSettings::value("remote_connexion").toMap().value("host").toString(), QString("localhost"));
            QVERIFY(!AppSettings::value("IS_CURRENT_NETWORK_REMOTE").toBool());
        }
        waitForLocalServerStop(10000);
        setSetting("remote_as_default_database", "false");
    }

    // A network server that answers but does not let the program in is told
    // at once with its reason, not waited for as a silent one.
    void refusingServerIsToldWithItsReason_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("undo");
        QTest::addColumn<QString>("reason");
        // An expiry date in the past makes PostgreSQL refuse password logins of the role, although
        // the server is reachable and answers.
        QTest::newRow("login refused") << "ALTER ROLE postgres VALID UNTIL '2000-01-01'"
                                       << "ALTER ROLE postgres VALID UNTIL 'infinity'"
                                       << "Der Datenbankserver hat geantwortet, die Anmeldung von Tarv aber abgelehnt";
        // A limit of 0 leaves the role no connection, and -1 means no limit. PostgreSQL does not
        // apply the limit to superusers, so this works because "postgres" is an ordinary role on
        // the restricted server.
        QTest::newRow("no connection free") << "ALTER ROLE postgres CONNECTION LIMIT 0"
                                            << "ALTER ROLE postgres CONNECTION LIMIT -1"
                                            << "Der Datenbankserver nimmt keine weitere Verbindung an";
    }

    void refusingServerIsToldWithItsReason()
    {
        QFETCH(QString, refusal);
        QFETCH(QString, undo);
        QFETCH(QString, reason);
        // Has to come before the refusal is set up, since this call fills the member restricted
        // that the next line connects to.
        const int port = restrictedServer();
        testenv::execAsSuperuser(restricted, refusal);
        // The server is shared with other tests, so the role is repaired on each way out of the
        // function, the early return included.
        auto back = qScopeGuard([&] { testenv::execAsSuperuser(restricted, undo); });
        ModalDriver driver;
        startOnNetworkServerThatFallsBack(port, driver);
        if (QTest::currentTestFailed())
            return;

        const QString text = driver.boxes[0].text;
        QVERIFY2(text.startsWith(QString("Tarv erreicht den Datenbankserver 127.0.0.1:%1. %2").arg(port).arg(reason)),
                 qPrintable(text));
        QVERIFY2(text.endsWith("\n\nDie Anwendung wird mit der lokalen Datenbank neu starten.\n\nBitte prüfen Sie "
                               "die Einstellungen der Netzwerk-Zugriffe."),
                 qPrintable(text));
    }

    // The local server itself refuses: the message, and the program ends.
    void localServerRefusingSetUpEnds()
    {
        ModalDriver driver;
        startOnLocalServerThatEnds(restrictedServer(), driver);
        if (QTest::currentTestFailed())
            return;

        QVERIFY2(driver.boxes[0].text.contains(QString("localhost:%1 nicht angelegt werden: ").arg(restrictedPort)),
                 qPrintable(driver.boxes[0].text));
        QVERIFY(driver.boxes[0].text.endsWith("\n\nDie Anwendung wird beendet.\n\nBitte wenden Sie sich an den "
                                              "Support."));
    }

    void unconfiguredPathEndsTheStart()
    {
        qputenv("PATH", "/usr/bin:/bin");
        // The test compares the whole log at its end, so calls from earlier tests must not be in
        // it.
        QFile::remove(app() + "/pg_ctl.log");
        ModalDriver driver;
        driver.press(QMessageBox::Ok).press(QMessageBox::Ok);
        bool closed = false;
        hooks().onMainWindowClose = ([&closed](MainWindow &) { closed = true; });
        {
            MainWindow window;
            window.show();
            QTRY_VERIFY(!window.isVisible());
            QVERIFY(closed);
            // The window still has the central widget it was built with. Not even the loading
            // label was put in, so the start ended before it turned to the server.
            QVERIFY(window.centralWidget()->objectName() == "centralwidget");
        }
        hooks().onMainWindowClose = {};
        waitForLocalServerStop(10000);
        QCOMPARE(toolRuns().size(), 1);
        // No server was started, but the stop command is still given.
        QCOMPARE(pgCtlLog(), QString("stop -D %1\n").arg(QDir::toNativeSeparators(app() + "/pgsql/data")));
    }

    void unreachableServerRestartsOnLocal()
    {
        ModalDriver driver;
        // The expectation must be registered before the start, because the message is logged while
        // the helper waits.
        QTest::ignoreMessage(QtCriticalMsg, unreachableLog);
        startOnNetworkServerThatFallsBack(closedPort(), driver);
        if (QTest::currentTestFailed())
            return;

        QCOMPARE(driver.boxes[0].title, QString("Alert"));
        QCOMPARE(driver.boxes[0].text, unreachableText);
        QCOMPARE(launches[0].program, QCoreApplication::applicationFilePath());
        // The first argument is the program itself, which the launch carries separately, so it is
        // left out of the list.
        QCOMPARE(launches[0].arguments, QCoreApplication::arguments().mid(1));
        QCOMPARE(launches[0].environment.value("TARV_WAIT_FOR_PID"),
                 QString::number(QCoreApplication::applicationPid()));
    }

    void unreachableLocalServerAfterFallbackEnds()
    {
        // Marks this start as the restart after a fallback. An unreachable local server then has
        // to end the program; another restart would only meet the same server again.
        qputenv("TARV_FALLBACK_RESTART", "1");
        ModalDriver driver;
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^The local database could not be reached"));
        startOnLocalServerThatEnds(closedPort(), driver);
        if (QTest::currentTestFailed())
            return;

        QVERIFY(driver.boxes[0].text.contains("Die Anwendung wird beendet."));
    }

    void restartKeepsArguments()
    {
        // The running process carries the mark itself, so it would be inherited if the new
        // environment were a plain copy. The loop checks that an ordinary restart leaves it out.
        qputenv("TARV_FALLBACK_RESTART", "1");
        restartApplication();
        restartApplication();
        QCOMPARE(launches.size(), 2);
        for (const Launch &launch : launches) {
            QCOMPARE(launch.arguments, QCoreApplication::arguments().mid(1));
            QCOMPARE(launch.environment.value("TARV_WAIT_FOR_PID"), QString::number(QCoreApplication::applicationPid()));
            // Only the restart after a failed start-up is marked as such.
            QVERIFY(!launch.environment.contains("TARV_FALLBACK_RESTART"));
        }
    }

    void renderPage_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("menuVisible");
        for (int page : {0, 1, 2, 4, 5, 6, 15, 16})
            QTest::addRow("page %d", page) << page << QString("page_%1").arg(page) << true;
        for (int page : {11, 12, 13, 14})
            QTest::addRow("account page %d", page) << page << QString("page_%1").arg(page) << false;
        // Numbers without a screen lead to page 16. Page 3 below differs: it is a known page for
        // which no builder is registered, and it gives an empty widget without a name.
        for (int page : {-1, 7, 10, 18})
            QTest::addRow("unknown %d", page) << page << "page_16" << true;
        QTest::newRow("not registered yet") << 3 << "" << true;
    }

    void renderPage()
    {
        QFETCH(int, page);
        QFETCH(QString, screen);
        QFETCH(bool, menuVisible);
        MainWindow &window = runningWindow();
        // The comparison counts as 1 or 0. For page 11 this renders 10, an unknown number that
        // shows page_16; for the other pages it renders 11. The page under test is therefore never
        // already on display.
        window.renderPage(11 - (page == 11)); // start from a different page
        window.renderPage(page);
        QCOMPARE(window.centralWidget()->objectName(), screen);
        QCOMPARE(window.menuBar()->isVisible(), menuVisible);
        if (screen.isEmpty())
            QVERIFY(window.centralWidget()->children().isEmpty());
    }

    // However small the window is made, a screen gets the room in which the
    // screens show their labels and tiles whole, and one that needs more
    // gets more.
    void screensKeepTheirRoom()
    {
        MainWindow &window = runningWindow();
        const auto restore = qScopeGuard(
            [stand_in = hooks().screens[PageEnum::DatenExport]] { hooks().screens[PageEnum::DatenExport] = stand_in; });
        hooks().screens[PageEnum::DatenExport] = [] {
            auto *screen = new QWidget();
            screen->setObjectName("page_wide");
            auto *layout = new QHBoxLayout(screen);
            // 22 characters repeated 12 times give a line of 264 characters. A QLabel does not
            // wrap by default, so this screen needs far more width than the usual minimum.
            layout->addWidget(new QLabel(QString("Eine sehr lange Zeile ").repeated(12)));
            return screen;
        };
        for (int page : {PageEnum::Datenbank, PageEnum::Login, PageEnum::DatenExport}) {
            window.renderPage(page);
            // Lets the new screen's layout take effect before the resize, and the second call does
            // the same for the resize itself. 500 x 350 is a request that the window has to refuse
            // or limit.
            QCoreApplication::processEvents();
            window.resize(500, 350);
            QCoreApplication::processEvents();
            QWidget *screen = window.centralWidget();
            QVERIFY2(screen->width() >= screenMinimumSize.width() && screen->height() >= screenMinimumSize.height(),
                     qPrintable(QString("page %1: %2 x %3").arg(page).arg(screen->width()).arg(screen->height())));
            for (QLabel *label : screen->findChildren<QLabel *>())
                QVERIFY(testenv::showsWhole(label));
        }
    }

    // The main window opens inside the free area of a screen 1024 pixels
    // wide, across its middle, also where that area does not start at 0,0
    // (as beside a panel), and stays inside when a screen that needs more
    // room makes it grow. Each screen is one of a process of its own.
    void windowInsideTheScreen_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::newRow("1024x768") << "1024x768";
        QTest::newRow("1024x768 at 64,32") << "1024x768+64+32";
    }

    void windowInsideTheScreen()
    {
        QFETCH(QString, screen);
        // The screen setup belongs to a whole process, so the checks run in a child process that
        // executes the slot named here. Its exit code is 0 when they pass.
        QCOMPARE(testenv::runOnScreen("windowOnThisScreen", screen), 0);
    }

    // Run by windowInsideTheScreen, on the screen it gives.
    void windowOnThisScreen()
    {
        // This is an ordinary test slot so that the child process can select it by name. The
        // normal run reaches it too and has to skip it there.
        if (qEnvironmentVariableIsEmpty("TARV_TEST_SCREEN"))
            QSKIP("runs in the processes that windowInsideTheScreen starts");
        MainWindow &window = runningWindow();
        const QRect available = window.screen()->availableGeometry();
        // A lambda, so the text shows the geometry at the moment of the check and not that of the
        // beginning.
        auto where = [&window, &available] {
            const QRect frame = window.frameGeometry();
            return QString("%1,%2 %3 x %4 in %5,%6 %7 x %8")
                .arg(frame.x())
                .arg(frame.y())
                .arg(frame.width())
                .arg(frame.height())
                .arg(available.x())
                .arg(available.y())
                .arg(available.width())
                .arg(available.height());
        };
        QVERIFY2(available.contains(window.frameGeometry()), qPrintable(where()));
        const int left = window.frameGeometry().left() - available.left();
        const int right = available.right() - window.frameGeometry().right();
        // An odd remainder cannot be split evenly. On an area from 0 to 1023, a frame 901 wide at
        // x = 61 ends at 961 and leaves 61 pixels on the left and 62 on the right.
        QVERIFY2(std::abs(left - right) <= 1, qPrintable(where()));

        const auto restore = qScopeGuard(
            [stand_in = hooks().screens[PageEnum::DatenExport]] { hooks().screens[PageEnum::DatenExport] = stand_in; });
        // Nearly the full width, 1004 of 1024 pixels, with 20 left for the window frame. A window
        // that kept its left edge while growing to this size would leave the screen.
        const int wide = available.width() - 20;
        hooks().screens[PageEnum::DatenExport] = [wide] {
            auto *screen = new QWidget();
            screen->setObjectName("page_wide");
            auto *layout = new QHBoxLayout(screen);
            // Without margins the screen's minimum width is exactly that of its content, so the 20
            // pixels stay available.
            layout->setContentsMargins(0, 0, 0, 0);
            auto *content = new QWidget(screen);
            content->setMinimumWidth(wide);
            layout->addWidget(content);
            return screen;
        };
        window.renderPage(PageEnum::DatenExport);
        // The growth arrives through the event loop, hence the waiting check. The events processed
        // after it let a following move of the window happen before the position is checked.
        QTRY_VERIFY(window.centralWidget()->width() >= wide);
        QCoreApplication::processEvents();
        QVERIFY2(available.contains(window.frameGeometry()), qPrintable(where()));
    }

    void screenSwitchDeletesOldScreen()
    {
        MainWindow &window = runningWindow();
        window.renderPage(PageEnum::Datenbank);
        // A QPointer becomes null when its object is deleted, which lets the test watch the old
        // screen without touching freed memory.
        QPointer<QWidget> old = window.centralWidget();
        window.renderPage(PageEnum::Datenbank);
        // Rendering the page that is already shown builds a new screen as well. The old one still
        // exists at this point, so the two addresses are bound to differ.
        QVERIFY(window.centralWidget() != old);
        // Still there until the event loop runs: the caller may be one of its slots.
        QVERIFY(!old.isNull());
        // The old screen has been taken out of the window, so from here on it depends on its own
        // pending deletion and not on the window.
        QVERIFY(old->parent() == nullptr);
        QTRY_VERIFY(old.isNull());
    }

    void failingScreenKeepsCurrent_data()
    {
        QTest::addColumn<QString>("exception");
        QTest::newRow("runtime_error") << "runtime_error";
        QTest::newRow("other std::exception") << "out_of_range";
    }

    void failingScreenKeepsCurrent()
    {
        QFETCH(QString, exception);
        MainWindow &window = runningWindow();
        window.renderPage(PageEnum::Login);
        QWidget *current = window.centralWidget();
        failScreen = exception;
        ModalDriver driver;
        driver.press(QMessageBox::Ok);
        window.renderPage(2);
        // Reset before the checks, so that a failing one does not leave screen 2 broken for later
        // tests.
        failScreen.clear();
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(driver.boxes[0].text, QString("Verbindungsfehler: database \"praxis\" does not exist"));
        // The same object must still be shown, not a rebuilt sign-in screen. The new screen
        // therefore has to be built successfully before the old one is given up.
        QCOMPARE(window.centralWidget(), current);
        QVERIFY(window.menuBar()->isHidden());
    }

    void menuActions_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("menuVisible");
        QTest::newRow("logout") << "logout_action" << "page_11" << false;
        QTest::newRow("system") << "system_action" << "page_5" << true;
        QTest::newRow("telematik") << "telematik_action" << "page_16" << true;
        QTest::newRow("backup") << "backup_action" << "page_6" << true;
    }

    void menuActions()
    {
        QFETCH(QString, action);
        QFETCH(QString, screen);
        QFETCH(bool, menuVisible);
        MainWindow &window = runningWindow();
        window.renderPage(PageEnum::Datenbank);
        // Set for each row because the logout row clears it; the last check expects that no other
        // action touches it.
        AppSettings::setValue("IS_LOGIN", true);
        auto *item = window.findChild<QAction *>(action);
        QVERIFY(item);
        item->trigger();
        // Checked without waiting, so the menu action has to switch the screen before trigger()
        // returns.
        QCOMPARE(window.centralWidget()->objectName(), screen);
        QCOMPARE(window.menuBar()->isVisible(), menuVisible);
        QCOMPARE(AppSettings::value("IS_LOGIN").toBool(), action != "logout_action");
    }

    void aboutActionOpensHelp()
    {
        MainWindow &window = runningWindow();
        ModalDriver driver;
        bool seen = false;
        // Registered before the action is triggered, since trigger() does not return while the
        // modal dialog is open.
        driver.handleDialog([&](QWidget *dialog) {
            seen = true;
            auto *help = qobject_cast<Help *>(dialog);
            QVERIFY(help);
            QCOMPARE(help->windowTitle(), QString("About Tarv-Software"));
            QCOMPARE(help->parentWidget(), static_cast<QWidget *>(&window));
            QCOMPARE(help->size(), QSize(700, 550));
            QCOMPARE(help->findChild<QTabWidget *>("tabWidget")->tabText(0), QString("Tarv"));
            // Closes the dialog, which lets trigger() return to the test.
            help->reject();
        });
        window.findChild<QAction *>("about_action")->trigger();
        // The checks in the handler count for nothing if no dialog came up, so its run is verified
        // separately.
        QVERIFY(seen);
    }

    // The close handler swaps in the backup label while the slot of the
    // current screen is still running (a restart asked for by a click): that
    // screen lives on until the slot has returned, and the close handler
    // runs no other events meanwhile.
    void closeFromAScreenSlotKeepsTheScreen()
    {
        MainWindow &window = runningWindow();
        const auto stand_in = hooks().screens[PageEnum::DatenExport];
        hooks().screens[PageEnum::DatenExport] = [] {
            auto *screen = new QPushButton("Neu starten");
            screen->setObjectName("page_restart");
            return screen;
        };
        window.renderPage(PageEnum::DatenExport);
        hooks().screens[PageEnum::DatenExport] = stand_in;
        auto *button = qobject_cast<QPushButton *>(window.centralWidget());
        QVERIFY(button);

        bool otherEventRan = false;
        hooks().onMainWindowClose = ([&otherEventRan](MainWindow &w) {
            // A probe: a timer of 0 ms fires as soon as events are processed. If the close handler
            // ran the event loop to repaint the label, the flag would be set before close()
            // returns.
            QTimer::singleShot(0, [&otherEventRan] { otherEventRan = true; });
            w.showBackupLabel();
        });
        QPointer<QPushButton> screen(button);
        // Both flags start with the value that makes the test fail, so a slot that is not called
        // cannot pass unnoticed.
        bool aliveAfterClose = false;
        bool eventsRanDuringClose = true;
        connect(button, &QPushButton::clicked, button, [&] {
            window.close();
            // Recorded inside the slot, since this is the moment at which the button must still
            // exist; after the slot has returned it may go.
            aliveAfterClose = !screen.isNull();
            eventsRanDuringClose = otherEventRan;
        });
        button->click();
        hooks().onMainWindowClose = {};

        QVERIFY(aliveAfterClose);
        QVERIFY(!eventsRanDuringClose);
        QCOMPARE(qobject_cast<QLabel *>(window.centralWidget())->text(), QString("backup in progress..."));
        // Keeping the screen alive must not turn into a leak: once the event loop runs, it has to
        // be deleted.
        QTRY_VERIFY(screen.isNull());
        // The shared window was closed above and is shown again for the next test.
        window.show();
    }

    void closeRunsHook()
    {
        MainWindow &window = runningWindow();
        int calls = 0;
        hooks().onMainWindowClose = ([&calls](MainWindow &w) {
            ++calls;
            w.showBackupLabel();
            // A failing backup must not keep the program open: the error is shown in a box, and
            // close() is still expected to be accepted and to hide the window.
            throw std::runtime_error("Error when backing up: disk full");
        });
        ModalDriver driver;
        driver.press(QMessageBox::Ok);
        QVERIFY(window.close());
        hooks().onMainWindowClose = {};
        QCOMPARE(calls, 1);
        QCOMPARE(qobject_cast<QLabel *>(window.centralWidget())->text(), QString("backup in progress..."));
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].text, QString("Error when backing up: disk full"));
        QVERIFY(!window.isVisible());
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the code that moc generates for it has to be
// included here, after the definition of the class.
TARV_TEST_MAIN(TestStartup)
#include "tst_startup.moc"

#pragma once

#include "connexionservice.h"
#include "imainwindow.h"
#include "screenfactory.h"
#include "settingservice.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QMainWindow>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class ServerFailure;

class QCloseEvent;
class QResizeEvent;
class QShowEvent;
class QProcess;

namespace Ui {
class MainWindow;
}

// The least room the main window gives a screen: in it every screen shows
// its labels, buttons and tiles whole.
inline constexpr QSize screenMinimumSize(960, 560);

// The program's only top-level window. Its constructor prepares the machine
// and the database server; the screens are shown through renderPage.
class MainWindow : public QMainWindow, public IMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    void showServerLoadingLabel();
    void showBackupLabel();

    // Whether this start reached its database server and set its system
    // database up. Without that, nothing may rely on the server.
    bool reachedDatabaseServer() const { return serverReached; }

public slots:
    void renderPage(int page) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private slots:
    // Tries the server until it answers, then sets its system database up and
    // shows the first screen; gives up 11 seconds after the server's start.
    void waitForDatabaseServer();
    void onServerReadyReadStandardOutput();
    void onServerReadyReadStandardError();
    void onServerErrorOccurred();
    void onServerFinished();
    void logout();
    void showAbout();
    void openSystemPage();
    void openTelematikPage();
    void openBackupPage();

private:
    // Puts next in place of the central widget; the old one is deleted later.
    void replaceCentralWidget(QWidget *next);
    void showStatusLabel(const QString &text);
    // After the server answered: its system database. On failure the user is
    // told and the program restarts on the local server or, on the local
    // server itself, ends; false then.
    bool setUpSystemDatabaseOfServer();
    void databaseServerUnreachable();
    // The server answered and refused the program at the start (its login,
    // or no connection free): told at once, with the reason.
    void databaseServerRefused(const ServerFailure &refusal);
    // The start cannot go on: the user is told, then the program ends or
    // restarts on the local server.
    void giveUpStart(const QString &text, bool endProgram);
    void centerOnScreen();

    std::unique_ptr<Ui::MainWindow> ui;
    ScreenFactory screenFactory;
    SettingService settingService;
    ConnexionService connexionService;
    QElapsedTimer serverWaitTimer;
    bool serverReached = false;
    bool placed = false;
    // The window grows for a new screen that needs more room.
    bool growingForScreen = false;
    // Declared last so it goes first, right after the destructor: a start
    // process still running is ended then and its last signals still reach
    // a whole window.
    std::unique_ptr<QProcess> serverProcess;
};

// true when the program may go on starting; false after a configuration run
// or when the configuration tools are missing.
bool checkPathConfiguration();
// Whether both Path configuration tools are installed.
bool checkPathSettingsTools();
// Runs the PostgreSQL permission tool; true when it ended with success.
bool runPgsqlPermissionTool();
// The permission tool for a system language; empty for languages other than
// German and English (the C locale counts as English).
QString pgsqlPermissionToolPath(QLocale::Language language);

// Chooses the server of this start and writes remote_connexion,
// IS_CURRENT_NETWORK_REMOTE and an empty remote_connexion_requested.
void chooseDatabaseServer(bool remoteAsDefault, ConnexionService &connexionService);

// Shortcut files of the installation ("NAME_lnk.lnk", "NAME_link.lnk") are
// shell scripts NAME.sh in the same folder.
QString shortcutScript(const QString &shortcut);
// Runs a shortcut from DRIVE_ROOT, output discarded, and waits for it (two
// minutes at most); true when it ended in time with exit status 0.
bool runShortcut(const QString &shortcut);

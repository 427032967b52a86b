#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "appearance.h"
#include "appsettings.h"
#include "constants.h"
#include "databaseconnection.h"
#include "files.h"
#include "help.h"
#include "hooks.h"
#include "installation.h"
#include "localserver.h"
#include "messagebox.h"
#include "pageenum.h"
#include "programrun.h"
#include "restart.h"
#include "serverversion.h"
#include "systemdatabase.h"
#include "windowplacement.h"

#include <QCloseEvent>
#include <QDebug>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace {

QString pgsqlBinDir()
{
    return appDir() + "/pgsql/bin";
}

const char *const unreachableText =
    "Ihre Netzwerk-Datenbank konnte nicht erreicht werden.\nDie Anwendung wird mit der lokalen Datenbank neu "
    "starten.\n\nBitte prüfen Sie die Einstellungen der Netzwerk-Zugriffe";

const char *const localUnreachableText =
    "Die lokale Datenbank konnte nicht erreicht werden.\nDie Anwendung wird beendet.\n\nBitte wenden Sie sich an "
    "den Support.";

const char *const networkSetUpFailedText =
    "\n\nDie Anwendung wird mit der lokalen Datenbank neu starten.\n\nBitte prüfen Sie die Einstellungen der "
    "Netzwerk-Zugriffe.";

const char *const localSetUpFailedText = "\n\nDie Anwendung wird beendet.\n\nBitte wenden Sie sich an den Support.";

// A configuration tool that has not ended by then counts as failed.
constexpr int toolTimeLimitMs = 120000;

// The wait for the database server ends this long after its start.
constexpr qint64 serverWaitLimitMs = 10999;
// How long the loading text may hold up a server that already answers.
constexpr qint64 showLoadingLimitMs = 1000;
// When the leftovers of work cut off earlier are looked for after the start.
constexpr int leftoversDelayMs = 2000;

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent), ui(new Ui::MainWindow), serverProcess(new QProcess)
{
    ui->setupUi(this);
    createTmpFilesDir();
    const SettingModel remoteDefault = settingService.getByKey("remote_as_default_database");

    if (!checkPathConfiguration()) {
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }

    setMainWindowApi(this);
    setWindowTitle(APP_NAME);
    setWindowIcon(appWindowIcon());

    // The tool runs at every start until it has succeeded once.
    if (settingService.getByKey("full_permission_pgsql").id() == 0) {
        if (runPgsqlPermissionTool()) {
            SettingModel permission;
            permission.setMkey("full_permission_pgsql");
            permission.setMvalue("true");
            settingService.save(permission);
        } else {
            showBox(QMessageBox::Warning, "Der volle Zugriff zu pgsql könnte nicht aktiviert werden", "");
        }
    }

    ui->menuBar->hide();
    chooseDatabaseServer(QVariant(remoteDefault.mvalue()).toBool(), connexionService);
    showServerLoadingLabel();

    // Started in every case, also when a network server is in use.
    startLocalServer(serverProcess.get());
    serverWaitTimer.start();
    // Tried at once: a server that is not up yet refuses the connection at once.
    QTimer::singleShot(0, this, &MainWindow::waitForDatabaseServer);

    connect(serverProcess.get(), &QProcess::readyReadStandardOutput, this,
            &MainWindow::onServerReadyReadStandardOutput);
    connect(serverProcess.get(), &QProcess::readyReadStandardError, this, &MainWindow::onServerReadyReadStandardError);
    connect(serverProcess.get(), &QProcess::errorOccurred, this, &MainWindow::onServerErrorOccurred);
    connect(serverProcess.get(), &QProcess::finished, this, &MainWindow::onServerFinished);

    connect(ui->logout_action, &QAction::triggered, this, &MainWindow::logout);
    connect(ui->about_action, &QAction::triggered, this, &MainWindow::showAbout);
    connect(ui->system_action, &QAction::triggered, this, &MainWindow::openSystemPage);
    connect(ui->telematik_action, &QAction::triggered, this, &MainWindow::openTelematikPage);
    connect(ui->backup_action, &QAction::triggered, this, &MainWindow::openBackupPage);
}

MainWindow::~MainWindow()
{
    qDebug() << "App killed";
    stopLocalServer();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (hooks().onMainWindowClose)
        runShowingFailure("", [this] { hooks().onMainWindowClose(*this); });
    event->accept();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Placed once, when its size is known.
    if (!placed) {
        placed = true;
        centerOnScreen();
    }
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (growingForScreen) {
        growingForScreen = false;
        fitIntoScreen(this);
    }
}

void MainWindow::replaceCentralWidget(QWidget *next)
{
    const QSize room = centralWidget() ? centralWidget()->size() : QSize();
    // Deleted later: the old screen may be the one whose slot asked for the
    // switch, directly or through the close handler.
    if (QWidget *old = takeCentralWidget()) {
        old->setParent(nullptr);
        old->deleteLater();
    }
    // Narrower, the screens cut their texts and lose their tiles.
    next->setMinimumSize(next->minimumSizeHint().expandedTo(screenMinimumSize));
    setCentralWidget(next);
    // A screen that needs more room makes the window grow: it stays on the
    // screen.
    growingForScreen = isVisible() && room.expandedTo(next->minimumSize()) != room;
}

void MainWindow::renderPage(int page)
{
    // Built first, so a screen that cannot be built leaves the current one in place.
    QWidget *screen = nullptr;
    if (!runShowingFailure("", [&] { screen = screenFactory.createScreen(page); }))
        return;

    ui->menuBar->setVisible(page < PageEnum::Login || page > PageEnum::PasswordReset);
    replaceCentralWidget(screen);
}

void MainWindow::showStatusLabel(const QString &text)
{
    auto *label = new QLabel(text, this);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet("font-weight: bold; font-size: 24px; color: #3F51B5;");
    replaceCentralWidget(label);
}

void MainWindow::showServerLoadingLabel()
{
    showStatusLabel("Database Server Loading...");
}

void MainWindow::showBackupLabel()
{
    showStatusLabel("backup in progress...");
}

void MainWindow::centerOnScreen()
{
    // Across the middle of the screen's free area; the window rule of
    // windowplacement.h keeps it inside.
    const QRect available = screen()->availableGeometry();
    move(available.left() + (available.width() - frameGeometry().width()) / 2, y());
}

void MainWindow::waitForDatabaseServer()
{
    // One attempt per timer shot keeps the window responsive during the wait.
    if (serverWaitTimer.elapsed() > serverWaitLimitMs) {
        databaseServerUnreachable();
        return;
    }
    // A window on its way to the screen shows the loading text before the
    // set-up below holds it up (for a second at most, as a minimised one never shows).
    const bool notShownYet = isVisible() && windowHandle() && !windowHandle()->isExposed()
                             && serverWaitTimer.elapsed() < showLoadingLimitMs;
    std::optional<ServerFailure> refusal;
    if (notShownYet || !DatabaseConnection::instance().testConnexion("test_connexion", refusal)) {
        if (refusal) {
            databaseServerRefused(*refusal);
            return;
        }
        // Often while a local server is starting, then every quarter of a second.
        const qint64 delay = std::clamp<qint64>(serverWaitTimer.elapsed() / 4, 10, 250);
        QTimer::singleShot(int(delay), this, &MainWindow::waitForDatabaseServer);
        return;
    }
    serverWaitTimer.invalidate();
    if (!setUpSystemDatabaseOfServer())
        return;
    serverReached = true;
    ui->menuBar->show();
    renderPage(AppSettings::value("IS_LOGIN").toBool() ? PageEnum::Datenbank : PageEnum::Login);
    // Not in the way of the first screen.
    QTimer::singleShot(leftoversDelayMs, this, [] {
        if (hooks().removeLeftovers)
            hooks().removeLeftovers();
    });
}

bool MainWindow::setUpSystemDatabaseOfServer()
{
    const DatabaseServer server = currentDatabaseServer();
    try {
        const int version = setUpSystemDatabase(server);
        // Said once, at the first contact: backup, restore and registration
        // refuse such a server each time they are asked for. Programs whose
        // version cannot be told are named by the work that needs them.
        const ClientPrograms programs = clientProgramsFor(version);
        const QString tooOld = clientProgramsTooOldText(version, programs);
        if (!tooOld.isEmpty() && programs.major > 0) {
            qWarning() << "The PostgreSQL programs of this workstation are too old for the server"
                       << server.displayName();
            showBox(QMessageBox::Warning, tooOld, "");
        }
        return true;
    } catch (const std::exception &e) {
        const QString reason = errorText(e);
        qCritical() << "The system database could not be set up on" << server.displayName() << ":" << reason;
        // Sign-in and the settings depend on the system database: the local
        // server, where they work, is the way back to the network settings.
        const bool local = isLocalServer(server);
        giveUpStart(reason + (local ? localSetUpFailedText : networkSetUpFailedText), local);
        return false;
    }
}

void MainWindow::databaseServerUnreachable()
{
    serverWaitTimer.invalidate();
    if (isFallbackStart()) {
        // This start already is the fallback onto the local server: another
        // restart would only fail the same way, so the program ends.
        qCritical() << "The local database could not be reached after the restart on it. The application ends.";
        giveUpStart(localUnreachableText, true);
        return;
    }
    qCritical() << "We were unable to connect to your database. You will be redirected to the local database. "
                   "Make sure you enter a reachable IP address in the remote settings";
    giveUpStart(unreachableText, false);
}

void MainWindow::databaseServerRefused(const ServerFailure &refusal)
{
    serverWaitTimer.invalidate();
    const DatabaseServer server = currentDatabaseServer();
    const bool local = isLocalServer(server);
    qCritical().noquote() << "The database server" << server.displayName() << "refused the program:" << refusal.words();
    giveUpStart(errorText(unreachableServer(server.displayName(), refusal))
                    + (local ? localSetUpFailedText : networkSetUpFailedText),
                local);
}

void MainWindow::giveUpStart(const QString &text, bool endProgram)
{
    showBox(QMessageBox::Critical, text, "");
    if (endProgram) {
        close();
        quitApplication();
    } else {
        clearRemoteConnexion();
        restartApplicationOnLocalServer();
    }
}

void MainWindow::onServerReadyReadStandardOutput()
{
    const QByteArray data = serverProcess->readAllStandardOutput();
    if (!data.isEmpty())
        qCritical() << "readyReadStandardOutput" << QString::fromUtf8(data);
}

void MainWindow::onServerReadyReadStandardError()
{
    const QByteArray data = serverProcess->readAllStandardError();
    if (!data.isEmpty())
        qCritical() << "readyReadStandardError" << QString::fromUtf8(data);
}

void MainWindow::onServerErrorOccurred()
{
    const QByteArray data = serverProcess->readAllStandardError();
    if (!data.isEmpty())
        qCritical() << "errorOccurred" << QString::fromUtf8(data);
}

void MainWindow::onServerFinished()
{
    qInfo() << "postgresql connexion process finished";
}

void MainWindow::logout()
{
    AppSettings::setValue("IS_LOGIN", false);
    renderPage(PageEnum::Login);
}

void MainWindow::showAbout()
{
    auto *help = new Help(this);
    help->setWindowTitle("About Tarv-Software");
    help->exec();
    help->deleteLater();
}

void MainWindow::openSystemPage()
{
    renderPage(PageEnum::Connexion);
}

void MainWindow::openTelematikPage()
{
    renderPage(PageEnum::Telematik);
}

void MainWindow::openBackupPage()
{
    renderPage(PageEnum::Backup);
}

void chooseDatabaseServer(bool remoteAsDefault, ConnexionService &connexionService)
{
    const QVariant stored = AppSettings::value("remote_connexion");
    const bool valid = stored.isValid() && !stored.toMap().isEmpty();
    const bool requested = AppSettings::value("remote_connexion_requested").toBool();

    bool network = true;
    if (!valid || (!requested && !remoteAsDefault)) {
        useLocalConnexion();
        network = false;
    } else if (remoteAsDefault) {
        ConnexionModel server = connexionService.getLatest();
        server.setRemoteAsDefaultDatabase(remoteAsDefault);
        useRemoteConnexion(server);
    }
    // Requested without default: remote_connexion stays as the start screen wrote it.
    AppSettings::setValue("IS_CURRENT_NETWORK_REMOTE", network);
    AppSettings::setValue("remote_connexion_requested", QVariant());
}

QString shortcutScript(const QString &shortcut)
{
    const QFileInfo info(shortcut);
    QString name = info.fileName();
    for (const QString &suffix : {QStringLiteral("_lnk.lnk"), QStringLiteral("_link.lnk"), QStringLiteral(".lnk")}) {
        if (name.endsWith(suffix)) {
            name.chop(suffix.size());
            break;
        }
    }
    return info.path() + "/" + name + ".sh";
}

bool runShortcut(const QString &shortcut)
{
    const ProgramRun run = runProgram({.program = "/bin/bash",
                                       .arguments = {shortcutScript(shortcut)},
                                       .workingDirectory = DRIVE_ROOT(),
                                       .timeoutMs = toolTimeLimitMs,
                                       .keepOutput = false});
    if (!run.finished) {
        qCritical() << "Configuration tool did not finish:" << shortcut << run.processError;
        return false;
    }
    if (!run.succeeded) {
        qCritical() << "Configuration tool failed:" << shortcut << "exit code" << run.exitCode;
        return false;
    }
    return true;
}

bool checkPathSettingsTools()
{
    const QString dir = appDir() + "/settings/";
    if (QFileInfo::exists(shortcutScript(dir + "path_settings_lnk.lnk"))
        && QFileInfo::exists(shortcutScript(dir + "path_settings_extended_lnk.lnk")))
        return true;
    showBox(QMessageBox::Critical,
            "Das Konfiguration-Tool wurde nicht gefunden. Bitte wenden Sie sich an das Support an.", "Settings");
    return false;
}

bool checkPathConfiguration()
{
    const QString path = QString::fromUtf8(qgetenv("PATH"));
    const QString entry = pgsqlBinDir();
    const QStringList entries = path.split(':');
    if (entries.contains(entry) || entries.contains(entry + "/"))
        return true;

    if (!checkPathSettingsTools())
        return false;

    showBox(QMessageBox::Information,
            "Ihr Rechner muss vor der Benutzung der Software konfiguriert werden. Ihr Betriebssystem wird "
            "Sie um Ihre Bewilligen bitten. Bitte Ihre Zustimmung gewähren.",
            "");
    qInfo() << "Path length" << path.size();

    // The extended tool handles a Path that would grow beyond 1024 characters.
    const QString longestEntry = entry + "/:";
    const bool extended = path.size() > 1024 - longestEntry.size();
    const QString tool =
        appDir() + (extended ? "/settings/path_settings_extended_lnk.lnk" : "/settings/path_settings_lnk.lnk");

    QString text;
    if (runShortcut(tool))
        text = QString("Die Konfiguration ist abgeschlossen. ")
               + (extended ? "Bitte starten Sie den Rechner neu." : "Bitte starten Sie die Software neu.");
    else
        text = "Die Konfiguration ist fehlgeschlagen. Bitte die Software neu starten.";
    showBox(QMessageBox::Information, text, "");
    return false;
}

QString pgsqlPermissionToolPath(QLocale::Language language)
{
    if (language == QLocale::German)
        return appDir() + "/settings/pgsql_permissions_germany_link.lnk";
    if (language == QLocale::English || language == QLocale::C)
        return appDir() + "/settings/pgsql_permissions_english_link.lnk";
    return QString();
}

bool runPgsqlPermissionTool()
{
    const QString tool = pgsqlPermissionToolPath(QLocale::system().language());
    if (tool.isEmpty() || !QFileInfo::exists(shortcutScript(tool))) {
        qCritical() << "Pgsql Rechte-Tool nicht gefunden:" << tool;
        return false;
    }
    if (runShortcut(tool)) {
        qInfo() << "Pgsql permission-Tool has been executed successfully.";
        return true;
    }
    qInfo() << "Pgsql permission-Tool failed.";
    return false;
}

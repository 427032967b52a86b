#include "accountscreens.h"
#include "appearance.h"
#include "backupscreens.h"
#include "cardscreens.h"
#include "corescreens.h"
#include "databasescreens.h"
#include "documentationdata.h"
#include "documentationscreens.h"
#include "exportscreens.h"
#include "installation.h"
#include "localserver.h"
#include "logging.h"
#include "mainwindow.h"
#include "masterdatascreens.h"
#include "messagebox.h"
#include "restart.h"
#include "singleinstanceguard.h"
#include "wheelrule.h"
#include "windowplacement.h"

#include <QApplication>
#include <QDebug>
#include <QString>

#include <memory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    installGermanQtTexts();
    keepWheelToFocusedFields();
    keepWindowsOnScreen();
    showConnectionWarningsInBoxes();

    // Also a start that ends here says why in the log.
    installMessageHandler();

    // After a restart the previous instance may still be shutting down.
    SingleInstanceGuard::waitForPreviousInstance();

    SingleInstanceGuard guard;
    const QString serverName = "vivoravudur.odadoraziv.tarv";
    if (const auto claim = guard.claim(serverName); claim != SingleInstanceGuard::Claim::Taken)
        return endStartNotRun(claim, guard.refusal());

    qInfo() << "Application started";

    QString installationError;
    if (!loadInstallation(&installationError)) {
        qCritical() << "Installation settings could not be read";
        showBox(QMessageBox::Critical, installationError, "");
        return 1;
    }

    registerCoreScreens();
    registerDatabaseScreens();
    registerMasterdataScreens();
    registerAccountScreens();
    registerBackupScreens();
    registerDocumentationData();
    registerDocumentationScreens();
    registerExportScreens();
    registerCardScreens();
    removeLeftoverCardFiles();

    int result = 0;
    {
        std::unique_ptr<MainWindow> window;
        try {
            window = std::make_unique<MainWindow>();
        } catch (const std::exception &e) {
            // The settings file could not be opened or created: nothing can start.
            qCritical() << "Start-up failed:" << errorText(e);
            showFailure(e, "");
            return 1;
        }
        window->show();
        result = app.exec();
    }

    // A successor started by a restart must not start the local server while
    // this instance's stop command is still running.
    if (isRestartPending())
        waitForLocalServerStop(localServerStopWaitMs);
    return result;
}

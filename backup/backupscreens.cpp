#include "backupscreens.h"

#include "backup.h"
#include "backuprepository.h"
#include "databasebackup.h"
#include "databaseconnection.h"
#include "hooks.h"
#include "mainwindow.h"
#include "messagebox.h"
#include "pageenum.h"

#include <QDate>
#include <QDebug>
#include <QLocale>

void registerBackupScreens()
{
    hooks().screens[PageEnum::Backup] = [] { return new Backup(nullptr); };
    hooks().onMainWindowClose = runAutomaticBackup;
}

void runAutomaticBackup(MainWindow &window)
{
    // A close that arrives while a backup or restore runs leaves it alone.
    if (BackupRepository::isRunning())
        return;
    // Without a server that answers, the backup could only fail: it is not
    // tried and stays due for the next closing. A start that never reached
    // its server closes on its way to a restart, with no server set.
    if (!window.reachedDatabaseServer()) {
        qInfo() << "Automatic backup not attempted: this start reached no database server";
        return;
    }

    DatabaseBackup dialog(nullptr);
    if (!dialog.isBackupDue())
        return;
    // Asked only now: a server that went away may hold the closing for a while.
    if (!DatabaseConnection::instance().testConnexion("test_connexion")) {
        qWarning() << "Automatic backup not attempted: the database server does not answer";
        return;
    }
    const BackupModel backup = dialog.getBackupModel();

    const QDate next = QDate::currentDate().addDays(backup.dauer());
    QString text = "Ein automatischer Backup steht an und soll durchgeführt werden. Die Anwendung wird anschließend "
                   "geschlossen.\n\n !!! Bitte während des Backups schalten Sie den Computer nicht aus !!!. \n\n "
                   "Nächster backup am "
                   + QLocale(QLocale::German, QLocale::Germany).toString(next, "dddd d MMMM yyyy");
    if (backup.verzeichnis().isEmpty())
        text += missingBackupFolderHint();

    window.showBackupLabel();
    showBox(QMessageBox::Information, text, "");
    const DatabaseBackup::Result result = dialog.runBackup(backup);
    if (result == DatabaseBackup::Result::Failed)
        return;
    dialog.scheduleNextBackup();
    // A plain success needs no word at closing; a stop the backup did not
    // carry out does.
    if (result == DatabaseBackup::Result::MadeStopCameTooLate)
        showBox(QMessageBox::Information, DatabaseBackup::madeText(true), "Datenbank Backup");
}

#include "backupscreens.h"

#include "backup.h"
#include "backuprepository.h"
#include "databasebackup.h"
#include "hooks.h"
#include "mainwindow.h"
#include "messagebox.h"
#include "pageenum.h"

#include <QDate>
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

    DatabaseBackup dialog(nullptr);
    if (!dialog.isBackupDue())
        return;
    const BackupModel backup = dialog.getBackupModel();

    const QDate next = QDate::currentDate().addDays(backup.dauer());
    QString text = "Ein automatischer Backup steht an und soll durchgeführt werden. Die Anwendung wird anschließend "
                   "geschlossen.\n\n !!! Bitte während des Backups schalten Sie den Computer nicht aus !!!. \n\n "
                   "Nächster backup am "
                   + QLocale(QLocale::German, QLocale::Germany).toString(next, "dddd d MMMM yyyy");
    if (backup.verzeichnis().isEmpty())
        text += missingBackupFolderHint();

    window.showBackupLabel();
    createMessageBox(QMessageBox::Information, text, "")->exec();
    if (dialog.runBackup(backup))
        dialog.scheduleNextBackup();
}

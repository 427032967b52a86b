/*
 * Runs the backup page: three tiles open the backup settings, make a backup or restore one, and
 * two navigation links lead to other pages. Settings and backup both work through a DatabaseBackup
 * dialog, which also carries out the backup and need not be shown for it. Restoring goes straight
 * to BackupService under a progress window and, when it succeeds, ends by asking the application
 * to quit.
 */
#include "backup.h"
#include "ui_backup.h"

#include "appearance.h"
#include "backupservice.h"
#include "databasebackup.h"
#include "files.h"
#include "hovereventfilter.h"
#include "imainwindow.h"
#include "messagebox.h"
#include "pageenum.h"
#include "progresswindow.h"
#include "restart.h"
#include "workprogress.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

Backup::Backup(QWidget *parent) : QWidget(parent), ui(new Ui::Backup)
{
    ui->setupUi(this);
    mainWindow = mainWindowApi();

    // The form's font descriptions carry no weights, so they are set here.
    setFontWeight({ui->navbar_admin, ui->navbar_admin_3, ui->navbar_home_4}, QFont::Medium);
    // Lets a plain widget paint the background its style sheet gives it.
    ui->navbar_content_home_3->setAttribute(Qt::WA_StyledBackground);

    const QMap<QString, QWidget *> tiles{
        {"backup_edit", ui->grid_backup_edit},
        {"backup", ui->grid_backup},
        {"restore", ui->grid_restore},
    };
    for (auto it = tiles.cbegin(); it != tiles.cend(); ++it) {
        // The map key is the object name of the caption label as well as the name given to the
        // hover filter, so a label renamed in the form must be renamed here too.
        if (auto *caption = findChild<QLabel *>(it.key())) {
            setFontWeight({caption}, QFont::DemiBold);
        }
        it.value()->installEventFilter(new HoverEventFilter(it.key(), "white", QString(), it.value()));
    }

    // The slots below capture this lambda by value, since the local is gone by the time they run.
    auto showPage = [this](int page) {
        if (mainWindow)
            mainWindow->renderPage(page);
    };
    connect(ui->navbar_content_home, &ClickableWidget::clicked, this, [showPage] { showPage(PageEnum::Datenbank); });
    connect(ui->breadcrumb_system, &QPushButton::clicked, this, [showPage] { showPage(PageEnum::Connexion); });
    connect(ui->grid_backup_edit, &ClickableWidget::clicked, this, &Backup::openBackupSettings);
    connect(ui->grid_backup, &ClickableWidget::clicked, this, &Backup::startBackup);
    connect(ui->grid_restore, &ClickableWidget::clicked, this, &Backup::restoreBackup);
}

Backup::~Backup() = default;

void Backup::showSettingsDialog(DatabaseBackup *dialog)
{
    dialog->setWindowTitle("Backup settings");
    // A successful save deletes the dialog, which ends its modal run; a
    // cancelled one goes here.
    const QPointer<DatabaseBackup> open(dialog);
    // The deletion waits for the event loop, so the dialog is not destroyed inside its own signal.
    connect(dialog, &DatabaseBackup::destroyBackupForm, dialog, &QObject::deleteLater);
    dialog->exec();
    // The QPointer turns null once the dialog is deleted, so a dialog that is already gone is not
    // touched again.
    if (open)
        open->deleteLater();
}

void Backup::openBackupSettings()
{
    DatabaseBackup *dialog = nullptr;
    // The dialog's constructor may throw; dialog then stays null and is not shown.
    if (runShowingFailure("Backup settings", [&] { dialog = new DatabaseBackup(this); }))
        showSettingsDialog(dialog);
}

void Backup::startBackup()
{
    // A QPointer, because showSettingsDialog may delete the dialog before this function ends; the
    // guard below then finds null instead of a dangling pointer.
    QPointer<DatabaseBackup> dialog;
    // The dialog serves this click only.
    const auto cleanup = qScopeGuard([&dialog] {
        if (dialog)
            dialog->deleteLater();
    });
    BackupModel backup;
    if (!runShowingFailure("Datenbank backup", [&] {
            dialog = new DatabaseBackup(this);
            backup = dialog->getBackupModel();
        }))
        return;

    QString text = "Wollen Sie wirklich der Backup durchführen?";
    const bool noFolder = backup.verzeichnis().isEmpty();
    if (noFolder)
        text += missingBackupFolderHint();

    QMessageBox question(QMessageBox::Question, "Datenbank Backup", text, QMessageBox::NoButton, this);
    question.setWindowIcon(appWindowIcon());
    // Null when a folder is set. The test after exec checks setUp first, because clickedButton()
    // may return null too and the two would compare equal.
    QPushButton *setUp = noFolder ? question.addButton("Einrichten", QMessageBox::ActionRole) : nullptr;
    QPushButton *proceed = question.addButton("Fortfahren", QMessageBox::ActionRole);
    question.addButton(QMessageBox::Close);
    question.setDefaultButton(proceed);
    question.exec();

    if (setUp && question.clickedButton() == setUp) {
        // Opening the settings ends this click. backup still holds the values read earlier, so
        // changed settings take effect with the next start.
        showSettingsDialog(dialog);
        return;
    }
    if (question.clickedButton() != proceed)
        return;

    // The success box needs two things: runBackup did not throw, and its result is not Failed. A
    // stop that came too late still counts as a backup made, with its own text.
    DatabaseBackup::Result result = DatabaseBackup::Result::Failed;
    if (runShowingFailure("Datenbank backup", [&] { result = dialog->runBackup(backup); }, QMessageBox::Warning)
        && result != DatabaseBackup::Result::Failed)
        showBox(QMessageBox::Information,
                DatabaseBackup::madeText(result == DatabaseBackup::Result::MadeStopCameTooLate), "Datenbank Backup");
}

void Backup::restoreBackup()
{
    QString start;
    // Reads only the folder where the picker opens. A failure ends the restore before anything is
    // asked.
    if (!runShowingFailure("Backup Wiederherstellen", [&] { start = BackupService().getLatest().verzeichnis(); }))
        return;
    if (start.isEmpty())
        start = defaultBackupDir();

    const QString folder = QFileDialog::getExistingDirectory(this, "Datenbankdatei auswählen", start,
                                                             QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (folder.isEmpty()) {
        qCritical() << "Sie haben keine Datei für die Wiederherstellung ausgewählt.";
        showBox(QMessageBox::Critical, "Sie haben keine Datei für die Wiederherstellung ausgewählt.", "");
        return;
    }
    // The folder can vanish between the choice and this test, for instance when a drive is
    // removed.
    if (!QDir(folder).exists()) {
        qCritical() << "The Backup directory does not exist.";
        showBox(QMessageBox::Critical, "Das Verzeichnis des Backups existiert nicht.", "");
        return;
    }

    const QString question =
        "Wollen Sie wirklich die Datenbanken wiederherstellen?\n\nDie aktuellen Daten werden alle gelöscht. Eventuell "
        "führen Sie davor eine Sicherung der aktuellen Daten durch.\n\nDie Verbindungen anderer Arbeitsplätze zu den "
        "Praxisdatenbanken werden dabei beendet.\n\nDatei zur Wiederherstellung: "
        + QDir::toNativeSeparators(folder);
    // Cancel is the default button, so pressing Enter by habit deletes nothing.
    if (showBox(QMessageBox::Question, question, "Backup Wiederherstellen", QMessageBox::Yes | QMessageBox::Cancel,
                QMessageBox::Cancel)
        != QMessageBox::Yes)
        return;

    QString failure;
    RestoreReport report;
    bool stopCameTooLate = false;
    {
        // The block destroys the progress window before one of the boxes below appears.
        ProgressWindow progress(this, "Wiederherstellung", true);
        try {
            BackupService service;
            progress.run([&] { report = service.restore(folder, progress.callback(), progress.stopAsked()); });
        } catch (const std::exception &e) {
            failure = errorText(e);
        }
        // Read while progress still exists, on success and after an exception alike; the text
        // below needs it once the window is gone.
        stopCameTooLate = progress.stopCameTooLate();
    }
    if (!failure.isEmpty()) {
        showBox(QMessageBox::Critical, failure, "Backup Wiederherstellen");
        return;
    }

    QString text = stopCameTooLate ? stopCameTooLateText("Die Wiederherstellung")
                                   : QStringLiteral("Die Wiederherstellung wurde erfolgreich abgeschlossen.");
    // The report can hold remarks even after a successful restore; they go between the result and
    // the notice about stopping.
    if (!report.text().isEmpty())
        text += "\n\n" + report.text();
    showBox(QMessageBox::Information, text + "\n\nDie Anwendung wird gestoppt, Sie müssen sie erneut starten.",
            "Backup Wiederherstellen");
    // Asked for from the event loop, not from inside this page's handler: the
    // closing window replaces this page.
    QTimer::singleShot(0, qApp, &quitApplication);
}

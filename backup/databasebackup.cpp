/*
 * Edits the backup settings in a form and runs a backup behind a progress window. The form is
 * filled from the newest stored row, whose id travels in a hidden field and decides on saving
 * whether a row is added or changed. A run does not move the due date itself: the caller asks
 * isBackupDue, runs the backup and then calls scheduleNextBackup. Failures take two ways, as some
 * are shown in a message box here and others are thrown to the caller.
 */
#include "databasebackup.h"
#include "ui_databasebackup.h"

#include "appearance.h"
#include "databaseconnection.h"
#include "files.h"
#include "fontawesome.h"
#include "progresswindow.h"
#include "qsdatabaseservice.h"
#include "textinput.h"
#include "workprogress.h"

#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QRegularExpressionValidator>

#include <algorithm>

namespace {

const QString settingsTitle = QStringLiteral("Backup settings");

// A decimal number within the 32-bit range, else 0.
int numberOf(const QString &text)
{
    // Empty text fails the conversion, and so does 3000000000, which exceeds the range; both give
    // 0.
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace

QString missingBackupFolderHint()
{
    return "\n\nHinweis: Sie haben noch kein Verzeichnis zur Ablage der Backup eingereichtet. \n\nDer Backup wird "
           "hier abgelegt: "
           + defaultBackupDir() + " \n\n !!! Bitte richten Sie jetzt einen sichereren Ort für die Ablage ein. !!!";
}

DatabaseBackup::DatabaseBackup(QWidget *parent)
    : QDialog(parent)
    , requiredFields{{"dauer_field", int(FormFieldKind::LineEdit), "Sie müssen noch den dauer eingeben"}}
    , ui(new Ui::DatabaseBackup)
{
    // Creates the widgets that the lines below reach through ui, so it has to come first.
    ui->setupUi(this);
    resize(500, 300);
    setWindowIcon(appWindowIcon());
    guardTextInputs(this);
    setFontWeight({ui->dir_label, ui->dauer_label}, QFont::DemiBold);
    ui->icon_explore->setFont(FontAwesome::font(12));
    ui->icon_explore->setText(FontAwesome::icon(QString(QChar(0xf07c))));
    // Holds the stored row's id for save and is of no use to the user.
    ui->field_id->hide();
    // An empty folder means the program's own one: shown whole, so the user
    // sees where the backups go.
    const QString ownFolder = QDir::toNativeSeparators(defaultBackupDir());
    ui->dir_field->setPlaceholderText(ownFolder);
    ui->dir_field->setToolTip(ownFolder);
    // The 16 extra pixels leave room around the text, and the cap keeps a long path from
    // stretching the dialog: a path 500 wide asks for 516, one 700 wide for 600.
    ui->dir_field->setMinimumWidth(std::min(ui->dir_field->fontMetrics().horizontalAdvance(ownFolder) + 16, 600));
    setFormData();

    connect(ui->btn_save, &QPushButton::clicked, this, &DatabaseBackup::save);
    connect(ui->explore_cnt, &ClickableWidget::clicked, this, &DatabaseBackup::chooseFolder);
    connect(ui->btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

DatabaseBackup::~DatabaseBackup() = default;

void DatabaseBackup::setFormData()
{
    BackupModel backup;
    if (!runShowingFailure(settingsTitle, [&] { backup = backupService.getLatest(); }))
        return;
    // Lets only digits be typed but sets no upper limit; numberOf deals with numbers that are too
    // large.
    ui->dauer_field->setValidator(new QRegularExpressionValidator(QRegularExpression("^[0-9]*"), ui->dauer_field));
    ui->dir_field->setText(backup.verzeichnis());
    // Id 0 is shown as empty text, which save reads as a form without a stored row.
    ui->field_id->setText(backup.id() > 0 ? QString::number(backup.id()) : QString());
    ui->dauer_field->setText(backup.dauer() > 0 ? QString::number(backup.dauer()) : QString());
}

void DatabaseBackup::chooseFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(this, "Ordner auswählen", QString(),
                                                             QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    // A cancelled selection returns an empty string, and the folder already entered then stays.
    if (!folder.isEmpty())
        ui->dir_field->setText(QDir::toNativeSeparators(folder));
}

void DatabaseBackup::save()
{
    runShowingFailure(settingsTitle, [this] {
        const QString missing = validateRequiredFields(this, requiredFields);
        if (!missing.isEmpty()) {
            showBox(QMessageBox::Critical, missing, settingsTitle);
            return;
        }
        // An empty hidden field counts as 0 and leads to a new row, while "12" updates row 12.
        if (numberOf(ui->field_id->text()) < 1)
            saveBackupSettings();
        else
            updateBackupSettings();
    });
}

BackupModel DatabaseBackup::getFormData()
{
    // Needed only to tell a changed interval from an unchanged one. With 7 stored, a 7 in the form
    // keeps the planned date, while a 14 plans the next backup 14 days from today. Before the
    // first save the stored interval is 0, so any positive one counts as changed.
    BackupModel stored;
    runShowingFailure(settingsTitle, [&] { stored = backupService.getLatest(); });

    BackupModel backup;
    backup.setVerzeichnis(ui->dir_field->text());
    backup.setDauer(numberOf(ui->dauer_field->text()));
    backup.setId(numberOf(ui->field_id->text()));
    // Changing the interval starts the count again from today; saving the
    // same interval keeps the date already planned.
    if (backup.dauer() == 0)
        backup.setNachstesBackupDate(QDate());
    else if (backup.dauer() != stored.dauer())
        backup.setNachstesBackupDate(QDate::currentDate().addDays(backup.dauer()));
    else
        backup.setNachstesBackupDate(stored.nachstesBackupDate());
    return backup;
}

void DatabaseBackup::saveBackupSettings()
{
    storeFormData(false);
}

void DatabaseBackup::updateBackupSettings()
{
    storeFormData(true);
}

void DatabaseBackup::storeFormData(bool overStoredRow)
{
    const BackupModel backup = getFormData();
    if (overStoredRow)
        backupService.update(backup);
    else
        backupService.save(backup);
    // Reached only when the write did not throw, so the message and the signal never follow a
    // failed save.
    showBox(QMessageBox::Information, "Die neue Backup settings wurde erfolgreich erstellt!", settingsTitle);
    emit destroyBackupForm();
}

BackupModel DatabaseBackup::getBackupModel()
{
    return backupService.getLatest();
}

bool DatabaseBackup::isBackupDue()
{
    // Not caught here: a failed read reaches the caller as an exception instead of passing for
    // "not due".
    const BackupModel backup = backupService.getLatest();
    // Without a stored row no backup is ever due, so the unset date of the default model must not
    // be judged below.
    if (backup.id() == 0)
        return false;
    // An unset date counts as due.
    return !backup.nachstesBackupDate().isValid() || QDate::currentDate() >= backup.nachstesBackupDate();
}

void DatabaseBackup::scheduleNextBackup()
{
    runShowingFailure(settingsTitle, [this] {
        BackupModel backup = backupService.getLatest();
        // Counts from today, not from the old due date: with an interval of 7, a backup made three
        // days late is next due 7 days after it was made.
        backup.setNachstesBackupDate(QDate::currentDate().addDays(backup.dauer()));
        backupService.update(backup);
    });
}

// Returns Failed only after showing the reason. If the system database could not be opened and no
// stop was asked for, it throws instead, so a caller has to expect both.
DatabaseBackup::Result DatabaseBackup::runBackup(BackupModel backup)
{
    // Declared outside the block below because the progress window ends with that block, and the
    // message box should appear only after it is gone.
    QString failure;
    bool stopCameTooLate = false;
    {
        ProgressWindow progress(parentWidget(), "Backup", true);
        const StopAsked stopAsked = progress.stopAsked();
        // The system database is opened beside the window as well, as a
        // server slow to let a session in would hold it; that it cannot be
        // opened is the caller's to report, unless the user asked to stop
        // meanwhile: the stop is then told alone.
        bool opened = false;
        // Set inside the work and read once run has returned with the exception, to choose how the
        // failure is told.
        bool stopped = false;
        try {
            progress.run([&] {
                HeldConnectionWarnings warnings;
                try {
                    QsDatabaseService systemDatabase;
                    opened = true;
                    backupService.runBackup(backup, progress.callback(), stopAsked);
                } catch (const std::exception &) {
                    // Asked at the moment of failure and remembered. After a stop the held
                    // warnings are not told, so the user reads only about the stop.
                    stopped = stopAsked();
                    if (!stopped)
                        warnings.tell();
                    throw;
                }
                warnings.tell();
            });
        } catch (const std::exception &e) {
            if (opened) {
                // Past the opening, the error comes from the backup itself, whose text already
                // covers a stop, so it is shown unchanged.
                failure = errorText(e);
            } else if (stopped) {
                failure = errorText(stoppedInstead(e, BackupRepository::stoppedText()));
            } else {
                // The caller shows it; the backup's own failures are logged
                // where they arise, this one only here.
                qCritical().noquote() << "The backup failed before it began:" << errorText(e);
                throw;
            }
        }
        // Has to be asked while the window still exists, and matters only for a backup that was
        // made.
        if (failure.isEmpty())
            stopCameTooLate = progress.stopCameTooLate();
    }
    if (!failure.isEmpty()) {
        showBox(QMessageBox::Critical, failure, settingsTitle);
        return Result::Failed;
    }
    return stopCameTooLate ? Result::MadeStopCameTooLate : Result::Made;
}

QString DatabaseBackup::madeText(bool stopCameTooLate)
{
    // A stop that came too late still leaves a finished backup, so its text replaces the plain
    // success message.
    return stopCameTooLate ? stopCameTooLateText("Das Backup")
                           : QStringLiteral("Der Backup wurde erfolgreich durchgeführt!");
}

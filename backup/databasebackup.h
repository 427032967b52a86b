#pragma once

#include "backupmodel.h"
#include "backupservice.h"
#include "messagebox.h"

#include <QDialog>
#include <QString>

#include <vector>
#include <memory>

namespace Ui {
class DatabaseBackup;
}

// The backup settings dialog (interval in days and target folder), and the
// schedule that the Backup page and the main window's closing use without
// showing it: the due rule, the next due date and one backup run.
class DatabaseBackup : public QDialog
{
    Q_OBJECT

public:
    explicit DatabaseBackup(QWidget *parent = nullptr);
    ~DatabaseBackup() override;

    // Both raise the store's failures to the caller.
    BackupModel getBackupModel();
    bool isBackupDue();
    // What came of one backup run.
    enum class Result {
        Failed,
        Made,
        // The user asked to stop it once it could no longer be stopped.
        MadeStopCameTooLate,
    };
    // One backup into a new folder. A failure of the run is shown here and
    // gives Failed; only opening the system database raises to the caller.
    Result runBackup(BackupModel backup);
    // What the user reads of a backup that was made (a failed one tells
    // its failure itself), also when the user asked to stop it too late.
    static QString madeText(bool stopCameTooLate);
    // The next due date becomes today plus the interval; failures are shown.
    void scheduleNextBackup();

    // The record the inputs describe, with the next due date decided from
    // the stored record.
    BackupModel getFormData();
    void saveBackupSettings();
    void updateBackupSettings();

    std::vector<RequiredFieldRule> requiredFields;

signals:
    void destroyBackupForm();
    void dialogCompleted(DialogBottonEnum dialog_enum);
    void backupSave();

public slots:
    void setFormData();
    void chooseFolder();
    void save();

private:
    // Saves the form as a new row or over the row of its id.
    void storeFormData(bool overStoredRow);

    BackupService backupService;
    std::unique_ptr<Ui::DatabaseBackup> ui;
};

// The note added to a backup question when no folder is set up.
QString missingBackupFolderHint();

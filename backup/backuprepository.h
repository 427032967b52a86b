#pragma once

#include "backupmodel.h"
#include "databaserestore.h"
#include "settingsfile.h"

#include <QSqlQuery>
#include <QString>

// The backup settings in the table backup of the local settings file, on the
// named connection "sqlite_backup", and the dump and restore of the databases
// with the PostgreSQL programs. Every failure is a std::runtime_error.
class BackupRepository
{
public:
    BackupRepository();

    // The query functions return the executed query, before its first row.
    QSqlQuery getAll();
    QSqlQuery getLatest();
    QSqlQuery getById(int id);
    void insert(const BackupModel &model);
    void update(const BackupModel &model);
    void remove(int id);

    // Dumps the system database and every registered practice database into
    // a new dated folder below the settings' folder. A database whose dump a
    // restore would refuse (see DatabaseIntake) is not dumped. Fails, naming
    // the databases that were not saved and why, unless every dump was
    // written. The user may stop it (see StopAsked) until every dump is
    // written and checked, also while pg_dump runs: it then fails with
    // stoppedText(), and what it wrote is gone, its folder too unless it
    // holds files the backup did not write, which the text then names.
    void runBackup(const BackupModel &settings, const WorkProgress &progress = {},
                   const StopAsked &stopAsked = {});
    // Restores the folder whole or not at all (see DatabaseRestore).
    RestoreReport restore(const QString &folder, const WorkProgress &progress = {},
                          const StopAsked &stopAsked = {});

    // Whether a backup or restore is running in this process.
    static bool isRunning();
    // What the user reads of a backup stopped from its window.
    static QString stoppedText();

private:
    SettingsFile file;
};

// Removes every named connection from the process's connection registry; the
// PostgreSQL connection and the settings stores open theirs again when used.
void removeAllConnections();

#pragma once

#include "backupmodel.h"
#include "settingsfile.h"

#include <QSqlQuery>
#include <QString>

#include <functional>

// Told what a backup or restore is working on: a German line for the user,
// the number of steps done and the number of steps in all. Also called now
// and then while a program runs, so that a window can keep itself painted.
using BackupProgress = std::function<void(const QString &step, int done, int total)>;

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
    // a new dated folder below the settings' folder. Fails, naming the
    // databases that were not saved, unless every dump was written.
    void runBackup(const BackupModel &settings, const BackupProgress &progress = {});
    // Restores every file of the folder. Checks all files before anything is
    // replaced. Each database is replaced whole by its dump, ending the other
    // sessions on it, or stays exactly as it was; a failure stops there and
    // names the databases restored and those not. Only the system database
    // and the practice databases its registry names (before or after the
    // restore) are replaced, and only by a dump that holds what the program
    // makes (see DatabaseIntake). Returns the files skipped because their
    // database is none of these.
    QStringList restore(const QString &folder, const BackupProgress &progress = {});

    // Whether a backup or restore is running in this process.
    static bool isRunning();

private:
    SettingsFile file;
};

// Removes every named connection from the process's connection registry; the
// PostgreSQL connection and the settings stores open theirs again when used.
void removeAllConnections();

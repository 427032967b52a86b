#pragma once

#include "backupmodel.h"
#include "backuprepository.h"

#include <QString>

// The one entry to the backup settings and to backup and restore. Every
// method throws std::runtime_error with the repository's text on failure.
class BackupService
{
public:
    void save(const BackupModel &model);
    void update(const BackupModel &model);
    void remove(int id);
    // The newest row, or the default record (id 0) when there is none.
    BackupModel getLatest();

    void runBackup(const BackupModel &settings, const WorkProgress &progress = {}, const StopAsked &stopAsked = {});
    RestoreReport restore(const QString &folder, const WorkProgress &progress = {},
                          const StopAsked &stopAsked = {});

private:
    BackupRepository repository;
};

/*
 * Passes settings, backup and restore calls on to the repository and turns its newest settings row
 * into a model. Nothing is caught here, so failures reach the caller.
 */
#include "backupservice.h"

#include <QSqlQuery>
#include <QSqlRecord>

void BackupService::save(const BackupModel &model)
{
    repository.insert(model);
}

void BackupService::update(const BackupModel &model)
{
    repository.update(model);
}

void BackupService::remove(int id)
{
    repository.remove(id);
}

BackupModel BackupService::getLatest()
{
    QSqlQuery query = repository.getLatest();
    BackupModel model;
    if (!query.next())
        return model;
    const QSqlRecord row = query.record();
    model.setId(row.value("id").toInt());
    // A NULL number reads as 0, the model's own default.
    model.setDauer(row.value("dauer").toInt());
    model.setVerzeichnis(row.value("verzeichnis").toString());
    // NULL reads as an empty string, which parses to an invalid date, so an unset date stays unset
    // after being stored and read back.
    model.setNachstesBackupDate(QDate::fromString(row.value("nachstes_backup_date").toString(), Qt::ISODate));
    return model;
}

void BackupService::runBackup(const BackupModel &settings, const WorkProgress &progress, const StopAsked &stopAsked)
{
    repository.runBackup(settings, progress, stopAsked);
}

RestoreReport BackupService::restore(const QString &folder, const WorkProgress &progress,
                                     const StopAsked &stopAsked)
{
    return repository.restore(folder, progress, stopAsked);
}

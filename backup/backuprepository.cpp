/*
 * Keeps the backup settings as rows of one SQLite table that is created on first use. Reads hand
 * back an executed query for the caller to step through, while writes bind their values by name
 * through one shared list, so insert and update cover the same columns. Each statement carries its
 * own error text for the helper that runs it.
 */
#include "backuprepository.h"

#include "sqlhelpers.h"

namespace {

const char *const gettingError = "Error when getting backup settings: ";
const char *const savingError = "Error when saving backup settings: ";

// The columns that insert and update write. The date is stored as ISO text,
// NULL when unset.
Bindings settingsColumns(const BackupModel &model)
{
    const QDate date = model.nachstesBackupDate();
    // An invalid date becomes a null variant rather than empty text, so the column receives NULL.
    return {{":dauer", model.dauer()},
            {":verzeichnis", model.verzeichnis()},
            {":nachstes_backup_date",
             date.isValid() ? QVariant(date.toString(Qt::ISODate)) : QVariant(QMetaType::fromType<QString>())}};
}

} // namespace

BackupRepository::BackupRepository()
    : file(QStringLiteral("sqlite_backup"), "CREATE TABLE IF NOT EXISTS backup ("
                                            "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                            "dauer INTEGER, "
                                            "verzeichnis TEXT, "
                                            "nachstes_backup_date DATE)")
{
}

QSqlQuery BackupRepository::getAll()
{
    return execDirect("SELECT * FROM backup ORDER BY id DESC", "Error when getting backup settings list: ",
                      file.connection());
}

QSqlQuery BackupRepository::getLatest()
{
    // AUTOINCREMENT gives each new row a higher id than the ones before, so the first row in
    // descending order is the newest.
    return execDirect("SELECT * FROM backup ORDER BY id DESC LIMIT 1", gettingError, file.connection());
}

QSqlQuery BackupRepository::getById(int id)
{
    return execPrepared("SELECT * FROM backup WHERE id = :id LIMIT 1", {{":id", id}}, gettingError,
                        file.connection());
}

void BackupRepository::insert(const BackupModel &model)
{
    execPrepared("INSERT INTO backup (dauer, verzeichnis, nachstes_backup_date) "
                 "VALUES (:dauer, :verzeichnis, :nachstes_backup_date)",
                 settingsColumns(model), savingError, file.connection());
}

void BackupRepository::update(const BackupModel &model)
{
    // The id joins the shared bindings only here, because insert leaves it to the table. An id
    // that matches no row changes nothing, which SQLite does not count as an error.
    execPrepared("UPDATE backup SET dauer = :dauer, verzeichnis = :verzeichnis, "
                 "nachstes_backup_date = :nachstes_backup_date WHERE id = :id",
                 Bindings{{":id", model.id()}} + settingsColumns(model), savingError, file.connection());
}

void BackupRepository::remove(int id)
{
    execPrepared("DELETE FROM backup WHERE id = :id", {{":id", id}}, "Error when deleting backup settings: ",
                 file.connection());
}

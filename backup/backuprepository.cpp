#include "backuprepository.h"

#include "settingrepository.h"

#include <QSqlError>
#include <QVariant>

#include <stdexcept>

namespace {

std::runtime_error failure(const char *prefix, const QSqlQuery &query)
{
    return std::runtime_error(prefix + query.lastError().text().toStdString());
}

// The columns that insert and update write. The date is stored as ISO text,
// NULL when unset.
void bindSettings(QSqlQuery &query, const BackupModel &model)
{
    query.bindValue(":dauer", model.dauer());
    query.bindValue(":verzeichnis", model.verzeichnis());
    const QDate date = model.nachstesBackupDate();
    query.bindValue(":nachstes_backup_date",
                    date.isValid() ? QVariant(date.toString(Qt::ISODate)) : QVariant(QMetaType::fromType<QString>()));
}

} // namespace

BackupRepository::BackupRepository() : connectionName(QStringLiteral("sqlite_backup"))
{
    openDatabase();
}

BackupRepository::~BackupRepository()
{
    close();
}

void BackupRepository::openDatabase()
{
    db = openSettingsFile(connectionName, "CREATE TABLE IF NOT EXISTS backup ("
                                          "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                          "dauer INTEGER, "
                                          "verzeichnis TEXT, "
                                          "nachstes_backup_date DATE)");
}

void BackupRepository::close()
{
    if (db.isOpen())
        db.close();
}

void BackupRepository::ensureOpen()
{
    // The connection is shared by name: another holder may have closed it, and
    // a restore removes it from the registry altogether.
    if (!QSqlDatabase::contains(connectionName) || !db.isOpen())
        openDatabase();
}

QSqlQuery BackupRepository::getAll()
{
    ensureOpen();
    QSqlQuery query(db);
    if (!query.exec("SELECT * FROM backup ORDER BY id DESC"))
        throw failure("Error when getting backup settings list: ", query);
    return query;
}

QSqlQuery BackupRepository::getLatest()
{
    ensureOpen();
    QSqlQuery query(db);
    if (!query.exec("SELECT * FROM backup ORDER BY id DESC LIMIT 1"))
        throw failure("Error when getting backup settings: ", query);
    return query;
}

QSqlQuery BackupRepository::getById(int id)
{
    ensureOpen();
    QSqlQuery query(db);
    query.prepare("SELECT * FROM backup WHERE id = :id LIMIT 1");
    query.bindValue(":id", id);
    if (!query.exec())
        throw failure("Error when getting backup settings: ", query);
    return query;
}

void BackupRepository::insert(const BackupModel &model)
{
    ensureOpen();
    QSqlQuery query(db);
    query.prepare("INSERT INTO backup (dauer, verzeichnis, nachstes_backup_date) "
                  "VALUES (:dauer, :verzeichnis, :nachstes_backup_date)");
    bindSettings(query, model);
    if (!query.exec())
        throw failure("Error when saving backup settings: ", query);
}

void BackupRepository::update(const BackupModel &model)
{
    ensureOpen();
    QSqlQuery query(db);
    query.prepare("UPDATE backup SET dauer = :dauer, verzeichnis = :verzeichnis, "
                  "nachstes_backup_date = :nachstes_backup_date WHERE id = :id");
    query.bindValue(":id", model.id());
    bindSettings(query, model);
    if (!query.exec())
        throw failure("Error when saving backup settings: ", query);
}

void BackupRepository::remove(int id)
{
    ensureOpen();
    QSqlQuery query(db);
    query.prepare("DELETE FROM backup WHERE id = :id");
    query.bindValue(":id", id);
    if (!query.exec())
        throw failure("Error when deleting backup settings: ", query);
}

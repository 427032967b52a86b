/*
 * Keeps key/value settings in a local SQLite file. The constructor opens the file and makes sure
 * the table exists; insert, update and getByKey then run prepared statements on that one
 * connection and throw when a statement fails. They do not reopen it, so after close, openDatabase
 * has to run first.
 */
#include "settingrepository.h"

#include "installation.h"

#include <QFile>
#include <QSqlError>

#include <stdexcept>

SettingRepository::SettingRepository()
    : connectionName(QStringLiteral("sqlite_settings"))
{
    openDatabase();
}

// The statement runs at every opening, not just the first, so it must do no harm when the table is
// already there.
QSqlDatabase openSettingsFile(const QString &connectionName, const QString &createTable)
{
    QSqlDatabase db;
    if (!connectionName.isEmpty() && QSqlDatabase::contains(connectionName))
        db = QSqlDatabase::database(connectionName, true);
    else
        db = QSqlDatabase::addDatabase("QSQLITE", connectionName);

    // The file holds the server and connector settings: private to its owner,
    // from its creation on (SQLite gives its journals the same rights).
    const QString path = appDir() + "/tarv_system_settings.db";
    // Qt reports the current user's rights beside the owner's, so ReadUser and WriteUser are
    // tolerated below. A file with mode 0644 still shows group and other rights and is set to
    // 0600.
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!QFile::exists(path)) {
        QFile file(path);
        // Leaves an empty file, which SQLite accepts as a new database.
        file.open(QIODevice::WriteOnly, ownerOnly);
    } else if (QFile::permissions(path) & ~(ownerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser)) {
        QFile::setPermissions(path, ownerOnly);
    }
    db.setDatabaseName(path);
    if (!db.open())
        throw std::runtime_error("Unable to open the database: " + db.lastError().text().toStdString());

    QSqlQuery query(db);
    if (!query.exec(createTable))
        throw std::runtime_error("Unable to create the table: " + query.lastError().text().toStdString());
    return db;
}

void reopenSettingsFile(QSqlDatabase &db)
{
    if (!db.isOpen() && !db.open())
        throw std::runtime_error("Unable to open the database: " + db.lastError().text().toStdString());
}

void SettingRepository::openDatabase()
{
    db = openSettingsFile(connectionName, "CREATE TABLE IF NOT EXISTS tarv_settings ("
                                          "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                          "mkey TEXT, "
                                          "mvalue TEXT)");
}

// The table does not keep mkey unique: inserting a key twice gives two rows, and getByKey hands
// out just one of them. A changed value for an existing key belongs in update.
void SettingRepository::insert(const SettingModel &model)
{
    QSqlQuery query(db);
    query.prepare("INSERT INTO tarv_settings (mkey, mvalue) VALUES (:mkey, :mvalue)");
    query.bindValue(":mkey", model.mkey());
    query.bindValue(":mvalue", model.mvalue());
    if (!query.exec())
        throw std::runtime_error("Error when saving setting: " + query.lastError().text().toStdString());
}

// The row is found by id alone; an id that no row has changes nothing and raises no error.
void SettingRepository::update(const SettingModel &model)
{
    QSqlQuery query(db);
    query.prepare("UPDATE tarv_settings SET mkey = :mkey, mvalue = :mvalue WHERE id = :id");
    query.bindValue(":id", model.id());
    query.bindValue(":mkey", model.mkey());
    query.bindValue(":mvalue", model.mvalue());
    if (!query.exec())
        throw std::runtime_error("Error when saving setting: " + query.lastError().text().toStdString());
}

// An unknown key is no error: the query comes back without a row, and the caller's first next()
// returns false.
QSqlQuery SettingRepository::getByKey(const QString &key)
{
    QSqlQuery query(db);
    query.prepare("SELECT * FROM tarv_settings WHERE mkey = :mkey LIMIT 1");
    query.bindValue(":mkey", key);
    if (!query.exec())
        throw std::runtime_error("Error when getting setting: " + query.lastError().text().toStdString());
    return query;
}

// Copies of a QSqlDatabase share one connection, so this closes it for other holders of the name
// too.
void SettingRepository::close()
{
    if (db.isOpen())
        db.close();
}

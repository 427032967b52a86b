/*
 * Stores the connector settings in an SQLite table and reads back the newest row. The constructor
 * passes the table's definition to SettingsFile and then adds a column that an existing table may
 * lack, so both are done before a statement runs. insert and update share the bindings built by
 * settingsColumns. The password is written as it comes; sealing it is up to the caller.
 */
#include "telematikrepository.h"

#include "sqlhelpers.h"

#include <QDebug>
#include <QSqlError>

namespace {

const char *const savingError = "Ein Fehler ist aufgetreten: ";

// The columns that insert and update write.
Bindings settingsColumns(const TelematikModel &model)
{
    // The names must match the placeholders in both statements below. The id is missing on
    // purpose: SQLite assigns it on insert, and update adds it itself. A new setting needs an
    // entry here, in both statements and in the table definition.
    return {{":certificat_path", model.certificatPath()},
            {":dienstverzeichnis", model.dienstverzeichnis()},
            {":mandanten_id", model.mandantenId()},
            {":client_id", model.clientId()},
            {":arbeitsplatz", model.arbeitsplatz()},
            {":ipaddress", model.ipaddress()},
            {":certificat_password", model.certificatPassword()},
            {":ecc_encryption_algorithm", model.eccEncryptionAlgorithm()}};
}

// Adds the column when the table lacks it; logs instead of throwing, so that
// the settings stay readable either way. Table, column and type are fixed
// texts of this program, never input.
void ensureColumn(const QSqlDatabase &db, const QString &table, const QString &column, const QString &type)
{
    QSqlQuery info(db);
    // Gives one row per column of the table. A table name cannot be bound as a parameter, so it is
    // put into the text.
    if (!info.exec(QString("PRAGMA table_info(%1)").arg(table))) {
        qWarning() << "Erreur PRAGMA:" << info.lastError().text();
        return;
    }
    while (info.next()) {
        // SQLite ignores case in column names, so a column differing only in case already counts
        // as present.
        if (info.value("name").toString().compare(column, Qt::CaseInsensitive) == 0)
            return;
    }
    QSqlQuery alter(db);
    // With a default in the type text, rows that already exist read that default; here 0, the
    // option switched off.
    if (alter.exec(QString("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, column, type)))
        qInfo() << "Column" << column << "successful added.";
    else
        qWarning() << "Error ALTER TABLE:" << alter.lastError().text();
}

} // namespace

TelematikRepository::TelematikRepository()
    : file(QStringLiteral("sqlite_telematik"), "CREATE TABLE IF NOT EXISTS telematik ("
                                               "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                               "certificat_path TEXT, "
                                               "dienstverzeichnis TEXT, "
                                               "mandanten_id TEXT, "
                                               "client_id TEXT, "
                                               "arbeitsplatz TEXT, "
                                               "ipaddress TEXT, "
                                               "certificat_password TEXT, "
                                               "ecc_encryption_algorithm INTEGER DEFAULT 0)")
{
    // CREATE TABLE IF NOT EXISTS leaves an existing table unchanged, so a table made without this
    // column gets it only here.
    ensureColumn(file.connection(), "telematik", "ecc_encryption_algorithm", "INTEGER DEFAULT 0");
}

void TelematikRepository::insert(const TelematikModel &model)
{
    execPrepared("INSERT INTO telematik (certificat_path, dienstverzeichnis, mandanten_id, client_id, arbeitsplatz, "
                 "ipaddress, certificat_password, ecc_encryption_algorithm) VALUES (:certificat_path, "
                 ":dienstverzeichnis, :mandanten_id, :client_id, :arbeitsplatz, :ipaddress, :certificat_password, "
                 ":ecc_encryption_algorithm)",
                 settingsColumns(model), savingError, file.connection());
}

void TelematikRepository::update(const TelematikModel &model)
{
    // An id that matches no row is not an SQL error: the statement succeeds and changes nothing.
    execPrepared("UPDATE telematik SET certificat_path = :certificat_path, dienstverzeichnis = :dienstverzeichnis, "
                 "mandanten_id = :mandanten_id, client_id = :client_id, arbeitsplatz = :arbeitsplatz, "
                 "ipaddress = :ipaddress, certificat_password = :certificat_password, "
                 "ecc_encryption_algorithm = :ecc_encryption_algorithm WHERE id = :id",
                 Bindings{{":id", model.id()}} + settingsColumns(model), savingError, file.connection());
}

QSqlQuery TelematikRepository::getLatest()
{
    // The highest id is the newest row because AUTOINCREMENT does not reuse ids: after 1, 2, 3 and
    // the deletion of 3, the next is 4.
    return execPrepared("SELECT * FROM telematik ORDER BY id DESC LIMIT 1", {}, "Error when getting telematik: ",
                        file.connection());
}

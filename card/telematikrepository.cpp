#include "telematikrepository.h"

#include "settingrepository.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlRecord>

#include <stdexcept>

namespace {

void bindSettings(QSqlQuery &query, const TelematikModel &model)
{
    query.bindValue(":certificat_path", model.certificatPath());
    query.bindValue(":dienstverzeichnis", model.dienstverzeichnis());
    query.bindValue(":mandanten_id", model.mandantenId());
    query.bindValue(":client_id", model.clientId());
    query.bindValue(":arbeitsplatz", model.arbeitsplatz());
    query.bindValue(":ipaddress", model.ipaddress());
    query.bindValue(":certificat_password", model.certificatPassword());
    query.bindValue(":ecc_encryption_algorithm", model.eccEncryptionAlgorithm());
}

} // namespace

TelematikRepository::TelematikRepository()
    : connectionName(QStringLiteral("sqlite_telematik"))
{
    openDatabase();
}

TelematikRepository::~TelematikRepository()
{
    close();
    db = QSqlDatabase();
}

void TelematikRepository::openDatabase()
{
    db = openSettingsFile(connectionName, "CREATE TABLE IF NOT EXISTS telematik ("
                                          "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                          "certificat_path TEXT, "
                                          "dienstverzeichnis TEXT, "
                                          "mandanten_id TEXT, "
                                          "client_id TEXT, "
                                          "arbeitsplatz TEXT, "
                                          "ipaddress TEXT, "
                                          "certificat_password TEXT, "
                                          "ecc_encryption_algorithm INTEGER DEFAULT 0)");
    ensureColumn(db, "telematik", "ecc_encryption_algorithm", "INTEGER DEFAULT 0");
}

void TelematikRepository::ensureColumn(QSqlDatabase db, const QString &table, const QString &column,
                                       const QString &type)
{
    // Table, column and type are fixed texts of this program, never input.
    QSqlQuery info(db);
    if (!info.exec(QString("PRAGMA table_info(%1)").arg(table))) {
        qWarning() << "Erreur PRAGMA:" << info.lastError().text();
        return;
    }
    while (info.next()) {
        if (info.value("name").toString().compare(column, Qt::CaseInsensitive) == 0)
            return;
    }
    QSqlQuery alter(db);
    if (alter.exec(QString("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, column, type)))
        qInfo() << "Column" << column << "successful added.";
    else
        qWarning() << "Error ALTER TABLE:" << alter.lastError().text();
}

void TelematikRepository::insert(const TelematikModel &model)
{
    reopenSettingsFile(db);
    QSqlQuery query(db);
    query.prepare("INSERT INTO telematik (certificat_path, dienstverzeichnis, mandanten_id, client_id, arbeitsplatz, "
                  "ipaddress, certificat_password, ecc_encryption_algorithm) VALUES (:certificat_path, "
                  ":dienstverzeichnis, :mandanten_id, :client_id, :arbeitsplatz, :ipaddress, :certificat_password, "
                  ":ecc_encryption_algorithm)");
    bindSettings(query, model);
    if (!query.exec())
        throw std::runtime_error("Ein Fehler ist aufgetreten: " + query.lastError().text().toStdString());
}

void TelematikRepository::update(const TelematikModel &model)
{
    reopenSettingsFile(db);
    QSqlQuery query(db);
    query.prepare("UPDATE telematik SET certificat_path = :certificat_path, dienstverzeichnis = :dienstverzeichnis, "
                  "mandanten_id = :mandanten_id, client_id = :client_id, arbeitsplatz = :arbeitsplatz, "
                  "ipaddress = :ipaddress, certificat_password = :certificat_password, "
                  "ecc_encryption_algorithm = :ecc_encryption_algorithm WHERE id = :id");
    query.bindValue(":id", model.id());
    bindSettings(query, model);
    if (!query.exec())
        throw std::runtime_error("Ein Fehler ist aufgetreten: " + query.lastError().text().toStdString());
}

QSqlQuery TelematikRepository::getLatest()
{
    reopenSettingsFile(db);
    QSqlQuery query(db);
    query.prepare("SELECT * FROM telematik ORDER BY id DESC LIMIT 1");
    if (!query.exec())
        throw std::runtime_error("Error when getting telematik: " + query.lastError().text().toStdString());
    return query;
}

void TelematikRepository::close()
{
    if (db.isOpen())
        db.close();
}

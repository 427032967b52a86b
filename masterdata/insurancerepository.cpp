#include "insurancerepository.h"

#include "appsettings.h"
#include "databaseconnection.h"

#include <QSqlError>

#include <stdexcept>

namespace {

void run(QSqlQuery &query, const char *errorPrefix)
{
    if (!query.exec())
        throw std::runtime_error(errorPrefix + query.lastError().text().toStdString());
}

} // namespace

InsuranceRepository::InsuranceRepository()
{
    DatabaseConnection::instance().openDatabase(AppSettings::value("database_selected").toString(), QString());
}

QSqlQuery InsuranceRepository::getAll()
{
    QSqlQuery query;
    if (!query.exec("SELECT * FROM insurances ORDER BY krankenkasse ASC"))
        throw std::runtime_error("Error when getting insurance list: " + query.lastError().text().toStdString());
    return query;
}

void InsuranceRepository::insert(const InsuranceModel &insurance)
{
    QSqlQuery query;
    query.prepare("INSERT INTO insurances (kassen_nr, krankenkasse, sys_created) "
                  "VALUES (:kassen_nr, :krankenkasse, :sys_created)");
    query.bindValue(":kassen_nr", insurance.kassenNr());
    query.bindValue(":krankenkasse", insurance.krankenkasse());
    query.bindValue(":sys_created", insurance.sysCreated());
    run(query, "Error when saving insurance: ");
}

void InsuranceRepository::update(const InsuranceModel &insurance)
{
    QSqlQuery query;
    query.prepare("UPDATE insurances SET kassen_nr = :kassen_nr, krankenkasse = :krankenkasse, "
                  "sys_updated = :sys_updated WHERE id = :id");
    query.bindValue(":id", insurance.id());
    query.bindValue(":kassen_nr", insurance.kassenNr());
    query.bindValue(":krankenkasse", insurance.krankenkasse());
    query.bindValue(":sys_updated", insurance.sysUpdated());
    run(query, "Error when saving insurance: ");
}

QSqlQuery InsuranceRepository::getById(int id)
{
    QSqlQuery query;
    query.prepare("SELECT * FROM insurances WHERE id = :id LIMIT 1");
    query.bindValue(":id", id);
    run(query, "Error when getting insurance: ");
    return query;
}

QSqlQuery InsuranceRepository::getByName(const QString &name)
{
    QSqlQuery query;
    query.prepare("SELECT * FROM insurances WHERE LOWER(krankenkasse) = LOWER(:krankenkasse) LIMIT 1");
    query.bindValue(":krankenkasse", name);
    run(query, "Error when getting insurance: ");
    return query;
}

void InsuranceRepository::remove(int id)
{
    QSqlQuery query;
    query.prepare("DELETE FROM insurances WHERE id = :id");
    query.bindValue(":id", id);
    run(query, "Error when deleting insurance: ");
}

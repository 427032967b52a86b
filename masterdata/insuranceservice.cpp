/*
 * Translates between the repository's queries and InsuranceModel values, so that callers need no
 * SQL or column names. The lookups go through firstRow, the list is read in a loop of its own, and
 * row counts become a plain yes or no.
 */
#include "insuranceservice.h"

#include <QSqlRecord>

namespace {

// The lookups fill only id, IK and name.
InsuranceModel firstRow(QSqlQuery query)
{
    InsuranceModel insurance;
    // No row is not an error here: the default record goes back with id 0, which readForEdit takes
    // as a removed entry.
    if (!query.next())
        return insurance;
    const QSqlRecord record = query.record();
    insurance.setId(query.value(record.indexOf("id")).toInt());
    insurance.setKassenNr(query.value(record.indexOf("kassen_nr")).toString());
    insurance.setKrankenkasse(query.value(record.indexOf("krankenkasse")).toString());
    return insurance;
}

} // namespace

void InsuranceService::save(const InsuranceModel &insurance)
{
    repository.insert(insurance);
}

bool InsuranceService::update(const InsuranceModel &insurance)
{
    // A statement that runs but matches no row counts 0 and gives false; a failing one throws
    // instead.
    return repository.update(insurance) > 0;
}

bool InsuranceService::remove(int id)
{
    return repository.remove(id) > 0;
}

InsuranceModel InsuranceService::getByName(const QString &name)
{
    return firstRow(repository.getByName(name));
}

InsuranceModel InsuranceService::getById(int id)
{
    return firstRow(repository.getById(id));
}

QList<InsuranceModel> InsuranceService::getAll()
{
    QSqlQuery query = repository.getAll();
    // The column positions are the same for all rows, so they are looked up once before the loop.
    const QSqlRecord record = query.record();
    const int id = record.indexOf("id");
    const int kassenNr = record.indexOf("kassen_nr");
    const int krankenkasse = record.indexOf("krankenkasse");
    const int system = record.indexOf("system");
    QList<InsuranceModel> insurances;
    while (query.next()) {
        InsuranceModel insurance;
        insurance.setId(query.value(id).toInt());
        insurance.setKassenNr(query.value(kassenNr).toString());
        insurance.setKrankenkasse(query.value(krankenkasse).toString());
        insurance.setSystem(query.value(system).toBool());
        insurances.append(insurance);
    }
    return insurances;
}

/*
 * Turns query rows into staff records and counts of changed rows into yes or no. Writing goes
 * straight to the repository; reading steps through the returned query and builds each record with
 * fromRow(), where the model type picks the readPerson() overload. Columns are looked up by name,
 * so the order SELECT * delivers does not matter.
 */
#include "staffservice.h"

#include <QSqlRecord>

namespace {

void readPerson(const QSqlQuery &query, const QSqlRecord &row, StaffModel &record)
{
    record.setId(query.value(row.indexOf("id")).toInt());
    // A NULL reads as 0, which the model takes as no institution.
    record.setInstitutionId(query.value(row.indexOf("institution_id")).toInt());
    record.setFamilienname(query.value(row.indexOf("familienname")).toString());
    record.setVorname(query.value(row.indexOf("vorname")).toString());
    record.setTitel(query.value(row.indexOf("titel")).toString());
    // Keeps the low byte, so a stored 258 would arrive as 2; NULL gives 0, none chosen.
    record.setGeschlecht(quint8(query.value(row.indexOf("geschlecht")).toInt() & 0xff));
}

void readPerson(const QSqlQuery &query, const QSqlRecord &row, DoctorModel &record)
{
    readPerson(query, row, static_cast<StaffModel &>(record));
    record.setProfile(query.value(row.indexOf("profile")).toInt());
    record.setArztnr(query.value(row.indexOf("arztnr")).toString());
}

template<typename Model>
Model fromRow(const QSqlQuery &query)
{
    Model record;
    readPerson(query, query.record(), record);
    return record;
}

} // namespace

template<typename Model>
void StaffService<Model>::save(const Model &record)
{
    repository.insert(record);
}

template<typename Model>
bool StaffService<Model>::update(const Model &record)
{
    return repository.update(record) > 0;
}

template<typename Model>
bool StaffService<Model>::remove(int id)
{
    return repository.remove(id) > 0;
}

template<typename Model>
Model StaffService<Model>::getById(int id)
{
    QSqlQuery query = repository.getById(id);
    // The query stands before its first row, so next() must run before any value is read.
    return query.next() ? fromRow<Model>(query) : Model();
}

template<typename Model>
QList<Model> StaffService<Model>::getAll()
{
    QSqlQuery query = repository.getAll();
    QList<Model> records;
    while (query.next())
        records.append(fromRow<Model>(query));
    return records;
}

template class StaffService<DoctorModel>;
template class StaffService<AssistanceModel>;
template class StaffService<EmployeeModel>;
template class StaffService<MonitoringModel>;

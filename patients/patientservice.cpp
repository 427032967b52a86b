#include "patientservice.h"

#include <QSqlRecord>
#include <QTimeZone>

namespace {

// Reads the named columns of the current row that the query has; columns
// the statement did not select keep the record's defaults.
PatientModel mapRow(const QSqlQuery &query)
{
    const QSqlRecord record = query.record();
    auto has = [&](const char *column) { return record.indexOf(column) >= 0; };
    auto value = [&](const char *column) { return query.value(record.indexOf(column)); };

    PatientModel patient;
    patient.setId(value("id").toInt());
    patient.setPatientNr(value("patient_nr").toInt());
    if (has("patient_nr_auto"))
        patient.setPatientNrAuto(value("patient_nr_auto").toInt() != 0);
    if (!has("vorname"))
        return patient; // a short lookup

    patient.setInsuranceId(value("insurance_id").toInt());
    patient.setStatus(value("status").toInt());
    patient.setNrOfDocumentations(value("nr_of_documentations").toInt());
    patient.setNamenszusatz(value("namenszusatz").toString());
    patient.setNamensvorsatz(value("namensvorsatz").toString());
    patient.setFamilienname(value("familienname").toString());
    patient.setVorname(value("vorname").toString());
    patient.setTitel(value("titel").toString());
    patient.setStrasse(value("strasse").toString());
    patient.setPlz(value("plz").toString());
    patient.setStadt(value("stadt").toString());
    patient.setLand(value("land").toString());
    patient.setVersichertenNr(value("versicherten_nr").toString());
    patient.setPrivatPatient(value("privat_patient").toInt() != 0);
    patient.setSelektivVertrag(value("selektiv_vertrag").toInt() != 0);
    patient.setGeschlecht(static_cast<std::uint8_t>(value("geschlecht").toInt() & 0xff));
    // The date and time stay as delivered; only the zone label becomes UTC.
    QDateTime birth = value("geburtsdatum").toDateTime();
    if (!birth.isNull())
        birth.setTimeZone(QTimeZone::utc());
    patient.setGeburtsdatum(birth);
    return patient;
}

PatientModel firstRow(QSqlQuery query)
{
    return query.next() ? mapRow(query) : PatientModel();
}

QList<PatientModel> allRows(QSqlQuery query)
{
    QList<PatientModel> patients;
    while (query.next())
        patients.append(mapRow(query));
    return patients;
}

} // namespace

void PatientService::save(const PatientModel &patient)
{
    repository.insert(patient);
}

void PatientService::saveAfterRenumbering(const PatientModel &renumbered, const PatientModel &patient)
{
    repository.insertAfterRenumbering(renumbered, patient);
}

void PatientService::update(const PatientModel &patient)
{
    repository.update(patient);
}

void PatientService::updatePatientNr(const PatientModel &patient)
{
    repository.updatePatientNr(patient);
}

void PatientService::remove(int id)
{
    repository.remove(id);
}

void PatientService::incrementDocumentationCount(int id)
{
    repository.incrementDocumentationCount(id);
}

PatientModel PatientService::getByPatientNr(int patientNr)
{
    return firstRow(repository.getByPatientNr(patientNr));
}

std::optional<PatientModel> PatientService::getLastAutoNumbered()
{
    return firstRow(repository.getLastAutoNumbered());
}

PatientModel PatientService::getById(int id)
{
    return firstRow(repository.getById(id));
}

QString PatientService::getFieldValue(const QString &dbField)
{
    QSqlQuery query = repository.selectColumn(dbField);
    return query.next() ? query.value(0).toString() : QString();
}

PatientModel PatientService::getByVersichertenNr(const QString &versichertenNr)
{
    return firstRow(repository.getByVersichertenNr(versichertenNr));
}

QList<PatientModel> PatientService::search(int patientNr, const QString &nachname, const QDate &geburtsdatum)
{
    return allRows(repository.search(patientNr, nachname, geburtsdatum));
}

QList<PatientModel> PatientService::getAll()
{
    return allRows(repository.getAll());
}

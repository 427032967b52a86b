#include "patientservice.h"

#include <QSqlRecord>
#include <QTimeZone>

namespace {

// Where the columns stand in a statement's rows, -1 for a column the
// statement does not select. Looked up once per query: looking each value up
// by name cost more than reading the rows.
struct Positions
{
    explicit Positions(const QSqlRecord &r)
        : id(r.indexOf("id")), patientNr(r.indexOf("patient_nr")), patientNrAuto(r.indexOf("patient_nr_auto")),
          insuranceId(r.indexOf("insurance_id")), status(r.indexOf("status")),
          nrOfDocumentations(r.indexOf("nr_of_documentations")), namenszusatz(r.indexOf("namenszusatz")),
          namensvorsatz(r.indexOf("namensvorsatz")), familienname(r.indexOf("familienname")),
          vorname(r.indexOf("vorname")), titel(r.indexOf("titel")), strasse(r.indexOf("strasse")),
          plz(r.indexOf("plz")), stadt(r.indexOf("stadt")), land(r.indexOf("land")),
          versichertenNr(r.indexOf("versicherten_nr")), privatPatient(r.indexOf("privat_patient")),
          selektivVertrag(r.indexOf("selektiv_vertrag")), geschlecht(r.indexOf("geschlecht")),
          geburtsdatum(r.indexOf("geburtsdatum"))
    {
    }
    int id, patientNr, patientNrAuto, insuranceId, status, nrOfDocumentations, namenszusatz, namensvorsatz,
        familienname, vorname, titel, strasse, plz, stadt, land, versichertenNr, privatPatient, selektivVertrag,
        geschlecht, geburtsdatum;
};

// Reads the columns of the current row that the query has; columns the
// statement did not select keep the record's defaults.
PatientModel mapRow(const QSqlQuery &query, const Positions &at)
{
    auto value = [&](int position) { return query.value(position); };

    PatientModel patient;
    patient.setId(value(at.id).toInt());
    patient.setPatientNr(value(at.patientNr).toInt());
    if (at.patientNrAuto >= 0)
        patient.setPatientNrAuto(value(at.patientNrAuto).toInt() != 0);
    if (at.vorname < 0)
        return patient; // a short lookup

    patient.setInsuranceId(value(at.insuranceId).toInt());
    patient.setStatus(value(at.status).toInt());
    patient.setNrOfDocumentations(value(at.nrOfDocumentations).toInt());
    patient.setNamenszusatz(value(at.namenszusatz).toString());
    patient.setNamensvorsatz(value(at.namensvorsatz).toString());
    patient.setFamilienname(value(at.familienname).toString());
    patient.setVorname(value(at.vorname).toString());
    patient.setTitel(value(at.titel).toString());
    patient.setStrasse(value(at.strasse).toString());
    patient.setPlz(value(at.plz).toString());
    patient.setStadt(value(at.stadt).toString());
    patient.setLand(value(at.land).toString());
    patient.setVersichertenNr(value(at.versichertenNr).toString());
    patient.setPrivatPatient(value(at.privatPatient).toInt() != 0);
    patient.setSelektivVertrag(value(at.selektivVertrag).toInt() != 0);
    patient.setGeschlecht(static_cast<std::uint8_t>(value(at.geschlecht).toInt() & 0xff));
    // The date and time stay as delivered; only the zone label becomes UTC.
    QDateTime birth = value(at.geburtsdatum).toDateTime();
    if (!birth.isNull())
        birth.setTimeZone(QTimeZone::utc());
    patient.setGeburtsdatum(birth);
    return patient;
}

PatientModel firstRow(QSqlQuery query)
{
    return query.next() ? mapRow(query, Positions(query.record())) : PatientModel();
}

QList<PatientModel> allRows(QSqlQuery query)
{
    QList<PatientModel> patients;
    const Positions columns(query.record());
    while (query.next())
        patients.append(mapRow(query, columns));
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

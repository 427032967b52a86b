/*
 * Passes writes on to the repository and turns its queries into PatientModel records. Results go
 * through firstRow or allRows, which find out where each known column sits in the query and let
 * mapRow read the current row by those positions. One mapping therefore serves both full rows and
 * short lookups. Affected row counts become true or false, and exceptions from the repository pass
 * through unchanged.
 */
#include "patientservice.h"

#include "sqlhelpers.h"

namespace {

// The columns mapRow reads, in the order of their names below.
enum Column {
    // Each enumerator is an index into columnNames and into the positions passed to mapRow, so
    // both lists must keep the same order: Status is 4, and so is "status". Inserting a name in
    // only one of them would shift the fields that follow.
    Id, PatientNr, PatientNrAuto, InsuranceId, Status, NrOfDocumentations, Namenszusatz, Namensvorsatz,
    Familienname, Vorname, Titel, Strasse, Plz, Stadt, Land, VersichertenNr, PrivatPatient, SelektivVertrag,
    Geschlecht, Geburtsdatum
};
const QStringList columnNames = {
    "id", "patient_nr", "patient_nr_auto", "insurance_id", "status", "nr_of_documentations", "namenszusatz",
    "namensvorsatz", "familienname", "vorname", "titel", "strasse", "plz", "stadt", "land", "versicherten_nr",
    "privat_patient", "selektiv_vertrag", "geschlecht", "geburtsdatum"};

// Reads the columns of the current row that the query has (at: their
// positions, -1 for one the statement did not select); columns the statement
// did not select keep the record's defaults.
PatientModel mapRow(const QSqlQuery &query, const QList<int> &at)
{
    auto value = [&](Column column) { return query.value(at[column]); };

    PatientModel patient;
    // Read without checking their positions, so each statement mapped here has to select id and
    // patient_nr. A NULL number becomes 0.
    patient.setId(value(Id).toInt());
    patient.setPatientNr(value(PatientNr).toInt());
    if (at[PatientNrAuto] >= 0)
        patient.setPatientNrAuto(value(PatientNrAuto).toInt() != 0);
    // The first name stands for the whole remainder: a statement that selects it must select the
    // columns read below as well.
    if (at[Vorname] < 0)
        return patient; // a short lookup

    patient.setInsuranceId(value(InsuranceId).toInt());
    patient.setStatus(value(Status).toInt());
    patient.setNrOfDocumentations(value(NrOfDocumentations).toInt());
    patient.setNamenszusatz(value(Namenszusatz).toString());
    patient.setNamensvorsatz(value(Namensvorsatz).toString());
    patient.setFamilienname(value(Familienname).toString());
    patient.setVorname(value(Vorname).toString());
    patient.setTitel(value(Titel).toString());
    patient.setStrasse(value(Strasse).toString());
    patient.setPlz(value(Plz).toString());
    patient.setStadt(value(Stadt).toString());
    patient.setLand(value(Land).toString());
    patient.setVersichertenNr(value(VersichertenNr).toString());
    patient.setPrivatPatient(value(PrivatPatient).toInt() != 0);
    patient.setSelektivVertrag(value(SelektivVertrag).toInt() != 0);
    patient.setGeschlecht(static_cast<std::uint8_t>(value(Geschlecht).toInt() & 0xff));
    patient.setGeburtsdatum(labelledUtc(value(Geburtsdatum)));
    return patient;
}

// Moves to the first row before mapping, since an executed query starts in front of it. Without a
// row the default record goes back, with id 0.
PatientModel firstRow(QSqlQuery query)
{
    return query.next() ? mapRow(query, columnPositions(query, columnNames)) : PatientModel();
}

QList<PatientModel> allRows(QSqlQuery query)
{
    QList<PatientModel> patients;
    // The positions are the same for all rows of a result, so they are looked up once before the
    // loop.
    const QList<int> at = columnPositions(query, columnNames);
    while (query.next())
        patients.append(mapRow(query, at));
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

bool PatientService::update(const PatientModel &patient)
{
    return repository.update(patient) > 0;
}

void PatientService::updatePatientNr(const PatientModel &patient)
{
    repository.updatePatientNr(patient);
}

bool PatientService::remove(int id)
{
    return repository.remove(id) > 0;
}

bool PatientService::incrementDocumentationCount(int id)
{
    return repository.incrementDocumentationCount(id) > 0;
}

PatientModel PatientService::getByPatientNr(int patientNr)
{
    return firstRow(repository.getByPatientNr(patientNr));
}

// The optional holds a record even when no row was found, so test the id for 0; has_value does not
// tell the two cases apart.
std::optional<PatientModel> PatientService::getLastAutoNumbered()
{
    return firstRow(repository.getLastAutoNumbered());
}

PatientModel PatientService::getById(int id)
{
    return firstRow(repository.getById(id));
}

// An empty table and a NULL value both give an empty text. A name the repository does not know
// throws instead.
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

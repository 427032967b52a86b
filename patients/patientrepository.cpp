/*
 * Builds and runs the SQL for table patients on the connection the constructor opens. Insert and
 * update are assembled from lists of column names: each name yields its place in the statement
 * and, through columnValues, the value bound to it, so text and bindings cannot drift apart.
 * Values from callers are bound as parameters; the one name that enters a statement as text is
 * checked against tableColumns first. Reading functions hand back the executed query, and the
 * caller has to step to its first row.
 */
#include "patientrepository.h"

#include "practicedatabase.h"
#include "sqlhelpers.h"
#include "transaction.h"

#include <QSqlDatabase>
#include <QStringList>
#include <QVariantMap>

#include <stdexcept>

namespace {

const char *const savingError = "Error when saving patient: ";
const char *const gettingError = "Error when getting patient: ";

// Gives an error found here the same form as one from the driver: prefix first, then the detail,
// as in "Error when getting patient: unknown column ...".
[[noreturn]] void fail(const char *prefix, const QString &driverText)
{
    throw std::runtime_error(prefix + driverText.toStdString());
}

// The names selectColumn accepts. The comparison is case-sensitive, so "ID" is refused although
// "id" passes.
const QStringList tableColumns{
    "id",           "patient_nr",     "namenszusatz",     "namensvorsatz",  "familienname",  "vorname",
    "titel",        "nr_of_documentations", "geschlecht", "geburtsdatum",   "telefon",       "fax",
    "email",        "strasse",        "plz",              "stadt",          "land",          "privat_patient",
    "selektiv_vertrag", "insurance_id", "versicherten_nr", "zuweisung_id",  "status",        "patient_nr_auto",
    "sys_created",  "sys_updated",    "sys_deleted",      "sys_user",       "sys_owner",     "sys_version",
    "sys_option",   "sys_visible",
};

// A column added here also needs a value under the same name in columnValues. The documentation
// count is not set on insert either; incrementDocumentationCount copes with a NULL there.
const QStringList insertColumns{
    "patient_nr", "namenszusatz", "namensvorsatz", "familienname", "vorname", "titel", "geschlecht",
    "plz", "geburtsdatum", "strasse", "stadt", "land", "patient_nr_auto", "privat_patient",
    "selektiv_vertrag", "insurance_id", "versicherten_nr", "status", "sys_created",
};

// The documentation count is left out: only incrementDocumentationCount
// changes it, so an edit opened before a new case elsewhere cannot set it
// back and let two cases share an internal number.
const QStringList updateColumns{
    "patient_nr", "namenszusatz", "namensvorsatz", "familienname", "vorname",
    "titel", "geschlecht", "plz", "geburtsdatum", "strasse", "stadt", "land", "privat_patient",
    "selektiv_vertrag", "insurance_id", "versicherten_nr", "status", "sys_updated",
};

// What insert and update bind, by column.
QVariantMap columnValues(const PatientModel &patient)
{
    // The keys must be spelled exactly like the columns. Entries that a list does not name, such
    // as nr_of_documentations, are ignored. An insurance id of 0 becomes NULL instead of pointing
    // at a row that does not exist.
    return {
        {"patient_nr", patient.patientNr()},
        {"namenszusatz", patient.namenszusatz()},
        {"namensvorsatz", patient.namensvorsatz()},
        {"familienname", patient.familienname()},
        {"vorname", patient.vorname()},
        {"titel", patient.titel()},
        {"nr_of_documentations", patient.nrOfDocumentations()},
        {"geschlecht", int(patient.geschlecht())},
        {"plz", patient.plz()},
        {"geburtsdatum", patient.geburtsdatum()},
        {"strasse", patient.strasse()},
        {"stadt", patient.stadt()},
        {"land", patient.land()},
        {"patient_nr_auto", patient.patientNrAuto()},
        {"privat_patient", patient.privatPatient()},
        {"selektiv_vertrag", patient.selektivVertrag()},
        {"insurance_id", idOrNull(patient.insuranceId())},
        {"versicherten_nr", patient.versichertenNr()},
        {"status", patient.status()},
        {"sys_created", patient.sysCreated()},
        {"sys_updated", patient.sysUpdated()},
    };
}

// The named values of the columns, in the order of the list.
Bindings columnBindings(const QStringList &columns, const QVariantMap &values)
{
    // For "plz" this appends ":plz" with its value. A name missing from the map raises no error:
    // it yields an invalid QVariant, which is bound as NULL.
    Bindings bindings;
    for (const QString &column : columns)
        bindings.append({":" + column, values.value(column)});
    return bindings;
}

} // namespace

PatientRepository::PatientRepository()
{
    openPracticeDatabase();
}

QSqlQuery PatientRepository::getAll()
{
    return execDirect("SELECT * FROM patients ORDER BY familienname ASC", "Error when getting patient list: ");
}

void PatientRepository::insert(const PatientModel &patient)
{
    QStringList placeholders;
    for (const QString &column : insertColumns)
        placeholders.append(":" + column);
    // The map is a local copy, so replacing the number below leaves the caller's record unchanged.
    QVariantMap values = columnValues(patient);
    // A new patient without a number stores none, so several may exist.
    values["patient_nr"] = idOrNull(patient.patientNr());
    execPrepared("INSERT INTO patients (" + insertColumns.join(", ") + ") VALUES (" + placeholders.join(", ") + ")",
                 columnBindings(insertColumns, values), savingError);
}

void PatientRepository::insertAfterRenumbering(const PatientModel &renumbered, const PatientModel &patient)
{
    // The other patient moves first, so the new one can take the number given up: when he goes
    // from 12 to 30, 12 is free by the time the insert runs. An exception from either statement
    // skips the commit.
    Transaction unit(QSqlDatabase(), savingError);
    updatePatientNr(renumbered);
    insert(patient);
    unit.commit();
}

int PatientRepository::update(const PatientModel &patient)
{
    QStringList assignments;
    for (const QString &column : updateColumns)
        assignments.append(column + " = :" + column);
    // The list becomes "patient_nr = :patient_nr, namenszusatz = :namenszusatz, ...". The id is
    // not an updatable column, so its binding is added separately for the WHERE clause.
    return execPrepared("UPDATE patients SET " + assignments.join(", ") + " WHERE id = :id",
                        columnBindings(updateColumns, columnValues(patient)) + Bindings{{":id", patient.id()}},
                        savingError)
        .numRowsAffected();
}

// Touches the number alone, so the record passed in needs only its id and patientNr; its other
// fields may be defaults.
void PatientRepository::updatePatientNr(const PatientModel &patient)
{
    execPrepared("UPDATE patients SET patient_nr = :patient_nr WHERE id = :id",
                 {{":id", patient.id()}, {":patient_nr", patient.patientNr()}}, "Error when update patient number: ");
}

QSqlQuery PatientRepository::getById(int id)
{
    return execPrepared("SELECT * FROM patients WHERE id = :id LIMIT 1", {{":id", id}}, gettingError);
}

int PatientRepository::remove(int id)
{
    return execPrepared("DELETE FROM patients WHERE id = :id", {{":id", id}}, "Error when deleting patient: ")
        .numRowsAffected();
}

// Selects few columns on purpose of a short lookup: the service recognises such a result by the
// absent vorname and leaves the other fields at their defaults.
QSqlQuery PatientRepository::getByPatientNr(int patientNr)
{
    return execPrepared("SELECT id, patient_nr, patient_nr_auto FROM patients WHERE patient_nr = :patient_nr LIMIT 1",
                        {{":patient_nr", patientNr}}, gettingError);
}

QSqlQuery PatientRepository::getLastAutoNumbered()
{
    return execPrepared("SELECT id, patient_nr, patient_nr_auto FROM patients WHERE patient_nr_auto = true "
                        "ORDER BY patient_nr DESC LIMIT 1",
                        {}, "Error when getting patient (patient_nr): ");
}

QSqlQuery PatientRepository::getByVersichertenNr(const QString &versichertenNr)
{
    return execPrepared("SELECT id, patient_nr FROM patients WHERE versicherten_nr = :versicherten_nr LIMIT 1",
                        {{":versicherten_nr", versichertenNr}}, gettingError);
}

// The database adds to its current value, so two calls that overlap both count: 4 becomes 6, where
// reading and writing back could give 5. COALESCE makes the first count on a NULL column 1.
int PatientRepository::incrementDocumentationCount(int id)
{
    return execPrepared("UPDATE patients SET nr_of_documentations = COALESCE(nr_of_documentations, 0) "
                        "+ :increment WHERE id = :id",
                        {{":id", id}, {":increment", 1}}, "Error when update patient nr_of_documentations: ")
        .numRowsAffected();
}

QSqlQuery PatientRepository::selectColumn(const QString &column)
{
    // The name becomes part of the statement text, so only known columns pass.
    if (!tableColumns.contains(column))
        fail(gettingError, QString("unknown column \"%1\"").arg(column));
    return execPrepared("SELECT " + column + " FROM patients ORDER BY id LIMIT 1", {}, gettingError);
}

QSqlQuery PatientRepository::search(int patientNr, const QString &nachname, const QDate &geburtsdatum)
{
    // The condition that is always true lets each criterion below start with AND, whichever of
    // them are present. With none, the result is the same list as from getAll.
    QString statement = "SELECT * FROM patients WHERE 1=1 ";
    Bindings bindings;
    if (patientNr != 0) {
        statement += " AND patient_nr = :patient_nr ";
        bindings.append({":patient_nr", patientNr});
    }
    // Both sides are lowered and the name may stand anywhere in the column, so "Berg" finds Berger
    // as well as Ahlberg.
    if (!nachname.isEmpty()) {
        statement += " AND LOWER(familienname) LIKE :nachname ";
        bindings.append({":nachname", "%" + nachname.toLower() + "%"});
    }
    // Comparing the day as text leaves out any time of day in the column. The two format strings
    // must produce the same form, such as 1985-04-03.
    if (geburtsdatum.isValid()) {
        statement += " AND TO_CHAR(geburtsdatum, 'YYYY-MM-DD') = :geburtsdatum ";
        bindings.append({":geburtsdatum", geburtsdatum.toString("yyyy-MM-dd")});
    }
    statement += " ORDER BY familienname ASC";
    return execPrepared(statement, bindings, gettingError);
}

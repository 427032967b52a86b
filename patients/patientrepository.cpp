#include "patientrepository.h"

#include "appsettings.h"
#include "databaseconnection.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QStringList>
#include <QVariantMap>

#include <stdexcept>

namespace {

const char *const savingError = "Error when saving patient: ";
const char *const gettingError = "Error when getting patient: ";

[[noreturn]] void fail(const char *prefix, const QString &driverText)
{
    throw std::runtime_error(prefix + driverText.toStdString());
}

void run(QSqlQuery &query, const char *prefix)
{
    if (!query.exec())
        fail(prefix, query.lastError().text());
}

QSqlQuery prepared(const QString &statement)
{
    QSqlQuery query;
    query.prepare(statement);
    return query;
}

const QStringList tableColumns{
    "id",           "patient_nr",     "namenszusatz",     "namensvorsatz",  "familienname",  "vorname",
    "titel",        "nr_of_documentations", "geschlecht", "geburtsdatum",   "telefon",       "fax",
    "email",        "strasse",        "plz",              "stadt",          "land",          "privat_patient",
    "selektiv_vertrag", "insurance_id", "versicherten_nr", "zuweisung_id",  "status",        "patient_nr_auto",
    "sys_created",  "sys_updated",    "sys_deleted",      "sys_user",       "sys_owner",     "sys_version",
    "sys_option",   "sys_visible",
};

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

QVariant nullInt()
{
    return QVariant(QMetaType::fromType<int>());
}

// What insert and update bind, by column.
QVariantMap columnValues(const PatientModel &patient)
{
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
        {"insurance_id", patient.insuranceId() > 0 ? QVariant(patient.insuranceId()) : nullInt()},
        {"versicherten_nr", patient.versichertenNr()},
        {"status", patient.status()},
        {"sys_created", patient.sysCreated()},
        {"sys_updated", patient.sysUpdated()},
    };
}

void bindColumns(QSqlQuery &query, const QStringList &columns, const QVariantMap &values)
{
    for (const QString &column : columns)
        query.bindValue(":" + column, values.value(column));
}

} // namespace

PatientRepository::PatientRepository()
{
    DatabaseConnection::instance().openDatabase(AppSettings::value("database_selected").toString(), QString());
}

QSqlQuery PatientRepository::getAll()
{
    QSqlQuery query;
    if (!query.exec("SELECT * FROM patients ORDER BY familienname ASC"))
        fail("Error when getting patient list: ", query.lastError().text());
    return query;
}

void PatientRepository::insert(const PatientModel &patient)
{
    QStringList placeholders;
    for (const QString &column : insertColumns)
        placeholders.append(":" + column);
    QSqlQuery query = prepared("INSERT INTO patients (" + insertColumns.join(", ") + ") VALUES ("
                               + placeholders.join(", ") + ")");
    QVariantMap values = columnValues(patient);
    // A new patient without a number stores none, so several may exist.
    if (patient.patientNr() == 0)
        values["patient_nr"] = nullInt();
    bindColumns(query, insertColumns, values);
    run(query, savingError);
}

void PatientRepository::insertAfterRenumbering(const PatientModel &renumbered, const PatientModel &patient)
{
    QSqlDatabase db = QSqlDatabase::database();
    if (!db.transaction())
        fail(savingError, db.lastError().text());
    try {
        updatePatientNr(renumbered);
        insert(patient);
    } catch (const std::runtime_error &) {
        db.rollback();
        throw;
    }
    if (!db.commit()) {
        const QString error = db.lastError().text();
        db.rollback();
        fail(savingError, error);
    }
}

void PatientRepository::update(const PatientModel &patient)
{
    QStringList assignments;
    for (const QString &column : updateColumns)
        assignments.append(column + " = :" + column);
    QSqlQuery query = prepared("UPDATE patients SET " + assignments.join(", ") + " WHERE id = :id");
    bindColumns(query, updateColumns, columnValues(patient));
    query.bindValue(":id", patient.id());
    run(query, savingError);
}

void PatientRepository::updatePatientNr(const PatientModel &patient)
{
    QSqlQuery query = prepared("UPDATE patients SET patient_nr = :patient_nr WHERE id = :id");
    query.bindValue(":id", patient.id());
    query.bindValue(":patient_nr", patient.patientNr());
    run(query, "Error when update patient number: ");
}

QSqlQuery PatientRepository::getById(int id)
{
    QSqlQuery query = prepared("SELECT * FROM patients WHERE id = :id LIMIT 1");
    query.bindValue(":id", id);
    run(query, gettingError);
    return query;
}

void PatientRepository::remove(int id)
{
    QSqlQuery query = prepared("DELETE FROM patients WHERE id = :id");
    query.bindValue(":id", id);
    run(query, "Error when deleting patient: ");
}

QSqlQuery PatientRepository::getByPatientNr(int patientNr)
{
    QSqlQuery query =
        prepared("SELECT id, patient_nr, patient_nr_auto FROM patients WHERE patient_nr = :patient_nr LIMIT 1");
    query.bindValue(":patient_nr", patientNr);
    run(query, gettingError);
    return query;
}

QSqlQuery PatientRepository::getLastAutoNumbered()
{
    QSqlQuery query = prepared("SELECT id, patient_nr, patient_nr_auto FROM patients WHERE patient_nr_auto = true "
                               "ORDER BY patient_nr DESC LIMIT 1");
    run(query, "Error when getting patient (patient_nr): ");
    return query;
}

QSqlQuery PatientRepository::getByVersichertenNr(const QString &versichertenNr)
{
    QSqlQuery query =
        prepared("SELECT id, patient_nr FROM patients WHERE versicherten_nr = :versicherten_nr LIMIT 1");
    query.bindValue(":versicherten_nr", versichertenNr);
    run(query, gettingError);
    return query;
}

void PatientRepository::incrementDocumentationCount(int id)
{
    QSqlQuery query = prepared("UPDATE patients SET nr_of_documentations = COALESCE(nr_of_documentations, 0) "
                               "+ :increment WHERE id = :id");
    query.bindValue(":id", id);
    query.bindValue(":increment", 1);
    run(query, "Error when update patient nr_of_documentations: ");
}

QSqlQuery PatientRepository::selectColumn(const QString &column)
{
    // The name becomes part of the statement text, so only known columns pass.
    if (!tableColumns.contains(column))
        fail(gettingError, QString("unknown column \"%1\"").arg(column));
    QSqlQuery query = prepared("SELECT " + column + " FROM patients ORDER BY id LIMIT 1");
    run(query, gettingError);
    return query;
}

QSqlQuery PatientRepository::search(int patientNr, const QString &nachname, const QDate &geburtsdatum)
{
    QString statement = "SELECT * FROM patients WHERE 1=1 ";
    if (patientNr != 0)
        statement += " AND patient_nr = :patient_nr ";
    if (!nachname.isEmpty())
        statement += " AND LOWER(familienname) LIKE :nachname ";
    if (geburtsdatum.isValid())
        statement += " AND TO_CHAR(geburtsdatum, 'YYYY-MM-DD') = :geburtsdatum ";
    statement += " ORDER BY familienname ASC";

    QSqlQuery query = prepared(statement);
    if (patientNr != 0)
        query.bindValue(":patient_nr", patientNr);
    if (!nachname.isEmpty())
        query.bindValue(":nachname", "%" + nachname.toLower() + "%");
    if (geburtsdatum.isValid())
        query.bindValue(":geburtsdatum", geburtsdatum.toString("yyyy-MM-dd"));
    run(query, gettingError);
    return query;
}

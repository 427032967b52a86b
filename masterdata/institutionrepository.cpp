/*
 * Holds the SQL for table institutions and runs it through the execDirect and execPrepared
 * helpers. The constructor opens the selected database before a statement can run. Values travel
 * as bindings, with insert and update sharing one set and each adding its own time stamp. The
 * reading functions hand back the executed query, which InstitutionService turns into records or
 * text.
 */
#include "institutionrepository.h"

#include "practicedatabase.h"

namespace {

const char *gettingError = "Error when getting institution: ";
const char *savingError = "Error when saving institution: ";

// The columns that insert and update write, beside the time stamp.
Bindings enteredColumns(const InstitutionModel &record)
{
    // The placeholder names must match those in both statements. A new column needs an entry here,
    // a place in INSERT and UPDATE, a setter call in the service's fromRow and an input in the
    // form.
    return {
        {":institution_name", record.institutionName()},
        {":telefon", record.telefon()},
        {":fax", record.fax()},
        {":email", record.email()},
        {":strasse_nr", record.strasseNr()},
        {":zipcode", record.zipcode()},
        {":city", record.city()},
        {":land", record.land()},
        {":abbreviation", record.abbreviation()},
        {":registration_nr", record.registrationNr()},
        {":bsnr", record.bsnr()},
        {":nbsnr", record.nbsnr()},
        {":contact_person", record.contactPerson()},
    };
}

} // namespace

InstitutionRepository::InstitutionRepository()
{
    openPracticeDatabase();
}

QSqlQuery InstitutionRepository::getAll()
{
    return execDirect("SELECT * FROM institutions ORDER BY institution_name ASC", "Error when getting institution list: ");
}

void InstitutionRepository::insert(const InstitutionModel &record)
{
    // The id is not among the columns, so the id in the record is ignored here.
    execPrepared("INSERT INTO institutions (institution_name, telefon, fax, email, strasse_nr, zipcode, city, land,  "
                 "abbreviation, registration_nr, bsnr, nbsnr, contact_person, sys_created) VALUES (:institution_name, "
                 ":telefon, :fax, :email, :strasse_nr, :zipcode, :city, :land, :abbreviation, :registration_nr, :bsnr, "
                 ":nbsnr, :contact_person, :sys_created)",
                 enteredColumns(record) + Bindings{{":sys_created", record.sysCreated()}}, savingError);
}

int InstitutionRepository::update(const InstitutionModel &record)
{
    // Overwrites all entered columns, not just changed ones, so the record must be complete: a
    // field left empty replaces the stored value. sys_created is not touched.
    return execPrepared("UPDATE institutions SET institution_name = :institution_name, telefon = :telefon, fax = :fax, "
                        "email = :email, strasse_nr = :strasse_nr, zipcode = :zipcode, city = :city, land = :land, "
                        "abbreviation = :abbreviation, registration_nr = :registration_nr, bsnr = :bsnr, "
                        "nbsnr = :nbsnr, "
                        "contact_person = :contact_person, sys_updated = :sys_updated WHERE id = :id",
                        Bindings{{":id", record.id()}} + enteredColumns(record)
                            + Bindings{{":sys_updated", record.sysUpdated()}},
                        savingError)
        .numRowsAffected();
}

QSqlQuery InstitutionRepository::getById(int id)
{
    return execPrepared("SELECT * FROM institutions WHERE id = :id LIMIT 1", {{":id", id}}, gettingError);
}

QSqlQuery InstitutionRepository::getLatest()
{
    // Latest means the highest id, not the newest time stamp: of the ids 3, 7 and 9 this reads 9,
    // while selectAddress and selectColumn read 3.
    return execDirect("SELECT * FROM institutions ORDER BY id DESC LIMIT 1", gettingError);
}

int InstitutionRepository::remove(int id)
{
    return execPrepared("DELETE FROM institutions WHERE id = :id", {{":id", id}}, "Error when deleting institution: ")
        .numRowsAffected();
}

QSqlQuery InstitutionRepository::selectAddress()
{
    // The column names matter to the caller: InstitutionService::getAddress looks the values up by
    // them.
    return execPrepared("SELECT strasse_nr, zipcode, land FROM institutions ORDER BY id LIMIT 1", {}, gettingError);
}

QSqlQuery InstitutionRepository::selectColumn(const QString &column)
{
    // The name comes from the export's templates: it goes into the statement
    // only as a quoted identifier, so it can name a column and nothing else.
    QString quoted = column;
    // A column name cannot be bound as a value, so it has to become part of the text. Doubling the
    // quotes keeps the identifier from ending early: a"b is sent as "a""b".
    quoted.replace('"', "\"\"");
    return execPrepared("SELECT \"" + quoted + "\" FROM institutions ORDER BY id LIMIT 1", {}, gettingError);
}

/*
 * Runs the SQL for four staff tables out of one class template. The model type picks both halves
 * of a statement at compile time: a specialization of statements() supplies the SQL texts and
 * error prefixes, and an overload of personColumns() supplies the values for the named
 * placeholders. The repository methods join the two, add what only their statement needs, and pass
 * the result to execDirect or execPrepared. Opening the database belongs to construction, so it
 * comes before the statements a repository runs. Removing a psychotherapist has a second step, a
 * hook called after the row is gone.
 */
#include "staffrepository.h"

#include "hooks.h"
#include "practicedatabase.h"
#include "sqlhelpers.h"

#include <QVariant>

#include <type_traits>

namespace {

// Filled by position, the five SQL texts first and then the four error prefixes, so the order of
// the fields must match both initializer lists. The compiler would not notice two swapped texts.
// The prefixes are bare pointers and need string literals, which live as long as the program.
struct StaffStatements
{
    QString getAll, insert, update, getById, remove;
    const char *listError, *saveError, *getError, *removeError;
};

// The three tables without doctor columns share their statements but for the
// table name, which comes from this fixed list only.
StaffStatements plainStaff(const QString &table, const char *listError, const char *saveError,
                           const char *getError, const char *removeError)
{
    // SQL cannot bind a table name as a value, so arg() writes it into the text, while the :name
    // placeholders stay for binding. With "employees" the last text becomes "DELETE FROM employees
    // WHERE id = :id".
    return {
        QString("SELECT * FROM %1 ORDER BY familienname ASC").arg(table),
        QString("INSERT INTO %1 (familienname, vorname, titel, geschlecht, institution_id, sys_created) VALUES "
                "(:familienname, :vorname, :titel, :geschlecht, :institution_id, :sys_created)")
            .arg(table),
        QString("UPDATE %1 SET familienname = :familienname, vorname = :vorname, titel = :titel, geschlecht = "
                ":geschlecht, institution_id = :institution_id, sys_updated = :sys_updated WHERE id = :id")
            .arg(table),
        QString("SELECT * FROM %1 WHERE id = :id LIMIT 1").arg(table),
        QString("DELETE FROM %1 WHERE id = :id").arg(table),
        listError,
        saveError,
        getError,
        removeError,
    };
}

// Declared without a body on purpose of the build: a model type without its own specialization
// fails to link instead of running against some other table.
template<typename Model>
const StaffStatements &statements();

// Written out because doctors has two more columns, profile and arztnr. Their placeholders get
// values from the DoctorModel overload of personColumns(), so a column added here needs a binding
// there.
template<>
const StaffStatements &statements<DoctorModel>()
{
    // Built at the first call and kept until the program ends, which is why a reference can be
    // returned.
    static const StaffStatements value{
        "SELECT * FROM doctors ORDER BY familienname ASC",
        "INSERT INTO doctors (familienname, vorname, titel, geschlecht, profile, institution_id, arztnr, sys_created) "
        "VALUES (:familienname, :vorname, :titel, :geschlecht, :profile, :institution_id, :arztnr, :sys_created)",
        "UPDATE doctors SET familienname = :familienname, vorname = :vorname, titel = :titel, profile = :profile, "
        "geschlecht = :geschlecht, arztnr = :arztnr, institution_id = :institution_id, sys_updated = :sys_updated "
        "WHERE id = :id",
        "SELECT * FROM doctors WHERE id = :id LIMIT 1",
        "DELETE FROM doctors WHERE id = :id",
        "Error when getting Psychotherapeut list: ",
        "Error when saving Psychotherapeut: ",
        "Error when getting doctor: ",
        "Error when deleting doctor: ",
    };
    return value;
}

template<>
const StaffStatements &statements<AssistanceModel>()
{
    static const StaffStatements value =
        plainStaff("assistances", "Error when getting assistenz list: ", "Error when saving assistenz: ",
                   "Error when getting assistance: ", "Error when deleting assistance: ");
    return value;
}

template<>
const StaffStatements &statements<EmployeeModel>()
{
    static const StaffStatements value =
        plainStaff("employees", "Error when getting employee list: ", "Error when saving employee: ",
                   "Error when getting employee: ", "Error when deleting employee: ");
    return value;
}

template<>
const StaffStatements &statements<MonitoringModel>()
{
    static const StaffStatements value =
        plainStaff("monitorings", "Error when getting monitoring list: ", "Error when saving monitoring: ",
                   "Error when getting monitoring: ", "Error when deleting monitoring: ");
    return value;
}

// The five columns that INSERT and UPDATE share. The pairs carry the placeholder names, so their
// order need not follow the SQL text.
Bindings personColumns(const StaffModel &record)
{
    return {
        {":familienname", record.familienname()},
        {":vorname", record.vorname()},
        {":titel", record.titel()},
        {":geschlecht", int(record.geschlecht())},
        {":institution_id", idOrNull(record.institutionId())},
    };
}

Bindings personColumns(const DoctorModel &record)
{
    // The cast selects the overload for the base class; without it the call would choose this same
    // function again and never end.
    return personColumns(static_cast<const StaffModel &>(record))
        + Bindings{{":profile", record.profile()}, {":arztnr", record.arztnr()}};
}

} // namespace

template<typename Model>
StaffRepository<Model>::StaffRepository()
{
    openPracticeDatabase();
}

template<typename Model>
QSqlQuery StaffRepository<Model>::getAll()
{
    return execDirect(statements<Model>().getAll, statements<Model>().listError);
}

template<typename Model>
void StaffRepository<Model>::insert(const Model &record)
{
    // The creation time is added here and not in personColumns(), because the UPDATE text has no
    // such placeholder and leaves the stored value as it is.
    execPrepared(statements<Model>().insert, personColumns(record) + Bindings{{":sys_created", record.sysCreated()}},
                 statements<Model>().saveError);
}

template<typename Model>
int StaffRepository<Model>::update(const Model &record)
{
    return execPrepared(statements<Model>().update,
                        personColumns(record) + Bindings{{":sys_updated", record.sysUpdated()}, {":id", record.id()}},
                        statements<Model>().saveError)
        .numRowsAffected();
}

template<typename Model>
QSqlQuery StaffRepository<Model>::getById(int id)
{
    return execPrepared(statements<Model>().getById, {{":id", id}}, statements<Model>().getError);
}

template<typename Model>
int StaffRepository<Model>::remove(int id)
{
    const int removed =
        execPrepared(statements<Model>().remove, {{":id", id}}, statements<Model>().removeError).numRowsAffected();
    // Deleting the row has set psychotherapeut_id to NULL in its
    // documentations. Not one transaction: when this step fails, the row
    // stays deleted.
    if constexpr (std::is_same_v<Model, DoctorModel>) {
        // Compiled for DoctorModel only. The hook is skipped when no row was deleted, and also
        // when none is installed.
        if (removed > 0 && hooks().afterPsychotherapistDeleted)
            hooks().afterPsychotherapistDeleted();
    }
    return removed;
}

// The template bodies are visible in this file only, so other files link against these
// instantiations. A further kind of staff needs its line here and its specialization of
// statements() above.
template class StaffRepository<DoctorModel>;
template class StaffRepository<AssistanceModel>;
template class StaffRepository<EmployeeModel>;
template class StaffRepository<MonitoringModel>;

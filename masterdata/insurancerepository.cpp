/*
 * Turns each call into one SQL statement on the insurances table. The constructor must first point
 * the shared connection at the practice database; the methods then pass fixed SQL with named
 * values to the shared helpers. Reads hand the executed query to the service, while update and
 * remove hand back a row count.
 */
#include "insurancerepository.h"

#include "practicedatabase.h"

InsuranceRepository::InsuranceRepository()
{
    openPracticeDatabase();
}

QSqlQuery InsuranceRepository::getAll()
{
    return execDirect("SELECT * FROM insurances ORDER BY krankenkasse ASC", "Error when getting insurance list: ");
}

void InsuranceRepository::insert(const InsuranceModel &insurance)
{
    // The columns id, vknr and system are not named here, so their values are left to the table.
    execPrepared("INSERT INTO insurances (kassen_nr, krankenkasse, sys_created) "
                 "VALUES (:kassen_nr, :krankenkasse, :sys_created)",
                 {{":kassen_nr", insurance.kassenNr()},
                  {":krankenkasse", insurance.krankenkasse()},
                  {":sys_created", insurance.sysCreated()}},
                 "Error when saving insurance: ");
}

int InsuranceRepository::update(const InsuranceModel &insurance)
{
    // sys_created is not among the columns set, so an edit keeps the time of creation.
    return execPrepared("UPDATE insurances SET kassen_nr = :kassen_nr, krankenkasse = :krankenkasse, "
                        "sys_updated = :sys_updated WHERE id = :id",
                        {{":id", insurance.id()},
                         {":kassen_nr", insurance.kassenNr()},
                         {":krankenkasse", insurance.krankenkasse()},
                         {":sys_updated", insurance.sysUpdated()}},
                        "Error when saving insurance: ")
        .numRowsAffected();
}

QSqlQuery InsuranceRepository::getById(int id)
{
    return execPrepared("SELECT * FROM insurances WHERE id = :id LIMIT 1", {{":id", id}},
                        "Error when getting insurance: ");
}

QSqlQuery InsuranceRepository::getByName(const QString &name)
{
    // Both sides are lowered by the database, so "abc" finds "ABC". Without an ORDER BY it is not
    // fixed which of several matches is returned.
    return execPrepared("SELECT * FROM insurances WHERE LOWER(krankenkasse) = LOWER(:krankenkasse) LIMIT 1",
                        {{":krankenkasse", name}}, "Error when getting insurance: ");
}

int InsuranceRepository::remove(int id)
{
    return execPrepared("DELETE FROM insurances WHERE id = :id", {{":id", id}}, "Error when deleting insurance: ")
        .numRowsAffected();
}

/*
 * Runs the SQL for table users through execPrepared, with the values passed as bindings and not
 * built into the text. The constructor has to run first because it opens the system database on
 * the connection the statements use. Both updates return the affected row count, so the caller can
 * tell whether a row with that id was changed.
 */
#include "userrepository.h"

#include "databaseconnection.h"
#include "serverdatabases.h"
#include "sqlhelpers.h"

namespace {

const char *const savingError = "Error when registration: ";

// The stored values that insert and the full update write.
Bindings storedValues(const UserModel &user)
{
    // The names must match the placeholders of both statements. The id is left out because insert
    // has none; the full update adds it itself.
    return {{":password", user.password()},
            {":vorname_grossvaters", user.vornameGrossvaters()},
            {":passnummer_ziffern", user.passnummerZiffern()},
            {":geburtsdatum_mutter", user.geburtsdatumMutter()}};
}

} // namespace

UserRepository::UserRepository()
{
    DatabaseConnection::instance().openDatabase(systemDatabaseName(), QString());
}

void UserRepository::insert(const UserModel &user)
{
    execPrepared("INSERT INTO users (password, vorname_grossvaters, passnummer_ziffern, geburtsdatum_mutter) "
                 "VALUES (:password, :vorname_grossvaters, :passnummer_ziffern, :geburtsdatum_mutter)",
                 storedValues(user), savingError);
}

int UserRepository::updatePassword(const UserModel &user)
{
    return execPrepared("UPDATE users SET password = :password WHERE id = :id",
                        {{":id", user.id()}, {":password", user.password()}}, savingError)
        .numRowsAffected();
}

int UserRepository::updateStoredValues(const UserModel &user)
{
    return execPrepared("UPDATE users SET password = :password, vorname_grossvaters = :vorname_grossvaters, "
                        "passnummer_ziffern = :passnummer_ziffern, geburtsdatum_mutter = :geburtsdatum_mutter "
                        "WHERE id = :id",
                        storedValues(user) + Bindings{{":id", user.id()}}, savingError)
        .numRowsAffected();
}

QSqlQuery UserRepository::getLatest()
{
    // The highest id counts as the newest row. An empty table gives a query without rows, not an
    // error.
    return execPrepared("SELECT * FROM users ORDER BY id DESC LIMIT 1", {}, "Error when getting security: ");
}

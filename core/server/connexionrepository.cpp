/*
 * Runs the SQL for the stored network servers against one SQLite table, whose CREATE statement the
 * constructor hands to the settings file. Writes take their values from a record through named
 * placeholders; reads return the executed query for the caller to step through. The password goes
 * into the table exactly as the record holds it, so it has to be sealed before insert or update is
 * called.
 */
#include "connexionrepository.h"

#include "sqlhelpers.h"

namespace {

const char *const savingError = "Error when saving connexion: ";
const char *const gettingError = "Error when getting connexion: ";

// The columns that insert and update write.
Bindings serverColumns(const ConnexionModel &model)
{
    // The port is bound as a number, but its TEXT column stores it as text: 5432 becomes "5432".
    return {{":host", model.host()},
            {":port", model.port()},
            {":username", model.username()},
            {":password", model.password()}};
}

} // namespace

// IF NOT EXISTS leaves an existing table as it is, so a column added to this text alone would not
// reach it. AUTOINCREMENT does not reuse the ids of deleted rows, so the highest id marks the
// newest row.
ConnexionRepository::ConnexionRepository()
    : file(QStringLiteral("sqlite_connection"), "\n        CREATE TABLE IF NOT EXISTS qs_databases_connexion (\n"
                                                "            id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                                                "            host TEXT,\n"
                                                "            port TEXT,\n"
                                                "            username TEXT,\n"
                                                "            password TEXT,\n"
                                                "            created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP\n"
                                                "        )\n    ")
{
}

void ConnexionRepository::insert(const ConnexionModel &model)
{
    execPrepared("INSERT INTO qs_databases_connexion (host, port, username, password) "
                 "VALUES (:host, :port, :username, :password)",
                 serverColumns(model), savingError, file.connection());
}

void ConnexionRepository::update(const ConnexionModel &model)
{
    // An id without a row changes nothing and is no SQL error.
    execPrepared("UPDATE qs_databases_connexion SET host = :host, port = :port, "
                 "username = :username, password = :password WHERE id = :id",
                 Bindings{{":id", model.id()}} + serverColumns(model), savingError, file.connection());
}

void ConnexionRepository::remove(int id)
{
    execPrepared("DELETE FROM qs_databases_connexion WHERE id = :id", {{":id", id}},
                 "Error when deleting connexion: ", file.connection());
}

QSqlQuery ConnexionRepository::getLatest()
{
    return execPrepared("SELECT * FROM qs_databases_connexion ORDER BY id DESC LIMIT 1", {}, gettingError,
                        file.connection());
}

QSqlQuery ConnexionRepository::getById(int id)
{
    return execPrepared("SELECT * FROM qs_databases_connexion WHERE id = :id LIMIT 1", {{":id", id}}, gettingError,
                        file.connection());
}

QSqlQuery ConnexionRepository::getAll()
{
    return execDirect("SELECT * FROM qs_databases_connexion ORDER BY id DESC", "Error when getting connexion list: ",
                      file.connection());
}

/*
 * Runs the SQL for the stored database servers on one SQLite connection, opened together with its
 * table in the constructor. Each statement first sees to it that the file is open, then runs, and
 * a driver error becomes a std::runtime_error. The reading methods hand the executed query to the
 * caller, who steps through it with next(). Passwords are written and returned exactly as given,
 * without any conversion here.
 */
#include "connexionrepository.h"

#include "settingrepository.h"

#include <QSqlError>

#include <stdexcept>

namespace {

// Returns the exception and leaves the throw to the caller, so that control visibly ends at the
// failed statement.
std::runtime_error failure(const char *prefix, const QSqlQuery &query)
{
    return std::runtime_error(prefix + query.lastError().text().toStdString());
}

// The columns that insert and update write.
void bindServer(QSqlQuery &query, const ConnexionModel &model)
{
    query.bindValue(":host", model.host());
    query.bindValue(":port", model.port());
    query.bindValue(":username", model.username());
    query.bindValue(":password", model.password());
}

} // namespace

ConnexionRepository::ConnexionRepository()
    : connectionName(QStringLiteral("sqlite_connection"))
{
    openDatabase();
}

ConnexionRepository::~ConnexionRepository()
{
    close();
    // Assigning an empty handle lets go of the named connection, after close() has ended its use
    // of the file.
    db = QSqlDatabase();
    connectionName.clear();
}

void ConnexionRepository::openDatabase()
{
    // An existing table is left as it is. The port is kept as text and turned back into a number
    // by the reader; created_at fills itself, as the insert does not name it.
    db = openSettingsFile(connectionName, "\n        CREATE TABLE IF NOT EXISTS qs_databases_connexion (\n"
                                          "            id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                                          "            host TEXT,\n"
                                          "            port TEXT,\n"
                                          "            username TEXT,\n"
                                          "            password TEXT,\n"
                                          "            created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP\n"
                                          "        )\n    ");
}

void ConnexionRepository::ensureOpen()
{
    reopenSettingsFile(db);
}

void ConnexionRepository::insert(ConnexionModel model)
{
    ensureOpen();
    QSqlQuery query(db);
    query.prepare("INSERT INTO qs_databases_connexion (host, port, username, password) "
                  "VALUES (:host, :port, :username, :password)");
    bindServer(query, model);
    if (!query.exec())
        throw failure("Error when saving connexion: ", query);
}

void ConnexionRepository::update(ConnexionModel model)
{
    ensureOpen();
    QSqlQuery query(db);
    query.prepare("UPDATE qs_databases_connexion SET host = :host, port = :port, "
                  "username = :username, password = :password WHERE id = :id");
    // Bound apart from the others because the insert, which shares bindServer(), has no :id. An id
    // without a row changes nothing and is no error.
    query.bindValue(":id", model.id());
    bindServer(query, model);
    if (!query.exec())
        throw failure("Error when saving connexion: ", query);
}

void ConnexionRepository::remove(int id)
{
    ensureOpen();
    QSqlQuery query(db);
    query.prepare("DELETE FROM qs_databases_connexion WHERE id = :id");
    query.bindValue(":id", id);
    if (!query.exec())
        throw failure("Error when deleting connexion: ", query);
}

QSqlQuery ConnexionRepository::getLatest()
{
    ensureOpen();
    QSqlQuery query(db);
    // "Latest" goes by the id: AUTOINCREMENT gives each new row a higher one than any before.
    // Editing an older row does not make it the latest.
    query.prepare("SELECT * FROM qs_databases_connexion ORDER BY id DESC LIMIT 1");
    if (!query.exec())
        throw failure("Error when getting connexion: ", query);
    return query;
}

QSqlQuery ConnexionRepository::getById(int id)
{
    ensureOpen();
    QSqlQuery query(db);
    // No match is not an error: the query comes back empty and the caller's first next() returns
    // false.
    query.prepare("SELECT * FROM qs_databases_connexion WHERE id = :id LIMIT 1");
    query.bindValue(":id", id);
    if (!query.exec())
        throw failure("Error when getting connexion: ", query);
    return query;
}

QSqlQuery ConnexionRepository::getAll()
{
    ensureOpen();
    QSqlQuery query(db);
    if (!query.exec("SELECT * FROM qs_databases_connexion ORDER BY id DESC"))
        throw failure("Error when getting connexion list: ", query);
    return query;
}

void ConnexionRepository::close()
{
    if (db.isOpen())
        db.close();
}

#include "userrepository.h"

#include "databaseconnection.h"

#include <QSqlDatabase>
#include <QSqlError>

#include <stdexcept>

namespace {

void run(QSqlQuery &query, const char *failureText)
{
    if (!query.exec())
        throw std::runtime_error(failureText + query.lastError().text().toStdString());
}

} // namespace

UserRepository::UserRepository()
{
    DatabaseConnection::instance().openDatabase(QStringLiteral("qs_revuv_system"), QString());
}

UserRepository::~UserRepository() = default;

void UserRepository::insert(const UserModel &user)
{
    QSqlQuery query(QSqlDatabase::database());
    query.prepare("INSERT INTO users (password, vorname_grossvaters, passnummer_ziffern, geburtsdatum_mutter) "
                  "VALUES (:password, :vorname_grossvaters, :passnummer_ziffern, :geburtsdatum_mutter)");
    query.bindValue(":password", user.password());
    query.bindValue(":vorname_grossvaters", user.vornameGrossvaters());
    query.bindValue(":passnummer_ziffern", user.passnummerZiffern());
    query.bindValue(":geburtsdatum_mutter", user.geburtsdatumMutter());
    run(query, "Error when registration: ");
}

int UserRepository::updatePassword(const UserModel &user)
{
    QSqlQuery query(QSqlDatabase::database());
    query.prepare("UPDATE users SET password = :password WHERE id = :id");
    query.bindValue(":id", user.id());
    query.bindValue(":password", user.password());
    run(query, "Error when registration: ");
    return query.numRowsAffected();
}

int UserRepository::updateStoredValues(const UserModel &user)
{
    QSqlQuery query(QSqlDatabase::database());
    query.prepare("UPDATE users SET password = :password, vorname_grossvaters = :vorname_grossvaters, "
                  "passnummer_ziffern = :passnummer_ziffern, geburtsdatum_mutter = :geburtsdatum_mutter "
                  "WHERE id = :id");
    query.bindValue(":password", user.password());
    query.bindValue(":vorname_grossvaters", user.vornameGrossvaters());
    query.bindValue(":passnummer_ziffern", user.passnummerZiffern());
    query.bindValue(":geburtsdatum_mutter", user.geburtsdatumMutter());
    query.bindValue(":id", user.id());
    run(query, "Error when registration: ");
    return query.numRowsAffected();
}

QSqlQuery UserRepository::getLatest()
{
    QSqlQuery query(QSqlDatabase::database());
    query.prepare("SELECT * FROM users ORDER BY id DESC LIMIT 1");
    run(query, "Error when getting security: ");
    return query;
}

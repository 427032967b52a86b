/*
 * Converts between table rows and records, keeping the password sealed in the former and plain in
 * the latter. Writing seals first and then calls the repository; reading steps to a row and passes
 * it through fromRow, which recovers the password. Both directions must use the same sealPurpose.
 */
#include "connexionservice.h"

#include "scramble.h"

#include <QDebug>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

const QString sealPurpose = QStringLiteral("connexion-password");

// Rows of older versions hold the password only scrambled; they read as
// before and are sealed when the row is saved again. A sealed value that
// cannot be opened gives an empty password rather than garbage.
QString storedPassword(const QString &stored)
{
    if (!isSealed(stored))
        return unscrambleText(stored, connexionScrambleKey());
    const std::optional<QString> password = unsealText(stored, sealPurpose);
    if (!password)
        qWarning() << "The stored network server password cannot be unsealed";
    return password.value_or(QString());
}

ConnexionModel fromRow(const QSqlQuery &query)
{
    // The query must already stand on a row. The TEXT port becomes a number again, 0 if it is not
    // numeric.
    ConnexionModel model;
    const QSqlRecord row = query.record();
    model.setId(row.value("id").toInt());
    model.setHost(row.value("host").toString());
    model.setPort(row.value("port").toInt());
    model.setUsername(row.value("username").toString());
    model.setPassword(storedPassword(row.value("password").toString()));
    return model;
}

} // namespace

ConnexionService::ConnexionService() = default;

void ConnexionService::save(ConnexionModel model)
{
    // The model is a copy, so the caller's record keeps its plain password.
    model.setPassword(sealText(model.password(), sealPurpose));
    repository.insert(model);
}

void ConnexionService::update(ConnexionModel model)
{
    model.setPassword(sealText(model.password(), sealPurpose));
    repository.update(model);
}

ConnexionModel ConnexionService::getLatest()
{
    QSqlQuery query = repository.getLatest();
    // next() moves onto the first row and also tells whether there is one.
    return query.next() ? fromRow(query) : ConnexionModel();
}

ConnexionModel ConnexionService::getById(int id)
{
    QSqlQuery query = repository.getById(id);
    return query.next() ? fromRow(query) : ConnexionModel();
}

QList<ConnexionModel> ConnexionService::getAll()
{
    QSqlQuery query = repository.getAll();
    QList<ConnexionModel> list;
    while (query.next())
        list.append(fromRow(query));
    return list;
}

void ConnexionService::remove(int id)
{
    repository.remove(id);
}

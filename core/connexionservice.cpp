/*
 * Stands between the models and their table: passwords are scrambled on the way into the
 * repository and unscrambled with the same key on the way out, so callers work with the plain
 * text.
 */
#include "connexionservice.h"

#include "scramble.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace {

ConnexionModel fromRow(const QSqlQuery &query)
{
    ConnexionModel model;
    const QSqlRecord row = query.record();
    model.setId(row.value("id").toInt());
    model.setHost(row.value("host").toString());
    model.setPort(row.value("port").toInt());
    model.setUsername(row.value("username").toString());
    model.setPassword(unscrambleText(row.value("password").toString(), connexionScrambleKey()));
    return model;
}

} // namespace

ConnexionService::ConnexionService() = default;

void ConnexionService::save(ConnexionModel model)
{
    model.setPassword(scrambleText(model.password(), connexionScrambleKey()));
    repository.insert(model);
}

void ConnexionService::update(ConnexionModel model)
{
    // The model must hold the plain password, as fromRow() delivers it; one already scrambled
    // would be scrambled twice. The model is a copy, so the caller's own stays plain.
    model.setPassword(scrambleText(model.password(), connexionScrambleKey()));
    repository.update(model);
}

ConnexionModel ConnexionService::getLatest()
{
    QSqlQuery query = repository.getLatest();
    // Without a row the result is a default-constructed model and no error; Connexion tells the
    // two apart by the id.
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

#pragma once

#include "connexionmodel.h"
#include "connexionrepository.h"

#include <QList>

// The stored network servers. Passwords are sealed in the table and plain
// in the records. Every method throws std::runtime_error with the repository's
// text on failure.
class ConnexionService
{
public:
    ConnexionService();

    void save(ConnexionModel model);
    void update(ConnexionModel model);
    // The newest row, or a record with id 0 when none is stored.
    ConnexionModel getLatest();
    ConnexionModel getById(int id);
    // Every row, newest first.
    QList<ConnexionModel> getAll();
    void remove(int id);

private:
    ConnexionRepository repository;
};

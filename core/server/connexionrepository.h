#pragma once

#include "connexionmodel.h"
#include "settingsfile.h"

#include <QSqlQuery>

// Rows of qs_databases_connexion in the local settings file, on the named
// connection "sqlite_connection".
class ConnexionRepository
{
public:
    ConnexionRepository();

    void insert(const ConnexionModel &model);
    void update(const ConnexionModel &model);
    void remove(int id);
    // Executed queries, positioned before their first row.
    QSqlQuery getLatest();
    QSqlQuery getById(int id);
    QSqlQuery getAll();

private:
    SettingsFile file;
};

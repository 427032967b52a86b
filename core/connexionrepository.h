#pragma once

#include "connexionmodel.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

// Rows of qs_databases_connexion in the local settings file, on the named
// connection "sqlite_connection".
class ConnexionRepository
{
public:
    ConnexionRepository();
    ~ConnexionRepository();
    ConnexionRepository(const ConnexionRepository &) = delete;
    ConnexionRepository &operator=(const ConnexionRepository &) = delete;

    void openDatabase();
    void insert(ConnexionModel model);
    void update(ConnexionModel model);
    void remove(int id);
    // Executed queries, positioned before their first row.
    QSqlQuery getLatest();
    QSqlQuery getById(int id);
    QSqlQuery getAll();
    void close();

private:
    void ensureOpen();

    QString connectionName;
    QSqlDatabase db;
};

#pragma once

#include "qsdatabasemodel.h"

#include <QSqlQuery>
#include <QString>

// Statements on the registry (qs_databases in qs_revuv_system) and on the
// server catalogue. Constructing it points the shared connection at the
// system database.
class QsDatabaseRepository
{
public:
    QsDatabaseRepository();

    QSqlQuery getAll();
    QSqlQuery getById(int id);
    QSqlQuery getByBezeichnungAndName(const QString &bezeichnung, const QString &databaseName);
    QSqlQuery getByDatabaseName(const QString &databaseName);
    QSqlQuery getLatest();
    bool existsOnServer(const QString &databaseName);
    bool checkDatabase(const QString &databaseName);
    int count();
    bool countByNameOrDatabaseName(const QString &bezeichnung, const QString &databaseName);

    // Returns the id the server gave the new row.
    int insert(const QsDatabaseModel &record);
    void updateBezeichnung(const QsDatabaseModel &record);
    void rename(const QsDatabaseModel &record);
    void remove(int id);

    void createDatabase(const QString &databaseName);
    void dropDatabase(const QString &databaseName);

    // Whether the database holds the core tables of a practice database
    // (institutions, patients, documentations). Asked on a connection of its own.
    bool holdsPracticeTables(const QString &databaseName);

    // Runs an SQL script file with psql against one database of the server in
    // use, in a single transaction, as a role made for this run that owns
    // only that database; afterwards what it made belongs to the program's
    // user and the role is gone. Throws, with nothing applied, when the file
    // holds more than SQL and COPY data (see checkPsqlScript), when psql
    // cannot run, does not finish in time, or stops at an error.
    void runSqlFile(const QString &filePath, const QString &databaseName);

    // The database name as a quoted identifier; throws when the name is not
    // one the naming rule can produce.
    static QString quotedDatabaseName(const QString &databaseName, const char *errorPrefix);
};

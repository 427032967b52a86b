#pragma once

#include "workprogress.h"
#include "qsdatabasemodel.h"

#include <QSqlQuery>
#include <QString>

class ServerDatabases;
struct ClientPrograms;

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
    int count();
    bool countByNameOrDatabaseName(const QString &bezeichnung, const QString &databaseName);

    // An id for a new row that no other row gets.
    int nextId();
    // Stores the row under its id when it has one (see nextId); returns the
    // id of the new row.
    int insert(const QsDatabaseModel &record);
    // The number of rows changed: 0 when no row has the id (any more).
    int updateBezeichnung(const QsDatabaseModel &record);
    void rename(const QsDatabaseModel &record);
    void remove(int id);

    // Drops the practice database, claiming its name on the session.
    void dropDatabase(const QString &databaseName);
    void dropDatabase(ServerDatabases &server, const QString &databaseName);

    // Makes the database databaseName, which must not exist yet, from an SQL
    // script file: psql runs a checked copy of the file (see checkPsqlScript)
    // in a single transaction, restricted to SQL, as a role made for this run
    // that owns only the database it fills, under a name of its own. The
    // database is taken over, and takes the name databaseName, only when it
    // is a practice database as the migration script makes it and holds
    // nothing more (see DatabaseIntake). Throws, with no database left
    // behind, when the file holds more than SQL and COPY data, when psql
    // cannot run, stops at an error or waits too long for a lock, when the
    // user asks to stop it, or when the database is refused. psql has no
    // time limit: a large practice takes as long as it takes. The server's
    // session claims the name meanwhile. psql is the one of the programs
    // given (without them: those clientProgramsFor() picks for the server).
    void runSqlFile(const QString &filePath, const QString &databaseName);
    void runSqlFile(ServerDatabases &server, const QString &filePath, const QString &databaseName,
                    const ClientPrograms &programs, const WorkProgress &progress = {}, const StopAsked &stopAsked = {});
};

// Removes what registrations and restores cut off by a crash left behind:
// their databases and login roles (see ServerDatabases::removeLeftovers),
// the checked copies of SQL files, and registry rows whose database was never
// made. Nothing another workstation is working on. Never throws: what cannot
// be removed now is logged and tried again next time.
// A session on the system database may be given for the registry rows.
void removeLeftoverRegistrations(ServerDatabases &server, const QSqlDatabase &systemDatabase = QSqlDatabase());

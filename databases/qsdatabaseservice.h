#pragma once

#include "qsdatabasemodel.h"
#include "qsdatabaserepository.h"

#include <QList>
#include <QString>

// The registry of practice databases. Constructing it opens qs_revuv_system
// on the shared connection.
class QsDatabaseService
{
public:
    // Stores a new row; returns its id.
    int save(const QsDatabaseModel &record);
    // Throws EntryGone when no row has the record's id (any more).
    void updateBezeichnung(const QsDatabaseModel &record);
    void rename(const QsDatabaseModel &record);
    void remove(int id);

    // Throws EntryGone, in the registry's own words "Die ausgewählte
    // Datenbank existiert nicht!", when no row has the id (removed
    // meanwhile).
    QsDatabaseModel getById(int id);
    // The single-row reads below give an empty record (id 0) when nothing matches.
    QsDatabaseModel getByBezeichnungAndName(const QString &bezeichnung, const QString &databaseName);
    QsDatabaseModel getByDatabaseName(const QString &databaseName);
    QsDatabaseModel getLatest();
    QList<QsDatabaseModel> getAll();
    int count();
    bool countByNameOrDatabaseName(const QString &bezeichnung, const QString &databaseName);
    // Whether a practice of that name (or of the database name made from it)
    // is registered already, and what the user reads then when creating a
    // new database or registering one from a file.
    bool nameTaken(const QString &bezeichnung);
    static QString nameTakenText();
    static QString registeredNameTakenText();

    bool existsOnServer(const QString &databaseName);
    void dropDatabase(const QString &databaseName);

    // Lower-case ASCII letters, digits and underscores made from a display name.
    static QString sanitizeName(const QString &name);
    // The PostgreSQL name of the registered database with that id: the
    // sanitised name, cut so that with "_" and the id it fits the server's
    // limit of 63 bytes (the server would cut a longer name itself).
    static QString databaseNameFor(const QString &sanitized, int id);

    // Copies a script (also a resource) to <application directory>/temp_sql_file.sql
    // and returns that path.
    QString writeTempSqlFile(const QString &sourcePath);
    // Makes the practice database databaseName from an SQL file, or leaves no
    // database behind (see QsDatabaseRepository::runSqlFile).
    void runSqlFile(const QString &filePath, const QString &databaseName);

    // A new practice database from the migration script, or one from an SQL
    // file, with its row in the registry: the row is stored, names its
    // database by its id ("name_id"), and the database is made from the file
    // (see runSqlFile). Throws, leaving neither row nor database, when any
    // step fails, also when the name is registered already or the server
    // already has a database of that name, and when the user asks to stop
    // it. Holds the registry first (see NameClaims::holdRegistry) and
    // removes what registrations cut off by a crash left behind. Returns the
    // stored record.
    QsDatabaseModel createDatabase(const QString &bezeichnung, const WorkProgress &progress = {},
                                   const StopAsked &stopAsked = {});
    QsDatabaseModel registerSqlFile(const QString &bezeichnung, const QString &filePath,
                                    const WorkProgress &progress = {}, const StopAsked &stopAsked = {});

    // Drops the practice database and then its row, with the registry
    // claimed. Throws, keeping the row, when the database cannot be dropped,
    // and EntryGone when the row is gone already.
    void removeDatabase(int id);

private:
    // Removes a registration's row again, also over a session lost meanwhile.
    void takeBack(int id);
    QsDatabaseModel registerDatabase(const QString &bezeichnung, const QString &filePath,
                                     const ClientPrograms &programs, const QString &notDone,
                                     const QString &nameTakenText, const WorkProgress &progress,
                                     const StopAsked &stopAsked);

    QsDatabaseRepository repository;
};

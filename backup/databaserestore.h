#pragma once

#include "serverdatabases.h"
#include "serverversion.h"
#include "workprogress.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

struct DatabaseKind;
struct ProgramRun;
class DatabaseIntake;

// What a successful restore left as it was, for the user.
struct RestoreReport
{
    // Entries of the folder that were not restored, each with why.
    QStringList notRestored;
    // Registrations the restored registry does not take from the backup,
    // the registered practices the folder holds no dump of (they stay as
    // they are), and today's that it keeps, each with why.
    QStringList registrations;
    // Anything else the user should know of the run.
    QStringList remarks;

    // German paragraphs for the success box; empty when all was restored.
    QString text() const;
};

// Restores a backup folder whole or not at all.
//
// Every dump is restored into a new database of its own and checked there
// (see DatabaseIntake) before anything live changes; then one transaction
// puts all of them into the places of the live databases, and the replaced
// ones are dropped afterwards. A failure, or the program cut off, before that
// transaction ends leaves every live database as it was; after it, the
// backup's state holds.
//
// Only the program's databases are replaced: the system database and the
// practice databases the live registry names; the backup's registry may add
// only practice databases the server does not have. Any other dump, and
// anything in the folder that is not a plain file, is left alone and named in
// the report, as is every practice registered today that the folder holds no
// dump of (a backup cut off), also when the folder holds no registry: its
// live database and registration stay as they are. The restored registry names no database the restore left
// alone, and keeps the live registrations of databases the backup does not
// know. A folder with two dumps of one database, or with a file that is no
// dump, is refused before anything changes.
//
// The restore holds the registry from reading it until the swap (see
// NameClaims::holdRegistry): no workstation registers, removes or restores a
// practice database meanwhile.
//
// The user may stop it (see StopAsked) until the swap begins, which is the
// point of no return; it then ends as soon as the program or step at work is
// stopped or done, and nothing changed.
class DatabaseRestore
{
public:
    DatabaseRestore(const QString &folder, const WorkProgress &progress, const StopAsked &stopAsked = {});
    ~DatabaseRestore();
    // Throws std::runtime_error with a German text saying what changed:
    // nothing, or, when the server could not tell, that it is not known.
    RestoreReport run();

private:
    // One row of a registry of practice databases.
    struct Registration
    {
        int id = 0;
        QString bezeichnung;
        QString paket;
        QString modul;
        QString databaseName;
    };
    // A dump of the folder, and the database it holds.
    struct Dump
    {
        QString file;
        QString database;
    };

    // A failure of the run that changed nothing: what it prepared is
    // dropped once it reaches run().
    class Failed : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    // The phases of a run, in order.
    void readFolder();
    // The files of the folder that may be dumps; the rest goes to the report.
    void listFolder();
    // Takes a file as a dump by what `pg_restore --list` read of it.
    void takeFile(const QString &file, const ProgramRun &check);
    // Whatever fails in these changes nothing.
    void startOnServer();
    // The session that does the work, holding the registry from here on.
    void holdRegistry();
    // The server's databases as they are before anything of the restore is
    // made, and a session on the live system database.
    void readServerDatabases();
    // What cut-off work left goes; it counts for nothing.
    void removeLeftovers();
    void readLiveRegistry();
    void prepareDumps();
    void writeRegistry();
    void swap();
    void dropReplaced();

    // Restores a dump into a new database of its own (see DatabaseIntake);
    // the check and hand-over of the dump restored before run meanwhile.
    void restore(const Dump &dump, const DatabaseKind &kind);
    // Checks the restored dump still waiting for it and takes it over when
    // it holds what the program makes of its kind. For the system database,
    // reads the backup's registry. The check is told as a step of its own,
    // again and again while it runs.
    void handOverPending();
    // Names in the report a registered practice the run restores nothing of.
    void nameWithoutDump(const Registration &row);
    static QList<Registration> registrationsIn(const QSqlDatabase &systemDatabase);
    // The failure of a run that changed nothing, for the user and the log.
    Failed failure(const QString &heading, const QString &why);
    Failed failureAt(const QString &file, const QString &why);
    // Drops the databases restored and taken over so far, also on a new
    // session when the server restarted meanwhile.
    void dropPrepared();
    // Ends the run, which changed nothing, when the user asked to stop it.
    void stopIfAsked();
    static QString stoppedText();
    // Drops what the run prepared, after a failure that changed nothing.
    void discardPrepared();
    // The progress of one step, told now and while a program runs.
    std::function<void()> reporter(const QString &step);
    QString pathOf(const QString &file) const;

    QString folder;
    WorkProgress progress;
    StopAsked stopAsked;
    RestoreReport report;
    int done = 0;
    int total = 0;

    // The programs of the whole restore, chosen and checked before any file
    // is read.
    ClientPrograms programs;
    // Read from the folder.
    QStringList files;
    QList<Dump> dumps;
    QMap<QString, QString> fileOf; // database -> file

    // Read from the server.
    std::optional<ServerDatabases> server;
    // A session on the live system database, from reading its registry
    // until just before the swap.
    std::optional<ScopedServerConnection> liveSystem;
    QList<Registration> live;
    QSet<QString> onServer;   // the databases before anything of the restore
    QSet<QString> registered; // the practice databases the live registry names

    // Made by the run.
    QMap<QString, QString> prepared; // file -> new database
    QString restoredSystem;
    // A session on it, from reading its registry until it is rewritten.
    std::optional<ScopedServerConnection> restoredSystemSession;
    QList<Registration> backupRows;
    QSet<QString> inBackup;      // the databases the backup's registry names
    QSet<QString> restoredNames; // the practice databases restored
    QStringList replaced;
    // The dump restored last, until it is checked and handed over. Declared
    // after the server session, which it works on.
    struct Pending
    {
        Dump dump;
        std::unique_ptr<DatabaseIntake> intake;
    };
    std::optional<Pending> pending;
};

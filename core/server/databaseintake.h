#pragma once

#include "databaseconnection.h"
#include "programrun.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

class ServerDatabases;
struct DatabaseServer;

// What the program's own scripts make of one kind of database, and so what a
// database of that kind taken in from outside must hold and may hold. Each
// kind is described where its database is looked after.
struct DatabaseKind
{
    // For messages: "Praxisdatenbank", "Systemdatenbank".
    QString label;
    // Make a database of the kind from nothing, one after the other. Run once
    // per process into a database of their own, they show the tables,
    // columns, counters and keys such a database holds.
    QList<QByteArray> scripts;
    // The forms of column defaults and CHECK constraints the scripts write.
    QList<QRegularExpression> defaults;
    QList<QRegularExpression> checks;
    // Column types the program gives a column besides the one its scripts
    // make (an older version's, or its own later change), by "table.column".
    QMap<QString, QStringList> otherTypes;
    // Columns an older version made without NOT NULL, by "table.column".
    QStringList nullable;
};

// What a database holds beyond what the program makes of its kind, and what
// it lacks of it or has otherwise than the program's own writes need (a key,
// NOT NULL, a default, a CHECK, the storage of a column, a counter behind its
// rows or at its end, a column the program cannot fill), as German lines for
// a message.
struct DatabaseFindings
{
    QStringList unexpected;
    QStringList missing;

    bool isEmpty() const { return unexpected.isEmpty() && missing.isEmpty(); }
    // The refusal the user reads, naming at most ten findings.
    QString refusal(const DatabaseKind &kind) const;
};

// Looks at a database through a session on it, in a transaction of its own
// with only pg_catalog on the search path, so that nothing the database holds
// runs. Owners, rights and settings count only with withRights: a dump
// restored without owners and rights leaves them behind. The reference of the
// kind is made on the server once per process.
DatabaseFindings inspectDatabase(const DatabaseServer &server, const DatabaseKind &kind, const QSqlDatabase &db,
                                 bool withRights);

// Takes a whole database in from outside (an SQL file, a backup) without
// letting what it brings run with the server's rights.
//
// The database is made empty, and a login role made for this intake alone
// owns it and nothing else: a client program (psql, pg_restore) fills it as
// that role, which may not run programs, read the server's files or reach
// other databases. Before the program's user takes the database over, it is
// checked as that role (see inspectDatabase) to hold what the program's own
// scripts make of its kind and nothing else: every table with its columns,
// types and counters; tables, sequences and indexes in public with the
// defaults, CHECKs and foreign keys those scripts write; no code of its own
// (functions, triggers, rules, views, operators, types, extensions), no
// other schemas, unlogged or inherited tables, large objects or rights
// granted to anyone. The program works as the server's superuser in its
// databases, so anything else could run later with those rights, lose rows
// behind its back or break the program.
//
// Unless handed over, the destructor drops the database and the role, also
// on a new session when the server restarted meanwhile. What an intake cut
// off by a crash left behind goes with a later intake or start.
class DatabaseIntake
{
public:
    // Creates the empty database (which must not exist yet) and the role.
    // Throws std::runtime_error with a German text when the program's login
    // lacks a right it needs, otherwise with the server's text.
    DatabaseIntake(ServerDatabases &server, const QString &name, const DatabaseKind &kind);
    ~DatabaseIntake();
    DatabaseIntake(const DatabaseIntake &) = delete;
    DatabaseIntake &operator=(const DatabaseIntake &) = delete;

    const QString &name() const { return database; }
    // How a PostgreSQL client program logs in to fill the database:
    // -h, -p, -U (the role) and -d.
    QStringList clientArguments() const;
    // Its environment: the role's password and the time limit for
    // connecting, nothing of the program's.
    QProcessEnvironment clientEnvironment() const;
    // Runs the client program that fills the database, watched as
    // runWatchedProgram does with the role's sessions: the call's arguments
    // follow clientArguments(), its environment variables are added to
    // clientEnvironment(). A lock wait that ran out is told naming the
    // database as `shownAs`.
    ProgramRun runFillingProgram(ProgramCall call, const QString &shownAs);

    // Checks the filled database and hands it to the program's user; the
    // role is gone afterwards. Throws std::runtime_error with a German text
    // naming what was found when the database is not what the program makes
    // of its kind; it is then dropped with this object. The program's
    // session in the database it made for the hand-over stays open in
    // `keep` when one is given. Like every step of the intake it waits for
    // the server: work shown in a window runs it beside the window's thread
    // (see WorkBeside).
    void handOver(std::optional<ScopedServerConnection> *keep = nullptr);

private:
    // Ends the role's prepared transactions and sessions and takes back what
    // it set on the database and on itself.
    void settle();
    void discard();

    ServerDatabases &server;
    const QString database;
    const DatabaseKind kind;
    const QString role;
    const QString rolePassword;
    bool roleMade = false;
    bool handedOver = false;
};

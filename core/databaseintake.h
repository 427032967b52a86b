#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class ServerDatabases;

// What the program's own scripts make of a database: the migration script a
// practice database, the numbered system scripts the system database.
enum class DatabaseKind { Practice, System };

// Takes a whole database in from outside (an SQL file, a backup) without
// letting what it brings run with the server's rights.
//
// The database is made empty, and a login role made for this intake alone
// owns it and nothing else: a client program (psql, pg_restore) fills it as
// that role, which may not run programs, read the server's files or reach
// other databases. Before the program's user takes the database over, it is
// checked as that role to hold only what the program's own scripts make of
// its kind: tables, sequences and indexes in public, the defaults, CHECKs and
// foreign keys those scripts write, no code of its own (functions, triggers,
// rules, views, operators, types, extensions), no other schemas, unlogged or
// inherited tables, large objects or rights granted to anyone. The program
// works as the server's superuser in its databases, so anything else could
// run later with those rights, or lose rows behind its back.
//
// Unless handed over, the destructor drops the database and the role. What an
// intake cut off by a crash left behind goes with a later intake.
class DatabaseIntake
{
public:
    // Creates the empty database (which must not exist yet) and the role.
    // Throws std::runtime_error with the server's text.
    DatabaseIntake(ServerDatabases &server, const QString &name, DatabaseKind kind);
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

    // Whether public holds all these tables (asked as the role).
    bool holdsTables(const QStringList &tables);

    // Checks the filled database and hands it to the program's user; the
    // role is gone afterwards. Throws std::runtime_error with a German text
    // naming what was found when the database holds more than the program's
    // own scripts make; it is then dropped with this object.
    void handOver();

private:
    // Ends the role's sessions and takes back what it set on the database
    // and on itself.
    void settle();
    // Everything the database holds beyond what its kind may hold.
    QStringList unexpectedContent();
    // Drops what the role still owns, wherever it is, and the role.
    void removeRole();
    void discard();

    ServerDatabases &server;
    const QString database;
    const DatabaseKind kind;
    const QString role;
    const QString rolePassword;
    // The owner and rights of the schema public as a new database has them.
    QString freshPublicSchema;
    bool roleMade = false;
    bool settled = false;
    bool handedOver = false;
};

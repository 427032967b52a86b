#pragma once

#include "databaseconnection.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The database holding the registry of practice databases and the sign-in.
QString systemDatabaseName();

// The one rule for the name of a practice database, wherever a name comes
// from (a registration, a backup's registry, a dump): lower-case ASCII
// letters, digits and underscores, short enough that the server keeps it
// whole, and none of the server's own databases nor the system database.
// Such a name is safe on a command line and in SQL.
bool isPracticeDatabaseName(const QString &name);

// Whether the server has a database of that name, asked on any connection to
// it (by default the shared one). Throws std::runtime_error with the prefix
// and the server's text.
bool databaseExists(const QString &name, const QString &errorPrefix, const QSqlDatabase &db = QSqlDatabase());

// Makes a session of the program's wait at most 30 seconds for a lock, so
// that a lock held for ever (a prepared transaction) cannot hold it.
void limitLockWaits(const QSqlDatabase &db);

// Whole databases and the login roles made for one piece of work, handled
// from the server's maintenance database "postgres" on a session of its own,
// as the program's user. Statements on whole databases and roles cannot be
// prepared: names are quoted here. Every failure is a std::runtime_error with
// the server's text; no password ever goes into a statement in the clear.
//
// The session claims the names of the databases it works on, so that no
// other workstation's clean-up takes them for left over; the claims end with
// the session, also when the program is cut off.
class ServerDatabases
{
public:
    // Connects; throws when the server cannot be reached.
    explicit ServerDatabases(const DatabaseServer &server = currentDatabaseServer());

    const DatabaseServer &server() const { return address; }
    QSqlDatabase database() const { return connection.database(); }
    QString quoted(const QString &name) const;

    bool exists(const QString &name);
    // A name no database has, claimed for this session. The hyphen keeps it
    // apart from the names the program gives, and it stays far below the
    // server's 63 bytes.
    QString unusedName(const QString &purpose);
    // Claims a name (a database, a role) for this session.
    void claim(const QString &name);
    // An empty database from template0, so that nothing a changed template1
    // holds comes with it.
    void create(const QString &name);
    void drop(const QString &name);
    void rename(const QString &from, const QString &to);
    // Ends every other session on the database.
    void endSessions(const QString &name);
    void setOwner(const QString &database, const QString &role);
    // Takes back what may have been set on a database: its settings, a limit
    // or ban on connections, its being a template.
    void resetDatabase(const QString &name);

    // Puts each new database into the place of the live one of its name (or
    // under the free name) in one transaction: either all of them take their
    // places or, also when the program is cut off in the middle, none. Ends
    // the other sessions on the live databases first and tries again when a
    // workstation connects in between. `replacements`: (new database, name).
    // Returns the names the replaced live databases carry afterwards; they
    // are to be dropped.
    QStringList swap(const QList<QPair<QString, QString>> &replacements);

    // Throws a German message when the program's login may not make
    // databases and login roles, naming the right it lacks.
    void requireRightsToTakeIn();
    // A login role that can log in for ten minutes by the server's clock.
    // The program's login becomes its member, so that it may end its
    // sessions and hand over what it owns. The password reaches the server
    // only as the hash it stores.
    void createLoginRole(const QString &role, const QString &password);
    // Another ten minutes by the server's clock.
    void renewLogin(const QString &role);
    // Takes back the settings of the role, everywhere and in the database.
    void resetRole(const QString &role, const QString &database);
    void endSessionsOf(const QString &role);
    // No new session of the role, and none left.
    void lockOut(const QString &role);
    // Rolls back the role's prepared transactions (which would hold their
    // locks for ever), logging in as the role where its password is known.
    void rollBackPreparedTransactions(const QString &role, const QString &password = QString());
    // Removes a role with everything it still owns: its databases and its
    // objects in any other database.
    void removeRole(const QString &role);

    // Removes what work cut off by a crash left behind: databases named
    // "tarv-…" and the login roles of such work whose login has run out, once
    // no session works with them and nobody claims them. What another
    // workstation is working on stays.
    void removeLeftovers();
    // Whether a name is free of claims (briefly taking one to find out).
    bool unclaimed(const QString &name);

private:
    void run(const QString &sql);
    // Ten minutes from now by the server's clock, as a timestamp literal.
    QString loginEnd();
    bool tryClaim(const QString &name);
    void release(const QString &name);
    bool inUse(const QString &database);

    DatabaseServer address;
    ScopedServerConnection connection;
    QString login;
    QSet<QString> claimed;
};

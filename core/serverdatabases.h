#pragma once

#include "databaseconnection.h"

#include <QSqlDatabase>
#include <QString>

// The database holding the registry of practice databases and the sign-in.
QString systemDatabaseName();

// Whether the name is one the program gives its databases (lower-case ASCII
// letters, digits and underscores, short enough that the server keeps it
// whole). Such a name is safe on a command line and in SQL.
bool isProgramDatabaseName(const QString &name);

// Whether the server has a database of that name, asked on any connection to
// it (by default the shared one). Throws std::runtime_error with the prefix
// and the server's text.
bool databaseExists(const QString &name, const QString &errorPrefix, const QSqlDatabase &db = QSqlDatabase());

// Whole databases of a server, handled from its maintenance database
// "postgres" on a connection of its own, as the program's user. Statements on
// whole databases cannot be prepared: names are quoted here. Every failure is
// a std::runtime_error with the server's text.
class ServerDatabases
{
public:
    // Connects; throws when the server cannot be reached.
    explicit ServerDatabases(const DatabaseServer &server = currentDatabaseServer());

    const DatabaseServer &server() const { return address; }
    QSqlDatabase database() const { return connection.database(); }
    QString quoted(const QString &name) const;

    bool exists(const QString &name);
    // A name no database has. The hyphen keeps it apart from the names the
    // program gives, and it stays far below the server's 63 bytes.
    QString unusedName(const QString &purpose);
    // An empty database from template0, so that nothing a changed template1
    // holds comes with it.
    void create(const QString &name);
    void drop(const QString &name);
    void rename(const QString &from, const QString &to);
    // Ends every other session on the database.
    void endSessions(const QString &name);
    // Ends every other session on the database and renames it. A workstation
    // that connects again in between gets ended on the next try.
    void endSessionsAndRename(const QString &from, const QString &to);

private:
    void run(const QString &sql);

    DatabaseServer address;
    ScopedServerConnection connection;
};

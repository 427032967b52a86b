#pragma once

#include "serverfailure.h"

#include <QList>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

class ConnexionModel;

// A PostgreSQL server as the program reaches it.
struct DatabaseServer
{
    QString host;
    int port = 0;

    // "host:port", the way messages name the server.
    QString displayName() const;
};

// The server of this start, as written in remote_connexion.
DatabaseServer currentDatabaseServer();
bool isLocalServer(const DatabaseServer &server);

// How long a session or a client program of the program waits for a lock
// before it gives up: a lock that nobody ends (a prepared transaction, a
// session left open) cannot hold the program.
inline constexpr int lockWaitSeconds = 30;

// Gives a PostgreSQL connection the server, the user "postgres", the
// installation's password, a time limit for connecting, so that a silent
// host cannot hold the window for long, the limit for lock waits and an
// empty default tablespace (what it makes lies in its database's own
// tablespace). Throws std::runtime_error when the installation settings
// cannot be read.
void applyServerSettings(QSqlDatabase &db, const DatabaseServer &server);

// The environment of a PostgreSQL client program (psql, pg_dump, pg_restore):
// only the password, the same limits for connecting and for lock waits
// (which pg_dump sets aside: it needs --lock-wait-timeout) and the same empty
// default tablespace. Without a password given, the installation's.
QProcessEnvironment postgresClientEnvironment();
QProcessEnvironment postgresClientEnvironment(const QString &password);
// How such a program reaches the server: -h, -p and -U (by default the
// program's user "postgres"); the password never goes here.
QStringList postgresClientArguments(const DatabaseServer &server, const QString &user = QStringLiteral("postgres"));

// How such a program names the database it works on (its -d): a connection
// string that also gives it the program's limits for a peer gone silent,
// which no environment variable sets.
QString postgresConnectionString(const QString &database);

// A connection of its own to one database of a server, for work that must not
// move the shared connection; removed again when it goes out of scope.
class ScopedServerConnection
{
public:
    // Opens the connection, as the program's user unless another login is
    // given; throws ServerFailure with the driver's text, explained.
    ScopedServerConnection(const DatabaseServer &server, const QString &databaseName, const QString &user = QString(),
                           const QString &password = QString());
    ~ScopedServerConnection();
    ScopedServerConnection(const ScopedServerConnection &) = delete;
    ScopedServerConnection &operator=(const ScopedServerConnection &) = delete;

    QSqlDatabase database() const;

private:
    QString name;
};

// The process-wide PostgreSQL connection (Qt's default connection).
class DatabaseConnection
{
public:
    static DatabaseConnection &instance();

    void configure(const QString &connectionName = QString());
    bool testConnexion(const QString &connectionName = QString());
    // The same; when the server answered but did not let the program in (a
    // refused login, no connection free), refusal tells why: waiting does
    // not help then.
    bool testConnexion(const QString &connectionName, std::optional<ServerFailure> &refusal);
    // Points the connection at a database and opens it. On failure warns the
    // user (see warnOfUnopenedDatabases) under the title "Database connexion",
    // unless a HeldConnectionWarnings keeps the warning, and throws
    // "Verbindungsfehler: ...".
    void openDatabase(const QString &databaseName, const QString &connectionName = QString());
    void close();
    // Closes the connection and lets go of it, so that it can be removed
    // from the registry; the next configure() makes it anew.
    void release();
    QSqlDatabase database() const;

    ~DatabaseConnection();

private:
    DatabaseConnection() = default;
    QSqlDatabase db;
};

// How a database the shared connection could not open is told to the user
// before openDatabase() throws: the screens set it at start-up (a warning
// box, see showConnectionWarningsInBoxes); unset, the failure is only thrown.
void warnOfUnopenedDatabases(std::function<void(const QString &text, const QString &title)> warning);

// While one lives, a database the shared connection cannot open on its
// thread is not told at once but kept: the work that opened it knows
// whether the failure is more than the consequence of the user's stop, and
// tells it with tell() only then.
class HeldConnectionWarnings
{
public:
    HeldConnectionWarnings();
    ~HeldConnectionWarnings();
    HeldConnectionWarnings(const HeldConnectionWarnings &) = delete;
    HeldConnectionWarnings &operator=(const HeldConnectionWarnings &) = delete;

    // Tells what was kept, as it would have been told at once, and writes it
    // to the log.
    void tell();

private:
    friend class DatabaseConnection;
    QList<std::pair<QString, QString>> held; // database, text
    HeldConnectionWarnings *outer;
};

// Before a statement or a transaction on a connection (an invalid handle
// stands for the shared one): when the client library has lost the shared
// connection (the server restarted, or ended the session), opens it afresh on
// its database with the session's settings, so that trying again works once
// the server answers. Nothing is run again. Other connections, and one in
// the middle of a transaction, stay as they are. When the server does not let
// it in, throws ServerFailure with the prefix and the reason; the next use
// tries again.
void reopenWhenLost(const QSqlDatabase &db, const QString &failurePrefix);

// Choose the server of this start (remote_connexion, read by
// currentDatabaseServer).
void useLocalConnexion();
void useRemoteConnexion(const ConnexionModel &server);
void clearRemoteConnexion();

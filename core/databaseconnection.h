#pragma once

#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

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
// The German message when that wait ran out, naming the database.
QString lockWaitMessage(const QString &database);
// Whether what a PostgreSQL client program printed says that it gave up
// waiting for a lock.
bool reportsLockWait(const QString &programErrors);

// Gives a PostgreSQL connection the server, the user "postgres", the
// installation's password, a time limit for connecting, so that a silent
// host cannot hold the window for long, and the limit for lock waits. Throws
// std::runtime_error when the installation settings cannot be read.
void applyServerSettings(QSqlDatabase &db, const DatabaseServer &server);

// The environment of a PostgreSQL client program (psql, pg_dump, pg_restore):
// only the password and the same limits for connecting and for lock waits
// (which pg_dump sets aside: it needs --lock-wait-timeout). Without a
// password given, the installation's.
QProcessEnvironment postgresClientEnvironment();
QProcessEnvironment postgresClientEnvironment(const QString &password);
// How such a program reaches the server: -h, -p and -U (by default the
// program's user "postgres"); the password never goes here.
QStringList postgresClientArguments(const DatabaseServer &server, const QString &user = QStringLiteral("postgres"));

// A connection of its own to one database of a server, for work that must not
// move the shared connection; removed again when it goes out of scope.
class ScopedServerConnection
{
public:
    // Opens the connection, as the program's user unless another login is
    // given; throws std::runtime_error with the driver's text.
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
    // Points the connection at a database and opens it. On failure shows the
    // warning box "Database connexion" and throws "Verbindungsfehler: ...".
    void openDatabase(const QString &databaseName, const QString &connectionName = QString());
    void close();
    QSqlDatabase database() const;

    ~DatabaseConnection();

private:
    DatabaseConnection() = default;
    QSqlDatabase db;
};

// Choose the server of this start (remote_connexion, read by
// currentDatabaseServer).
void useLocalConnexion();
void useRemoteConnexion(const ConnexionModel &server);
void clearRemoteConnexion();

#pragma once

#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

class QProcess;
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

// Gives a PostgreSQL connection the server, the user "postgres", the
// installation's password and a time limit for connecting, so that a silent
// host cannot hold the window for long. Throws std::runtime_error when the
// installation settings cannot be read.
void applyServerSettings(QSqlDatabase &db, const DatabaseServer &server);

// The environment of a PostgreSQL client program (psql, pg_dump, pg_restore):
// only the password and the same time limit for connecting. Without a
// password given, the installation's.
QProcessEnvironment postgresClientEnvironment();
QProcessEnvironment postgresClientEnvironment(const QString &password);

// A connection of its own to one database of a server, for work that must not
// move the shared connection; removed again when it goes out of scope.
class ScopedServerConnection
{
public:
    // Opens the connection; throws std::runtime_error with the driver's text.
    ScopedServerConnection(const DatabaseServer &server, const QString &databaseName);
    ~ScopedServerConnection();
    ScopedServerConnection(const ScopedServerConnection &) = delete;
    ScopedServerConnection &operator=(const ScopedServerConnection &) = delete;

    QSqlDatabase database() const;

private:
    QString name;
};

// The process-wide PostgreSQL connection (Qt's default connection) and the
// control of the local server.
class DatabaseConnection
{
public:
    static DatabaseConnection &instance();

    void configure(const QString &connectionName = QString());
    bool testConnexion(const QString &connectionName = QString());
    // Points the connection at a database and opens it. On failure shows the
    // warning box "Database connexion" and throws "Verbindungsfehler: ...".
    void openDatabase(const QString &databaseName, const QString &connectionName = QString());
    void startLocalServer(QProcess *process);
    void stopLocalServer();
    void close();
    QSqlDatabase database() const;

    ~DatabaseConnection();

private:
    DatabaseConnection() = default;
    QSqlDatabase db;
};

// Paths of the local server below the application directory.
QString localServerProgram(const QString &name); // <app>/pgsql/bin/<name>
QString localServerDataDir();
QString localServerLogFile();

void useLocalConnexion();
void useRemoteConnexion(const ConnexionModel &server);
void clearRemoteConnexion();

// Ends this instance and starts a new one. The new instance finds this
// instance's process id in TARV_WAIT_FOR_PID and waits for it to end.
void restartApplication();
// The restart after the start-up could not reach its server: the new instance
// is marked (TARV_FALLBACK_RESTART), so that a second failure on the local
// server ends the program instead of restarting again.
void restartApplicationOnLocalServer();
// Whether this instance was started by restartApplicationOnLocalServer.
bool isFallbackStart();
// Whether this instance has asked for its successor to be started.
bool isRestartPending();

// Waits (bounded) for the last stop command of the local server to end, so a
// successor does not start its server while this one is still shutting down.
void waitForLocalServerStop(int msecs);

void quitApplication();
void createTmpFilesDir();
QString tmpFilesDir();

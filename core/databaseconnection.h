#pragma once

#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

class QProcess;
class ConnexionModel;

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

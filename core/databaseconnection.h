#pragma once

#include <QSqlDatabase>
#include <QString>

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
void restartApplication();
void quitApplication();
void createTmpFilesDir();
QString tmpFilesDir();

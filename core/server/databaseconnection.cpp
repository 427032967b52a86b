#include "databaseconnection.h"

#include "answerlimit.h"
#include "appsettings.h"
#include "connexionmodel.h"
#include "constants.h"
#include "installation.h"
#include "servertexts.h"
#include "servertrouble.h"
#include "serverversion.h"
#include "sqlhelpers.h"
#include "transaction.h"

#include <QDebug>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>
#include <QVariantMap>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <utility>

namespace {

// The shared connection was lost and could not be opened again yet.
bool reopenPending = false;

// Seconds libpq waits for a server to answer (per address of the host).
constexpr int connectTimeoutSeconds = 5;

// A peer gone silent (a network cut or frozen, a server machine gone) ends
// a connection in about 40 s instead of the system's 15 minutes: an idle
// connection is probed after 10 s, every 5 s, and given up after 3 probes
// without an answer; what was sent and not acknowledged for 25 s ends it
// too. The same for the program's connections and for its client programs.
const QStringList silentPeerLimits = {"keepalives=1", "keepalives_idle=10", "keepalives_interval=5",
                                      "keepalives_count=3", "tcp_user_timeout=25000"};

// The server options every session of the program and of its client
// programs starts with: the limit for lock waits, and no default tablespace,
// so that tables and indexes are made in their database's own tablespace,
// where any login that may create in the database may create them, whatever
// an administrator set as the default of the server, a role or a database.
QString sessionOptions()
{
    return QString("-c lock_timeout=%1s -c default_tablespace=").arg(lockWaitSeconds);
}

// The session keeps the machine's time zone, so dates never shift by a day
// between client and server. The driver itself sets UTC when it connects.
// In the same statement, so at no cost of its own, the session notes which
// server run it is on, for the looks at its statements.
void applyMachineTimeZone(QSqlDatabase &db)
{
    const QString zone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    static const QRegularExpression safeZone("^[A-Za-z0-9_+\\-/]+$");
    QSqlQuery query(db);
    if (safeZone.match(zone).hasMatch()) {
        // Each statement watched: a network that goes silent right after
        // connecting would hold it for ever.
        const AnswerWatch watch(db);
        if (query.exec(QString("SELECT set_config('TimeZone', '%1', false), %2, %3")
                           .arg(zone, serverRunColumn, ownProcessesColumn))
            && query.next()) {
            noteServerRun(db, query.value(1).toString(), query.value(2).toString());
            return;
        }
    }
    // Zone name unknown to the server: fall back to the current offset.
    const int offset = QDateTime::currentDateTime().offsetFromUtc();
    const QString interval = QString("%1%2:%3")
                                 .arg(offset < 0 ? "-" : "+")
                                 .arg(qAbs(offset) / 3600, 2, 10, QChar('0'))
                                 .arg((qAbs(offset) % 3600) / 60, 2, 10, QChar('0'));
    const AnswerWatch watch(db);
    if (!query.exec(QString("SET TIME ZONE INTERVAL '%1' HOUR TO MINUTE").arg(interval)))
        qWarning() << "Could not set the session time zone:" << query.lastError().text();
}

} // namespace

namespace {
std::function<void(const QString &text, const QString &title)> connectionWarning;
// The innermost holder on this thread, if any.
thread_local HeldConnectionWarnings *holding = nullptr;
} // namespace

void warnOfUnopenedDatabases(std::function<void(const QString &text, const QString &title)> warning)
{
    connectionWarning = std::move(warning);
}

namespace {

// Tells the user of a database the shared connection could not open, as the
// screens set it.
void tellUnopened(const QString &text)
{
    if (connectionWarning)
        connectionWarning(text, QStringLiteral("Database connexion"));
}

} // namespace

HeldConnectionWarnings::HeldConnectionWarnings() : outer(holding)
{
    holding = this;
}

HeldConnectionWarnings::~HeldConnectionWarnings()
{
    holding = outer;
}

void HeldConnectionWarnings::tell()
{
    // Held by work that reports its failure in a box of its own: the log
    // keeps what the user reads once the boxes are gone.
    for (const auto &[databaseName, text] : std::exchange(held, {})) {
        qWarning().noquote() << QString("Could not open the database %1: %2").arg(databaseName, text);
        tellUnopened(text);
    }
}

DatabaseConnection &DatabaseConnection::instance()
{
    static DatabaseConnection connection;
    return connection;
}

DatabaseConnection::~DatabaseConnection()
{
    if (db.isOpen())
        db.close();
    db = QSqlDatabase();
}

void DatabaseConnection::configure(const QString &connectionName)
{
    const QString name = connectionName.isEmpty() ? QString(QSqlDatabase::defaultConnection) : connectionName;
    if (QSqlDatabase::contains(name)) {
        // Not opened here: the callers open it themselves, and opening it
        // here as well made each of them connect twice.
        db = QSqlDatabase::database(name, false);
        return;
    }
    // Throws when the installation settings cannot be read, before anything
    // is registered: a connection without its password is never tried.
    installation();
    db = QSqlDatabase::addDatabase("QPSQL", name);
    applyServerSettings(db, currentDatabaseServer());
}

bool DatabaseConnection::testConnexion(const QString &connectionName)
{
    std::optional<ServerFailure> refusal;
    return testConnexion(connectionName, refusal);
}

bool DatabaseConnection::testConnexion(const QString &connectionName, std::optional<ServerFailure> &refusal)
{
    refusal.reset();
    try {
        configure(connectionName);
        if (db.open()) {
            db.close();
            return true;
        }
        qCritical() << QString("TEST CONNEXION:" + db.lastError().text());
        const ServerFailure failure = driverFailure(QString(), db.lastError());
        if (failure.trouble() == Trouble::LoginRefused || failure.trouble() == Trouble::TooManyConnections)
            refusal.emplace(failure);
        return false;
    } catch (const std::runtime_error &e) {
        qCritical() << "TEST CONNEXION catch:" << errorText(e);
        return false;
    }
}

void DatabaseConnection::openDatabase(const QString &databaseName, const QString &connectionName)
{
    configure(connectionName);
    db.setDatabaseName(databaseName);
    reopenPending = false;
    if (!db.open()) {
        const QString error = explainedError(db.lastError());
        if (holding)
            holding->held.append({databaseName, error});
        else
            tellUnopened(error);
        throw std::runtime_error(("Verbindungsfehler: " + error).toStdString());
    }
    applyMachineTimeZone(db);
    if (currentDatabaseServer().host != "localhost")
        qInfo() << QString("Connection to remote database '%1' established").arg(databaseName);
}

void DatabaseConnection::close()
{
    reopenPending = false;
    // Also a lost one, which the driver no longer counts as open: it is not
    // to be opened again at its next use.
    if (db.isValid())
        db.close();
}

void DatabaseConnection::release()
{
    close();
    db = QSqlDatabase();
}

QSqlDatabase DatabaseConnection::database() const
{
    return db;
}

QString DatabaseServer::displayName() const
{
    return host + ":" + QString::number(port);
}

DatabaseServer currentDatabaseServer()
{
    const QVariantMap remote = AppSettings::value("remote_connexion").toMap();
    return {remote.value("host").toString(), remote.value("port").toInt()};
}

bool isLocalServer(const DatabaseServer &server)
{
    return server.host == "localhost" && server.port == LOCAL_SERVER_PORT();
}

void applyServerSettings(QSqlDatabase &db, const DatabaseServer &server)
{
    db.setHostName(server.host);
    db.setPort(server.port);
    db.setUserName("postgres");
    db.setPassword(DATABASE_PASSWORD());
    // Options of the session's start, so that it holds from its first
    // statement on.
    db.setConnectOptions(QString("connect_timeout=%1;options='%2';%3")
                             .arg(connectTimeoutSeconds)
                             .arg(sessionOptions(), silentPeerLimits.join(';')));
}

QProcessEnvironment postgresClientEnvironment()
{
    return postgresClientEnvironment(DATABASE_PASSWORD());
}

QProcessEnvironment postgresClientEnvironment(const QString &password)
{
    QProcessEnvironment environment;
    environment.insert("PGPASSWORD", password);
    environment.insert("PGCONNECT_TIMEOUT", QString::number(connectTimeoutSeconds));
    environment.insert("PGOPTIONS", sessionOptions());
    return environment;
}

QStringList postgresClientArguments(const DatabaseServer &server, const QString &user)
{
    QStringList arguments;
    if (!server.host.isEmpty())
        arguments << "-h" << server.host;
    if (server.port > 0)
        arguments << "-p" << QString::number(server.port);
    arguments << "-U" << user;
    return arguments;
}

QString postgresConnectionString(const QString &database)
{
    QString quoted = database;
    quoted.replace('\\', "\\\\").replace('\'', "\\'");
    return QString("dbname='%1' %2").arg(quoted, silentPeerLimits.join(' '));
}

ScopedServerConnection::ScopedServerConnection(const DatabaseServer &server, const QString &databaseName,
                                               const QString &user, const QString &password)
{
    // Checks open connections on threads of their own.
    static std::atomic_int counter = 0;
    name = QString("tarv_scoped_%1").arg(++counter);
    std::optional<ServerFailure> error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", name);
        try {
            applyServerSettings(db, server);
            if (!user.isEmpty()) {
                db.setUserName(user);
                db.setPassword(password);
            }
            db.setDatabaseName(databaseName);
            if (db.open()) {
                applyMachineTimeZone(db);
            } else {
                // Not asked of the connection: one never made counts as lost.
                error.emplace(driverFailure(QString(), db.lastError()));
                // The user may read only a sentence of the program's own.
                qInfo().noquote() << QString("Could not connect to the database %1 on %2:")
                                         .arg(databaseName, server.displayName())
                                  << error->words();
            }
        } catch (const std::runtime_error &e) {
            error.emplace(errorText(e), Trouble::Other);
        }
    }
    if (error) {
        // Nobody will hold this connection: it goes before the error does.
        QSqlDatabase::removeDatabase(name);
        throw *error;
    }
}

ScopedServerConnection::~ScopedServerConnection()
{
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

QSqlDatabase ScopedServerConnection::database() const
{
    return QSqlDatabase::database(name, false);
}

void reopenWhenLost(const QSqlDatabase &db, const QString &failurePrefix)
{
    const QString shared = QString::fromLatin1(QSqlDatabase::defaultConnection);
    if (db.isValid() && db.connectionName() != shared)
        return;
    QSqlDatabase connection = QSqlDatabase::database(shared, false);
    // The driver counts a lost connection as closed.
    if (!(connectionLost(connection) || reopenPending) || Transaction::openOn(shared))
        return;
    qWarning().noquote() << "The shared connection to the database server was lost; opening it again on"
                         << connection.databaseName();
    connection.close();
    // Until it opens, every use tries again.
    reopenPending = true;
    if (!connection.open())
        throw driverFailure(failurePrefix, connection.lastError(), connection);
    reopenPending = false;
    applyMachineTimeZone(connection);
}

void useLocalConnexion()
{
    QVariantMap map;
    map.insert("host", "localhost");
    map.insert("port", LOCAL_SERVER_PORT());
    map.insert("username", "postgres");
    AppSettings::setValue("remote_connexion", map);
}

void useRemoteConnexion(const ConnexionModel &server)
{
    if (server.id() == 0 || server.host().isEmpty()) {
        useLocalConnexion();
        return;
    }
    QVariantMap map;
    map.insert("id", server.id());
    map.insert("host", server.host());
    map.insert("port", server.port());
    map.insert("username", "postgres");
    AppSettings::setValue("remote_connexion", map);
}

void clearRemoteConnexion()
{
    AppSettings::setValue("remote_connexion", QVariant());
}

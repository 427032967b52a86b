/*
 * Keeps claims on names as advisory locks of one PostgreSQL session, so that the server itself
 * refuses a claimed name to other sessions. useSession has to come before a claim is taken, since
 * the queries run on the connection it names; after a reconnect it takes the held names again. The
 * public methods look in held before they lock, because the server grants a session a lock it
 * already has. The process ids of the sessions in use are shared by the whole process, so that
 * endHolderOf spares them.
 */
#include "nameclaims.h"

#include "serverdatabases.h"
#include "serverversion.h"
#include "sqlhelpers.h"
#include "tryuntil.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QMutex>
#include <QScopeGuard>

#include <libpq-fe.h>

#include <stdexcept>

namespace {

// The first half of the key of every name claim; the second is the name's
// hash on the server.
constexpr int claimKey = 73110002;

// How long a registration, removal or restore waits for another
// workstation's to finish before it gives up.
constexpr int registryWaitMs = 10000;

// The server processes of the sessions claims of this process live on:
// work under way, never ended as left over.
QMutex liveSessionsMutex;
QSet<int> liveSessions;

void setLive(int pid, bool live)
{
    // 0 stands for no session, as before the first useSession or when the client connection could
    // not be had.
    if (pid == 0)
        return;
    const QMutexLocker lock(&liveSessionsMutex);
    if (live)
        liveSessions.insert(pid);
    else
        liveSessions.remove(pid);
}

} // namespace

// Only takes the mark off the session; the locks stay on the server until the session ends.
NameClaims::~NameClaims()
{
    setLive(sessionPid, false);
}

void NameClaims::useSession(const QSqlDatabase &newSession)
{
    setLive(sessionPid, false);
    PGconn *const connection = clientConnection(newSession);
    sessionPid = connection ? PQbackendPID(connection) : 0;
    setLive(sessionPid, true);
    sessionName = newSession.connectionName();
    // Walks a copy, since held is rebuilt to list just what the new session really got.
    const QSet<QString> before = held;
    held.clear();
    for (const QString &name : before) {
        if (take(name))
            held.insert(name);
        else
            qWarning() << "After connecting again, another session holds the claim on" << name;
    }
}

bool NameClaims::take(const QString &name)
{
    QSqlQuery query = execPrepared("SELECT pg_try_advisory_lock(:key, hashtext(:name))",
                                   {{":key", claimKey}, {":name", name}}, QString(), session());
    return query.next() && query.value(0).toBool();
}

void NameClaims::letGo(const QString &name)
{
    execPrepared("SELECT pg_advisory_unlock(:key, hashtext(:name))", {{":key", claimKey}, {":name", name}}, QString(),
                 session());
}

bool NameClaims::holdIfFree(const QString &name)
{
    // A second lock by the same session would succeed and be counted, and then need a second
    // unlock.
    if (held.contains(name))
        return true;
    if (!take(name))
        return false;
    held.insert(name);
    return true;
}

void NameClaims::hold(const QString &name)
{
    if (!holdIfFree(name))
        throw std::runtime_error(QString("Ein anderer Arbeitsplatz arbeitet gerade mit „%1“. Bitte versuchen Sie es in "
                                         "einigen Minuten noch einmal.")
                                     .arg(name)
                                     .toStdString());
}

bool NameClaims::tryTakeAndLetGo(const QString &name)
{
    // Without the look into held, a name this session holds would seem free, as its own lock never
    // stands in its way.
    if (held.contains(name) || !take(name))
        return false;
    letGo(name);
    return true;
}

bool NameClaims::whileHolding(const QString &name, const std::function<void()> &work)
{
    if (held.contains(name) || !take(name))
        return false;
    // Set up before the work so that the claim also goes when the work throws. An error is caught
    // here because one leaving a destructor would end the program.
    const auto release = qScopeGuard([&] {
        try {
            letGo(name);
        } catch (const std::runtime_error &e) {
            qWarning() << "Could not let go of the claim on" << name << ":" << errorText(e);
        }
    });
    work();
    return true;
}

void NameClaims::endHolderOf(const QString &name)
{
    QStringList live;
    {
        // Copied under the mutex, which is free again before the query waits on the server. With
        // 4101 and 4102 live, the query gains "AND l.pid NOT IN (4101,4102)"; with none the clause
        // is left out, as an empty list is no valid SQL.
        const QMutexLocker lock(&liveSessionsMutex);
        for (const int pid : std::as_const(liveSessions))
            live << QString::number(pid);
    }
    // Idle for a while: another workstation's clean-up holds such a name
    // only for the moment it removes it, working all the time.
    QSqlQuery holder = execPrepared(
        "SELECT l.pid FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid WHERE l.locktype = 'advisory' "
        "AND l.granted AND l.classid = CAST(:key AS oid) AND l.objid = CAST(hashtext(:name) AS oid) "
        "AND l.objsubid = 2 AND l.pid <> pg_backend_pid() AND a.state LIKE 'idle%' "
        "AND a.state_change < now() - interval '5 seconds'"
            + (live.isEmpty() ? QString() : " AND l.pid NOT IN (" + live.join(',') + ")"),
        {{":key", claimKey}, {":name", name}}, QString(), session());
    if (!holder.next())
        return;
    const int pid = holder.value(0).toInt();
    execPrepared("SELECT pg_terminate_backend(:pid)", {{":pid", pid}}, QString(), session());
    qWarning() << "Ended the session" << pid << "left holding the claim on" << name;
    // pg_terminate_backend only sends a signal, so the locks may outlast the call for a moment.
    // The outcome of the wait is not reported: a caller learns it by trying to take the name.
    tryUntil(QDeadlineTimer(sessionEndWaitMs), std::chrono::milliseconds(100), [&] {
        return !execPrepared("SELECT 1 FROM pg_locks WHERE pid = :pid", {{":pid", pid}}, QString(), session()).next();
    });
}

bool NameClaims::holdRegistryIfFree()
{
    // The registry lives in the system database: its name stands for it.
    return holdIfFree(systemDatabaseName());
}

void NameClaims::holdRegistry()
{
    if (!tryUntil(QDeadlineTimer(registryWaitMs), std::chrono::milliseconds(200), [this] { return holdRegistryIfFree(); }))
        throw std::runtime_error(
            "Auf einem anderen Arbeitsplatz wird gerade eine Praxisdatenbank angelegt, angemeldet oder entfernt "
            "oder eine Sicherung wiederhergestellt. Bitte versuchen Sie es in einigen Minuten noch einmal.");
}

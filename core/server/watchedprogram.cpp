#include "watchedprogram.h"

#include "answerlimit.h"
#include "databaseconnection.h"
#include "serverfailure.h"
#include "servertexts.h"
#include "serverversion.h"
#include "sqlhelpers.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSqlQuery>

#include <algorithm>
#include <stdexcept>

namespace {

// A session of a watched program as a look at the server found it.
struct WatchedSession
{
    int pid = 0;
    bool waitsForLock = false;
    // How long its current statement has run, by the server's clock.
    qint64 statementMs = 0;
};
// For a server that does not record since when a session waits for a lock:
// the longest time, in milliseconds, one of the sessions now waiting can
// have waited. Each call gives what a look found of one watched program
// (the key). A wait began after the last look that found the session not
// waiting, and not before its statement began.
qint64 lockWaitMs(const QString &key, const QList<WatchedSession> &sessions)
{
    // Per watched program and session, since when the program last saw it
    // not waiting for a lock.
    static QHash<QString, QHash<int, QElapsedTimer>> notWaiting;
    const QHash<int, QElapsedTimer> before = notWaiting.value(key);
    QHash<int, QElapsedTimer> now;
    qint64 longest = 0;
    for (const WatchedSession &session : sessions) {
        QElapsedTimer since = before.value(session.pid);
        if (!session.waitsForLock) {
            since.start();
        } else {
            const qint64 waited =
                since.isValid() ? std::min(since.elapsed(), session.statementMs) : session.statementMs;
            longest = std::max(longest, waited);
        }
        if (since.isValid())
            now.insert(session.pid, since);
    }
    if (now.isEmpty())
        notWaiting.remove(key);
    else
        notWaiting.insert(key, now);
    return longest;
}

// Whether a session of the run has waited longer than lockWaitSeconds for a
// lock, by the server's clock. An empty role or name stands for none.
bool waitsTooLongForLock(const QSqlDatabase &db, const QString &role, const QString &applicationName)
{
    // Since when it waits, by the server's clock.
    auto orNone = [](const QString &value) {
        return value.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : value;
    };
    if (!serverHasVersion14Features(db)) {
        // The server does not record since when: told by what the watch
        // saw of each session before and by when its statement began.
        QSqlQuery sessions =
            execPrepared("SELECT a.pid, EXISTS (SELECT 1 FROM pg_locks l WHERE l.pid = a.pid AND NOT l.granted), "
                         "floor(extract(epoch FROM clock_timestamp() - a.query_start) * 1000)::bigint "
                         "FROM pg_stat_activity a WHERE a.usename = :role OR a.application_name = :name",
                         {{":role", orNone(role)}, {":name", orNone(applicationName)}},
                         "Die Sperren auf dem Datenbankserver konnten nicht gelesen werden: ", db);
        QList<WatchedSession> seen;
        while (sessions.next())
            seen.append({sessions.value(0).toInt(), sessions.value(1).toBool(), sessions.value(2).toLongLong()});
        return lockWaitMs(role + "\n" + applicationName, seen) > qint64(lockWaitSeconds) * 1000;
    }
    return execPrepared("SELECT 1 FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid WHERE NOT l.granted "
                        "AND (a.usename = :role OR a.application_name = :name) "
                        "AND l.waitstart < clock_timestamp() - make_interval(secs => :seconds) LIMIT 1",
                        {{":role", orNone(role)}, {":name", orNone(applicationName)}, {":seconds", lockWaitSeconds}},
                        "Die Sperren auf dem Datenbankserver konnten nicht gelesen werden: ", db)
        .next();
}

// Ends the sessions of the run (see terminateSessions).
void endSessions(const QSqlDatabase &watcher, const ProgramSessions &sessions)
{
    const QString prefix = "Die Sitzungen eines angehaltenen Programms konnten nicht beendet werden: ";
    if (!sessions.role().isEmpty())
        terminateSessions(watcher, "usename = :role", {{":role", sessions.role()}}, prefix);
    else if (!sessions.applicationName().isEmpty())
        terminateSessions(watcher, "application_name = :name", {{":name", sessions.applicationName()}}, prefix);
}

} // namespace

ProgramSessions ProgramSessions::ofRole(const QString &role)
{
    return {role, QString()};
}

ProgramSessions ProgramSessions::named()
{
    return {QString(), "tarv_program_" + QString::number(QRandomGenerator::system()->generate64(), 16)};
}

ProgramRun runWatchedProgram(const std::function<QSqlDatabase()> &watcher, ProgramCall call,
                             const ProgramSessions &sessions, const QString &shownAs)
{
    const QString program = QFileInfo(call.program).fileName();
    QProcessEnvironment environment = call.environment.value_or(QProcessEnvironment::systemEnvironment());
    if (!sessions.applicationName().isEmpty())
        environment.insert("PGAPPNAME", sessions.applicationName());
    // The server ends a session whose program has gone (killed with ours),
    // also while it waits for a lock or sleeps, instead of going on alone,
    // holding what it holds. Older servers do not know the setting and
    // would refuse the session.
    if (serverHasVersion14Features(watcher()))
        environment.insert("PGOPTIONS",
                           (environment.value("PGOPTIONS") + " -c client_connection_check_interval=1s").trimmed());
    call.environment = environment;
    // What runs beside the program waits for the server only so long: the
    // loop that enforces the program's own limit must go on, also on a
    // network gone silent.
    if (const std::function<void()> ownMeanwhile = call.meanwhile) {
        call.meanwhile = [ownMeanwhile] {
            const AnswerLimit limit(lockWaitSeconds + watchAnswerSeconds);
            ownMeanwhile();
        };
    }
    const std::function<QString()> ownWatch = call.watch;
    call.watch = [&, ownWatch] {
        const AnswerLimit limit(watchAnswerSeconds);
        if (const QString stop = ownWatch ? ownWatch() : QString(); !stop.isEmpty()) {
            qWarning().noquote() << program << "working on" << shownAs << "stopped:" << stop;
            return stop;
        }
        try {
            if (!waitsTooLongForLock(watcher(), sessions.role(), sessions.applicationName()))
                return QString();
        } catch (const std::runtime_error &e) {
            qWarning() << "Could not look at the lock waits of" << program << ":" << errorText(e);
            // A server that no longer answers does not answer the program
            // either: it would wait as long as its connection lasts.
            if (isUnanswered(errorText(e))) {
                qCritical() << program << "working on" << shownAs << "stopped: the database server did not answer";
                return unansweredText(watchAnswerSeconds);
            }
            return QString();
        }
        qCritical() << program << "working on" << shownAs << "waited longer than" << lockWaitSeconds
                    << "seconds for a lock";
        return lockWaitMessage(shownAs);
    };
    const ProgramRun run = runProgram(call);
    if (run.started && !run.finished) {
        const AnswerLimit limit(watchAnswerSeconds);
        try {
            endSessions(watcher(), sessions);
        } catch (const std::runtime_error &e) {
            qCritical() << "Could not end the sessions of the stopped" << program << ":" << errorText(e);
        }
    }
    return run;
}

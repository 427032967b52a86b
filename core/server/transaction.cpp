#include "transaction.h"

#include "answerlimit.h"
#include "databaseconnection.h"
#include "serverfailure.h"
#include "servertrouble.h"
#include "serverversion.h"
#include "shortconnection.h"
#include "sqlhelpers.h"
#include "tryuntil.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

#include <libpq-fe.h>

#include <optional>
#include <stdexcept>
#include <utility>

namespace {

// The open transactions by connection name: a connection lost in the middle
// of one is not opened afresh, or the rest of its statements would run on a
// session without it. A connection serves one thread only.
QHash<QString, int> &openTransactions()
{
    thread_local QHash<QString, int> counts;
    return counts;
}

// How long a commit whose answer was lost waits for the server to tell what
// became of it (a restarting server takes a moment to let anyone in).
constexpr int settleSeconds = 15;

// Servers from 13 on name the functions of transaction ids anew.
bool newIdFunctions(int serverVersion)
{
    return serverVersion >= 130000;
}

enum class Fate { Stored, NotStored, Unknown };

// Read before COMMIT, for a new session to tell what became of the unit when
// the answer is lost: the transaction's id (0 when it wrote nothing), its
// session, and what shows whether the server started anew (or recovered
// after a crash of one of its processes) in between.
struct CommitMark
{
    qint64 id = 0;
    int pid = 0;
    // pg_postmaster_start_time() as seconds since 1970, to the microsecond.
    QString serverStart;
    // The server's own processes (see ownProcessesColumn): a recovery after
    // a crash keeps the start time, not them.
    QStringList ownProcesses;
    // The position of the latest checkpoint at the same moment: a recovery
    // writes a new one before it lets sessions in.
    QString checkpoint;
    // The timeline the server writes on; a standby promoted in its place
    // writes on a new one. 0 where unknown.
    quint32 timeline = 0;
};

// What reads the mark's server side: start time, own process, latest
// checkpoint and timeline. The timeline is the first part of the name of the
// file the server writes to, which every login may read on every version;
// a server still in recovery has none yet.
QByteArray serverMarkColumns()
{
    return QByteArray("extract(epoch FROM pg_postmaster_start_time())::text, ") + ownProcessesColumn
           + ", (SELECT checkpoint_lsn::text FROM pg_control_checkpoint()), "
             "CASE WHEN NOT pg_is_in_recovery() THEN substr(pg_walfile_name(pg_current_wal_lsn()), 1, 8) END";
}

// The timeline from that column; 0 where there is none.
quint32 timelineOf(const QVariant &column)
{
    bool read = false;
    const quint32 timeline = column.toString().toUInt(&read, 16);
    return read ? timeline : 0;
}

// Whether the server restarted between the commit and the new session's
// question; Maybe where that cannot be told.
enum class Restart { No, Yes, Maybe };

struct ServerStart
{
    Restart restart = Restart::Maybe;
    // The latest checkpoint is not the one the mark saw.
    bool newCheckpoint = false;
    // Of the latest checkpoint, with its epoch.
    qint64 nextId = 0;
    // The latest checkpoint was written on the timeline the mark saw, and
    // the server still writes on it.
    bool checkpointOnMarkTimeline = false;
    // A standby not promoted yet.
    bool inRecovery = false;
};

// How long each question to the server about a lost commit waits for its
// answer: the server answers these at once unless it or the network is
// stuck.
constexpr int settleAnswerSeconds = 10;

std::optional<ServerStart> readServerStart(ShortConnection &check, const CommitMark &mark)
{
    const std::optional<QList<QVariantList>> rows = check.rows(
        QByteArray("SELECT ") + serverMarkColumns()
            + ", (SELECT next_xid FROM pg_control_checkpoint()), (SELECT timeline_id FROM pg_control_checkpoint()), "
              "pg_is_in_recovery()",
        {}, settleAnswerSeconds);
    if (!rows || rows->size() != 1 || rows->first().size() != 7) {
        qWarning().noquote() << "Whether the server restarted cannot be read:" << check.error();
        return std::nullopt;
    }
    const QVariantList &row = rows->first();
    const QStringList ownProcesses = row[1].toString().split(',', Qt::SkipEmptyParts);
    // "epoch:id", as the transaction ids with their epoch count.
    const QStringList next = row[4].toString().split(':');
    bool epochRead = false;
    bool idRead = false;
    ServerStart start;
    if (next.size() == 2)
        start.nextId = (next[0].toLongLong(&epochRead) << 32) + next[1].toLongLong(&idRead);
    if (!epochRead || !idRead) {
        qWarning().noquote() << "The server's next transaction id cannot be read:" << row[4].toString();
        return std::nullopt;
    }
    start.inRecovery = row[6].toString() == "t";
    start.newCheckpoint = row[2].toString() != mark.checkpoint;
    const quint32 timeline = timelineOf(row[3]);
    start.checkpointOnMarkTimeline =
        timeline != 0 && timeline == mark.timeline && row[5].toLongLong() == qint64(timeline);
    const std::optional<bool> oneLivesOn = ownProcessLivesOn(mark.ownProcesses, ownProcesses);
    if (row[0].toString() != mark.serverStart || oneLivesOn == false)
        start.restart = Restart::Yes;
    // Without its own processes to go by, only the same latest checkpoint
    // rules out a recovery.
    else if (oneLivesOn == true || !start.newCheckpoint)
        start.restart = Restart::No;
    return start;
}

// What the server the check reached tells of its start, once it has left
// recovery. A standby not promoted yet (an address moved to it before the
// promotion ended, a proxy to any node) knows nothing of what it has
// received and not replayed yet: the transaction would read as never begun
// or as in progress. None where it cannot be read, or where the server is
// still in recovery at the deadline.
std::optional<ServerStart> startOutOfRecovery(ShortConnection &check, const CommitMark &mark,
                                              const QDeadlineTimer &deadline)
{
    std::optional<ServerStart> start;
    bool waitLogged = false;
    const bool outOfRecovery = tryUntil(deadline, std::chrono::milliseconds(500), [&] {
        start = readServerStart(check, mark);
        if (start && start->inRecovery && !std::exchange(waitLogged, true))
            qInfo() << "The server is in recovery, a standby not promoted yet: waiting for it to leave it";
        return !start || !start->inRecovery;
    });
    if (start && !outOfRecovery) {
        qWarning() << "The server did not leave recovery in time to tell what became of transaction" << mark.id;
        return std::nullopt;
    }
    return start;
}

// On a connection of its own: what became of the transaction. While the
// lost session still holds it open (its commit still on the way), the
// session is ended, so that its fate is final. After a restart "committed"
// may be another transaction's that got the same id.
Fate fateOnServer(ShortConnection &check, const CommitMark &mark, int serverVersion, const QDeadlineTimer &deadline)
{
    const QByteArray status =
        newIdFunctions(serverVersion) ? "SELECT pg_xact_status($1::xid8)" : "SELECT txid_status($1::bigint)";
    const QByteArray id = QByteArray::number(mark.id);
    // The session's own view of the id: without its epoch.
    const QByteArray shortId = QByteArray::number(quint64(mark.id) & 0xffffffffu);
    // The state once final; none while the transaction is still in progress.
    // Each round reads the server's start afresh: the connection opened again
    // after the lost session was ended may reach another node.
    const auto finalState = [&]() -> std::optional<Fate> {
        const std::optional<ServerStart> start = startOutOfRecovery(check, mark, deadline);
        if (!start)
            return Fate::Unknown;
        const bool restarted = start->restart == Restart::Yes;
        // Every checkpoint after a restart counts from the first id the
        // server handed out after it (or later): an id from there on was
        // handed out again, the server did not recover the transaction's
        // records, its commit among them. Not so a standby promoted in the
        // server's place: until its first checkpoint on its new timeline, its
        // latest is one it made while replaying, from before transactions it
        // replayed since.
        if (restarted && start->checkpointOnMarkTimeline && mark.id >= start->nextId) {
            qWarning() << "The server restarted without transaction" << mark.id;
            return Fate::NotStored;
        }
        const std::optional<QVariantList> states = check.ask(status, {id}, settleAnswerSeconds);
        if (!states || states->size() != 1) {
            // An id beyond the last the server knows: a restart lost the
            // transaction before its commit was written.
            if (check.sqlState() == "22023") {
                qWarning().noquote() << "The server does not know transaction" << mark.id
                                     << "any more:" << check.error();
                return Fate::NotStored;
            }
            qWarning().noquote() << "The state of transaction" << mark.id << "cannot be read:" << check.error();
            return Fate::Unknown;
        }
        const QVariant state = states->first();
        if (state.toString() == "committed") {
            // After a restart the id may have been handed out again, and
            // nothing cheap tells how many restarts came in between.
            if (start->restart == Restart::No)
                return Fate::Stored;
            qWarning() << "Transaction" << mark.id << "reads committed after a possible restart, perhaps as another's";
            return Fate::Unknown;
        }
        if (state.toString() == "aborted")
            return Fate::NotStored;
        // After a restart the transaction's session is gone: an id in
        // progress is another session's.
        if (restarted)
            return Fate::NotStored;
        // Null: too old for the server to remember.
        if (!state.isValid())
            return Fate::Unknown;
        if (!check.ask("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE pid = $1 AND "
                       "backend_xid::text = $2",
                       {QByteArray::number(mark.pid), shortId}, settleAnswerSeconds))
            qWarning().noquote() << "The lost session" << mark.pid << "cannot be ended:" << check.error();
        if (!check.open())
            return Fate::Unknown;
        return std::nullopt;
    };
    std::optional<Fate> fate;
    if (!tryUntil(deadline, std::chrono::milliseconds(100), [&] { return (fate = finalState()).has_value(); }))
        return Fate::Unknown;
    return *fate;
}

Fate askServer(const QSqlDatabase &db, const CommitMark &mark, int serverVersion)
{
    ShortConnection check(ServerAddress::of(db), "tarv_commit_check");
    const QDeadlineTimer deadline(settleSeconds * 1000);
    if (!tryUntil(deadline, std::chrono::milliseconds(500), [&check] { return check.open(); })) {
        qWarning().noquote() << "The server cannot be reached again:" << check.error();
        return Fate::Unknown;
    }
    return fateOnServer(check, mark, serverVersion, deadline);
}

// A commit whose answer was lost: returns when the server holds the unit,
// otherwise throws saying that it is not stored or that this is unknown.
void settleLostCommit(const QSqlDatabase &db, const CommitMark &mark, int serverVersion, const QString &prefix)
{
    switch (askServer(db, mark, serverVersion)) {
    case Fate::Stored:
        qInfo() << "The server holds transaction" << mark.id << "committed";
        return;
    case Fate::NotStored:
        qWarning() << "The server holds transaction" << mark.id << "not committed";
        throw ServerFailure(prefix
                                + "Die Verbindung zum Datenbankserver brach beim Speichern ab. Die Änderung wurde "
                                  "nicht gespeichert. Bitte versuchen Sie es noch einmal.",
                            Trouble::SessionEnded);
    case Fate::Unknown:
        break;
    }
    qCritical() << "Whether transaction" << mark.id << "was committed cannot be told";
    throw CommitInDoubt(prefix
                            + "Die Verbindung zum Datenbankserver brach beim Speichern ab, und Tarv konnte nicht "
                              "feststellen, ob die Änderung gespeichert wurde. Bitte sehen Sie in der Liste nach, ob "
                              "sie vorhanden ist, bevor Sie sie noch einmal eingeben.",
                        Trouble::ServerGone);
}

// The connection a unit runs on. A closed shared connection opens only for
// an outermost unit, which loses nothing on a new session; inside one, only
// reopenWhenLost may open it.
QSqlDatabase unitConnection(const QSqlDatabase &given)
{
    if (given.isValid())
        return given;
    const QString shared = QString::fromLatin1(QSqlDatabase::defaultConnection);
    return QSqlDatabase::database(shared, !Transaction::openOn(shared));
}

} // namespace

Transaction::Transaction(const QSqlDatabase &connection, const QString &prefix)
    : db(unitConnection(connection)), failurePrefix(prefix)
{
    reopenWhenLost(db, failurePrefix.isEmpty() ? QString("Error when starting a transaction: ") : failurePrefix);
    {
        // On a network gone silent BEGIN would wait as long as the
        // connection lasts.
        const AnswerWatch watch(db);
        if (!db.transaction())
            fail("Error when starting a transaction: ", watch);
    }
    open = true;
    ++openTransactions()[db.connectionName()];
}

Transaction::~Transaction()
{
    if (open) {
        {
            const AnswerWatch watch(db);
            db.rollback();
        }
        --openTransactions()[db.connectionName()];
    }
}

void Transaction::commit()
{
    const bool server = db.driverName() == "QPSQL";
    const int version = server ? serverVersion(db) : 0;
    PGconn *const connection = server ? clientConnection(db) : nullptr;
    CommitMark mark;
    mark.pid = connection ? PQbackendPID(connection) : 0;
    // Read before the commit, in one statement: should its answer be lost,
    // this tells the server's new session what became of the unit.
    if (connection) {
        QSqlQuery query(db);
        const QString idFunction =
            newIdFunctions(version) ? "pg_current_xact_id_if_assigned()::text" : "txid_current_if_assigned()::text";
        const AnswerWatch watch(db);
        if (!query.exec("SELECT " + idFunction + ", " + serverMarkColumns())) {
            const QString prefix = prefixFor("Error when committing a transaction: ");
            if (watch.ranOut())
                throw unansweredFailure(prefix, watch, query.lastError().text());
            throw driverFailure(prefix, query.lastError(), db);
        }
        if (query.next()) {
            mark.id = query.value(0).toLongLong();
            mark.serverStart = query.value(1).toString();
            mark.ownProcesses = query.value(2).toString().split(',', Qt::SkipEmptyParts);
            mark.checkpoint = query.value(3).toString();
            mark.timeline = timelineOf(query.value(4));
        }
    }
    bool committed = false;
    bool cut = false;
    {
        const AnswerWatch watch(db);
        committed = db.commit();
        cut = !committed && watch.ranOut();
    }
    if (!committed) {
        // A COMMIT cut for want of an answer may have been carried out all
        // the same: its answer is lost like one the network dropped.
        if (!cut && !connectionLost(db))
            fail("Error when committing a transaction: ");
        lostAnswer = true;
        qWarning().noquote() << "The answer to a commit was lost:" << db.lastError().text().trimmed();
        // Nothing written, nothing to lose.
        if (mark.id != 0)
            settleLostCommit(db, mark, version, prefixFor("Error when committing a transaction: "));
    }
    open = false;
    --openTransactions()[db.connectionName()];
}

bool Transaction::openOn(const QString &connectionName)
{
    return openTransactions().value(connectionName) > 0;
}

QString Transaction::prefixFor(const char *step) const
{
    return failurePrefix.isEmpty() ? QString(step) : failurePrefix;
}

void Transaction::fail(const char *step) const
{
    throw driverFailure(prefixFor(step), db.lastError(), db);
}

void Transaction::fail(const char *step, const AnswerWatch &watch) const
{
    if (watch.ranOut())
        throw unansweredFailure(prefixFor(step), watch, db.lastError().text());
    fail(step);
}

#include "transaction.h"

#include "answerlimit.h"
#include "databaseconnection.h"
#include "serverfailure.h"
#include "servertrouble.h"
#include "serverversion.h"
#include "sqlhelpers.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <libpq-fe.h>

#include <atomic>
#include <stdexcept>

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

// On a connection of its own: what became of the transaction. While the
// lost session still holds it open (its commit still on the way), the
// session is ended, so that its fate is final.
Fate fateOnServer(QSqlDatabase &check, qint64 id, int pid, int serverVersion, const QDeadlineTimer &deadline)
{
    const QString status = newIdFunctions(serverVersion) ? QString("pg_xact_status('%1'::xid8)").arg(id)
                                                         : QString("txid_status(%1)").arg(id);
    // The session's own view of the id: without its epoch.
    const QString shortId = QString::number(quint64(id) & 0xffffffffu);
    // The network may go silent again while the server is asked.
    auto watched = [&check](QSqlQuery &query, const QString &statement) {
        const AnswerWatch watch(check);
        return query.exec(statement);
    };
    for (;;) {
        QSqlQuery query(check);
        if (!watched(query, "SELECT " + status) || !query.next()) {
            // An id beyond the last the server knows: a restart lost the
            // transaction before its commit was written.
            if (query.lastError().nativeErrorCode() == "22023") {
                qWarning().noquote() << "The server does not know transaction" << id
                                     << "any more:" << query.lastError().text();
                return Fate::NotStored;
            }
            qWarning().noquote() << "The state of transaction" << id << "cannot be read:" << query.lastError().text();
            return Fate::Unknown;
        }
        const QString state = query.value(0).toString();
        if (state == "committed")
            return Fate::Stored;
        if (state == "aborted")
            return Fate::NotStored;
        // Null: too old for the server to remember.
        if (query.isNull(0) || deadline.hasExpired())
            return Fate::Unknown;
        QSqlQuery end(check);
        if (!watched(end, QString("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE pid = %1 AND "
                                  "backend_xid::text = '%2'")
                              .arg(pid)
                              .arg(shortId)))
            qWarning().noquote() << "The lost session" << pid << "cannot be ended:" << end.lastError().text();
        QThread::msleep(100);
    }
}

Fate askServer(const QSqlDatabase &db, qint64 id, int pid, int serverVersion)
{
    static std::atomic_int counter = 0;
    const QString name = QString("tarv_commit_check_%1").arg(++counter);
    Fate fate = Fate::Unknown;
    {
        QSqlDatabase check = QSqlDatabase::cloneDatabase(db, name);
        const QDeadlineTimer deadline(settleSeconds * 1000);
        while (!check.open() && !deadline.hasExpired())
            QThread::msleep(500);
        if (check.isOpen())
            fate = fateOnServer(check, id, pid, serverVersion, deadline);
        else
            qWarning().noquote() << "The server cannot be reached again:" << check.lastError().text();
        check.close();
    }
    QSqlDatabase::removeDatabase(name);
    return fate;
}

} // namespace

Transaction::Transaction(QSqlDatabase connection, const QString &prefix) : db(connection), failurePrefix(prefix)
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
    const int pid = connection ? PQbackendPID(connection) : 0;
    // Read before the commit: should its answer be lost, the id tells the
    // server's new session what became of the unit. None when it wrote
    // nothing.
    qint64 id = 0;
    if (connection) {
        QSqlQuery query(db);
        const QString idFunction =
            newIdFunctions(version) ? "pg_current_xact_id_if_assigned()::text" : "txid_current_if_assigned()::text";
        const AnswerWatch watch(db);
        if (!query.exec("SELECT " + idFunction)) {
            const QString prefix = prefixFor("Error when committing a transaction: ");
            if (watch.ranOut())
                throw unansweredFailure(prefix, watch, query.lastError().text());
            throw driverFailure(prefix, query.lastError(), db);
        }
        if (query.next())
            id = query.value(0).toLongLong();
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
        settleLostCommit(id, pid, version);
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

void Transaction::settleLostCommit(qint64 id, int pid, int serverVersion)
{
    lostAnswer = true;
    qWarning().noquote() << "The answer to a commit was lost:" << db.lastError().text().trimmed();
    // Nothing written, nothing to lose.
    if (id == 0)
        return;
    const QString prefix = prefixFor("Error when committing a transaction: ");
    switch (askServer(db, id, pid, serverVersion)) {
    case Fate::Stored:
        qInfo() << "The server holds transaction" << id << "committed";
        return;
    case Fate::NotStored:
        qWarning() << "The server holds transaction" << id << "not committed";
        throw ServerFailure(prefix
                                + "Die Verbindung zum Datenbankserver brach beim Speichern ab. Die Änderung wurde "
                                  "nicht gespeichert. Bitte versuchen Sie es noch einmal.",
                            Trouble::SessionEnded);
    case Fate::Unknown:
        break;
    }
    qCritical() << "Whether transaction" << id << "was committed cannot be told";
    throw CommitInDoubt(prefix
                            + "Die Verbindung zum Datenbankserver brach beim Speichern ab, und Tarv konnte nicht "
                              "feststellen, ob die Änderung gespeichert wurde. Bitte sehen Sie in der Liste nach, ob "
                              "sie vorhanden ist, bevor Sie sie noch einmal eingeben.",
                        Trouble::ServerGone);
}

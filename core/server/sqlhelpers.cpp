#include "sqlhelpers.h"

#include "answerlimit.h"
#include "databaseconnection.h"
#include "transaction.h"

#include <QDebug>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QTimeZone>

#include <functional>
#include <stdexcept>

#include <libpq-fe.h>

namespace {

[[noreturn]] void fail(const QString &errorPrefix, const QSqlQuery &query, const QSqlDatabase &db,
                       const AnswerWatch &watch)
{
    const QSqlError error = query.lastError();
    // Cut by the watch: asking the server again (see driverFailure) would
    // only wait once more.
    if (watch.ranOut())
        throw StatementError(unansweredFailure(errorPrefix, watch, error.text()));
    const QSqlDatabase connection = connectionFor(db);
    // A lock wait that ran out is told in plain words; the log keeps the
    // server's.
    if (troubleOf(error, connection) == Trouble::LockWait)
        qWarning().noquote() << errorPrefix + error.text();
    throw StatementError(driverFailure(errorPrefix, error, connection));
}

// The shared connection lost before: opened afresh first (see
// reopenWhenLost), its failure told as the statement's.
void reopenOrFail(const QString &errorPrefix, const QSqlDatabase &db)
{
    try {
        reopenWhenLost(db, errorPrefix);
    } catch (const ServerFailure &e) {
        throw StatementError(e);
    }
}

// A statement that changes rows outside a transaction runs as a unit of its
// own: should the answer to it be lost, the server is asked afterwards
// whether it took the change (see Transaction::commit), so that a save tried
// again never stores a row twice.
QSqlQuery runAsUnit(const QString &statement, const QString &errorPrefix, const QSqlDatabase &db,
                    const std::function<QSqlQuery()> &run)
{
    static const QRegularExpression changesRows("^\\s*(INSERT|UPDATE|DELETE)\\b",
                                                QRegularExpression::CaseInsensitiveOption);
    const QSqlDatabase connection = connectionFor(db);
    // Only a PostgreSQL server can tell afterwards (not the settings file).
    if (connection.driverName() != "QPSQL" || !changesRows.match(statement).hasMatch()
        || Transaction::openOn(connection.connectionName()))
        return run();
    try {
        Transaction unit(connection, errorPrefix);
        QSqlQuery query = run();
        unit.commit();
        return query;
    } catch (const StatementError &) {
        throw;
    } catch (const CommitInDoubt &) {
        throw;
    } catch (const ServerFailure &e) {
        throw StatementError(e);
    }
}

} // namespace

QSqlDatabase connectionFor(const QSqlDatabase &db)
{
    return db.isValid() ? db : QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
}

StatementError::StatementError(const QString &text, const QString &state)
    : ServerFailure(text, troubleOf(QString(), state), QString(), state)
{
}

QSqlQuery execPrepared(const QString &statement, const Bindings &bindings, const QString &errorPrefix,
                       const QSqlDatabase &db)
{
    reopenOrFail(errorPrefix, db);
    return runAsUnit(statement, errorPrefix, db, [&] {
        QSqlQuery query(connectionFor(db));
        // The server checks the statement while preparing it; a refused one
        // must be reported then, as executing it would only give Qt's own
        // meaningless error in place of the server's message.
        const AnswerWatch watch(db);
        if (!query.prepare(statement))
            fail(errorPrefix, query, db, watch);
        for (const auto &[name, value] : bindings)
            query.bindValue(name, value);
        if (!query.exec())
            fail(errorPrefix, query, db, watch);
        return query;
    });
}

QSqlQuery execDirect(const QString &statement, const QString &errorPrefix, const QSqlDatabase &db)
{
    reopenOrFail(errorPrefix, db);
    return runAsUnit(statement, errorPrefix, db, [&] {
        QSqlQuery query(connectionFor(db));
        const AnswerWatch watch(db);
        if (!query.exec(statement))
            fail(errorPrefix, query, db, watch);
        return query;
    });
}

void execScript(const QByteArray &sql, const QString &errorPrefix, const QSqlDatabase &db)
{
    // The driver reports only the first statement's outcome unless each
    // later result is fetched in turn.
    reopenOrFail(errorPrefix, db);
    QSqlQuery query(connectionFor(db));
    query.setForwardOnly(true);
    const AnswerWatch watch(db);
    bool ok = query.exec(QString::fromUtf8(sql));
    while (ok && query.nextResult()) {
    }
    if (!ok || query.lastError().isValid())
        fail(errorPrefix, query, db, watch);
}

QStringList readColumn(QSqlQuery query)
{
    QStringList values;
    while (query.next())
        values << query.value(0).toString();
    return values;
}

QList<int> columnPositions(const QSqlQuery &query, const QStringList &names)
{
    const QSqlRecord row = query.record();
    QList<int> positions;
    positions.reserve(names.size());
    for (const QString &name : names)
        positions.append(row.indexOf(name));
    return positions;
}

QVariant idOrNull(int id)
{
    return id > 0 ? QVariant(id) : QVariant(QMetaType::fromType<int>());
}

QDateTime labelledUtc(const QVariant &value)
{
    QDateTime dateTime = value.toDateTime();
    if (dateTime.isValid())
        dateTime.setTimeZone(QTimeZone::utc());
    return dateTime;
}

PGconn *clientConnection(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    // The driver hands out its libpq connection (a PGconn*, named after the
    // struct behind it).
    if (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0) {
        qWarning() << "Unexpected connection handle" << handle.typeName();
        return nullptr;
    }
    return *static_cast<PGconn *const *>(handle.data());
}

int sessionPid(const QSqlDatabase &db)
{
    PGconn *const connection = clientConnection(db);
    return connection ? PQbackendPID(connection) : 0;
}

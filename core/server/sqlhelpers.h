#pragma once

#include "serverfailure.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <stdexcept>

typedef struct pg_conn PGconn;

// Shared steps of the repositories, and of the services that read their rows.
// The statements run on the connection given, by default on the shared one.

// A statement the server refused: the text the user reads, the kind of
// failure and the server's SQLSTATE for the few places that act on them.
class StatementError : public ServerFailure
{
public:
    using ServerFailure::ServerFailure;
    explicit StatementError(const ServerFailure &failure) : ServerFailure(failure) {}
    // The kind as the SQLSTATE tells it.
    StatementError(const QString &text, const QString &state);
};

// Below the driver: the client library's connection behind a PostgreSQL
// connection of the driver (its state, its server's version); null when
// there is none.
PGconn *clientConnection(const QSqlDatabase &db);
// The server process of the session behind such a connection (its pid in
// pg_stat_activity), known without asking the server; 0 when there is none.
int sessionPid(const QSqlDatabase &db);

// The connection a statement on that handle runs on: an invalid handle
// stands for the shared connection, as QSqlQuery takes it. Never opened here
// (Qt's own lookup would open a closed one, in the middle of a transaction
// too, on a session without it): only reopenWhenLost opens the shared
// connection again, and an outermost Transaction given no connection (see
// transaction.h).
QSqlDatabase connectionFor(const QSqlDatabase &db);

// Named values bound into a prepared statement, in binding order.
using Bindings = QList<QPair<QString, QVariant>>;

// Prepares the statement, binds the values and executes it. On failure throws
// StatementError with the prefix followed by the driver's message.
// Returns the executed query before its first row. An INSERT, UPDATE or
// DELETE outside a Transaction runs as a Transaction of its own (see there
// for a commit whose answer was lost).
QSqlQuery execPrepared(const QString &statement, const Bindings &bindings, const QString &errorPrefix,
                       const QSqlDatabase &db = QSqlDatabase());

// Executes a fixed statement directly, with the same failure report.
QSqlQuery execDirect(const QString &statement, const QString &errorPrefix, const QSqlDatabase &db = QSqlDatabase());

// Runs a script of several statements of the program's own (never text from
// outside: nothing is bound). Fails like execDirect at the first statement
// that fails.
void execScript(const QByteArray &sql, const QString &errorPrefix, const QSqlDatabase &db);

// The first column of every row of an executed query, as text.
QStringList readColumn(QSqlQuery query);

// A reference to another row by its id, or a number for which 0 means none:
// 0 stores NULL.
QVariant idOrNull(int id);

// Where the named columns stand in the rows of an executed statement, in the
// order of the names; -1 for a name the statement does not select. Called
// once per statement, before its rows are read: QSqlQuery::record() builds a
// field for every column and QSqlRecord::indexOf compares the names one by
// one, which done for every value cost more than reading the rows.
QList<int> columnPositions(const QSqlQuery &query, const QStringList &names);

// A stored date and clock time as delivered, labelled UTC, so that no zone
// shift changes the day; an invalid value stays invalid.
QDateTime labelledUtc(const QVariant &value);

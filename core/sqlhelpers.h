#pragma once

#include <QList>
#include <QPair>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

// Shared steps of the repositories that work on the shared connection.

// Named values bound into a prepared statement, in binding order.
using Bindings = QList<QPair<QString, QVariant>>;

// Prepares the statement, binds the values and executes it on the shared
// connection. On failure throws std::runtime_error with the prefix followed
// by the server's message. Returns the executed query before its first row.
QSqlQuery execPrepared(const QString &statement, const Bindings &bindings, const char *errorPrefix);

// Executes a fixed statement directly, with the same failure report.
QSqlQuery execDirect(const QString &statement, const char *errorPrefix);

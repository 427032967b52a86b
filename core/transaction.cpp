/*
 * Ties a database transaction to an object's lifetime: construction begins it, and destruction
 * rolls it back unless commit() succeeded.
 */
#include "transaction.h"

#include "servertrouble.h"

#include <QSqlError>

#include <stdexcept>

Transaction::Transaction(QSqlDatabase connection, const QString &prefix)
    : db(connection), failurePrefix(prefix)
{
    if (!db.transaction())
        fail("Error when starting a transaction: ");
    open = true;
}

Transaction::~Transaction()
{
    if (open)
        db.rollback();
}

void Transaction::commit()
{
    if (!db.commit())
        fail("Error when committing a transaction: ");
    // Cleared only after success, so a failed commit is still rolled back by the destructor.
    open = false;
}

void Transaction::fail(const char *step) const
{
    const QString prefix = failurePrefix.isEmpty() ? QString(step) : failurePrefix;
    throw driverFailure(prefix, db.lastError(), db);
}

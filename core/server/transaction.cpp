#include "transaction.h"

#include "databaseconnection.h"
#include "serverfailure.h"

#include <QHash>
#include <QSqlError>

#include <stdexcept>

namespace {

// The open transactions by connection name: a connection lost in the middle
// of one is not opened afresh, or the rest of its statements would run on a
// session without it.
QHash<QString, int> &openTransactions()
{
    static QHash<QString, int> counts;
    return counts;
}

} // namespace

Transaction::Transaction(QSqlDatabase connection, const QString &prefix) : db(connection), failurePrefix(prefix)
{
    reopenWhenLost(db, failurePrefix.isEmpty() ? QString("Error when starting a transaction: ") : failurePrefix);
    if (!db.transaction())
        fail("Error when starting a transaction: ");
    open = true;
    ++openTransactions()[db.connectionName()];
}

Transaction::~Transaction()
{
    if (open) {
        db.rollback();
        --openTransactions()[db.connectionName()];
    }
}

void Transaction::commit()
{
    if (!db.commit())
        fail("Error when committing a transaction: ");
    open = false;
    --openTransactions()[db.connectionName()];
}

bool Transaction::openOn(const QString &connectionName)
{
    return openTransactions().value(connectionName) > 0;
}

void Transaction::fail(const char *step) const
{
    const QString prefix = failurePrefix.isEmpty() ? QString(step) : failurePrefix;
    throw driverFailure(prefix, db.lastError(), db);
}

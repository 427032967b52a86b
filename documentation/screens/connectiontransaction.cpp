/*
 * Starts a transaction on construction and rolls it back on destruction unless commit() has
 * settled it.
 */
#include "connectiontransaction.h"

#include <QSqlDatabase>
#include <QSqlError>

#include <stdexcept>

ConnectionTransaction::ConnectionTransaction()
{
    QSqlDatabase db = QSqlDatabase::database();
    if (!db.transaction())
        throw std::runtime_error(("Error when starting a transaction: " + db.lastError().text()).toStdString());
    open = true;
}

ConnectionTransaction::~ConnectionTransaction()
{
    if (open)
        QSqlDatabase::database().rollback();
}

void ConnectionTransaction::commit()
{
    QSqlDatabase db = QSqlDatabase::database();
    if (!db.commit()) {
        // Read before the rollback, which may replace the last error. Clearing open keeps the
        // destructor from rolling back a second time.
        const QString error = db.lastError().text();
        db.rollback();
        open = false;
        throw std::runtime_error(("Error when committing a transaction: " + error).toStdString());
    }
    open = false;
}

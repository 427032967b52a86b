#pragma once

#include <QSqlDatabase>
#include <QString>

// Makes every statement on one connection while it lives one unit: committed
// together by commit(), otherwise rolled back when it goes out of scope (also
// after a refused commit). When the server refuses to begin or to commit, both
// throw std::runtime_error with the driver's text after failurePrefix, or,
// without one, after a text naming the step that failed.
class Transaction
{
public:
    explicit Transaction(QSqlDatabase db = QSqlDatabase::database(), const QString &failurePrefix = QString());
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();

    // Whether a Transaction is open on the connection of that name.
    static bool openOn(const QString &connectionName);

private:
    [[noreturn]] void fail(const char *step) const;

    QSqlDatabase db;
    QString failurePrefix;
    bool open = false;
};

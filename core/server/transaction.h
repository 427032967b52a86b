#pragma once

#include "serverfailure.h"

#include <QSqlDatabase>
#include <QString>

class AnswerWatch;

// A commit whose answer never came, and the server could not tell afterwards
// whether it took the change: the user has to look whether it is there.
class CommitInDoubt : public ServerFailure
{
public:
    using ServerFailure::ServerFailure;
};

// Makes every statement on one connection while it lives one unit: committed
// together by commit(), otherwise rolled back when it goes out of scope (also
// after a refused commit). When the server refuses to begin or to commit, both
// throw std::runtime_error with the driver's text after failurePrefix, or,
// without one, after a text naming the step that failed.
//
// When the connection is lost while the server's answer to the commit is on
// its way, commit() asks the server on a new connection what became of the
// unit: it returns when it is stored, throws ServerFailure saying that it is
// not stored (so trying again is safe), or CommitInDoubt when the server
// cannot tell. "Committed" counts only where no restart of the server (nor
// a recovery after a crash of one of its processes) came in between: after
// one the server hands out again the ids it had not written, so the id may
// be another's. Every statement
// of its own is watched (see AnswerWatch): one without an answer is cut and
// told as unanswered, a COMMIT cut that way counts as one whose answer was
// lost.
class Transaction
{
public:
    // An invalid handle stands for the shared connection (see connectionFor);
    // a closed one is opened here only when no unit is open on it.
    explicit Transaction(const QSqlDatabase &db = QSqlDatabase(), const QString &failurePrefix = QString());
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();
    // Whether commit() returned only after asking a new session, its answer
    // lost on the way: the transaction's own connection is closed then.
    bool answerWasLost() const { return lostAnswer; }

    // Whether a Transaction is open on the connection of that name.
    static bool openOn(const QString &connectionName);

private:
    [[noreturn]] void fail(const char *step) const;
    // The same, told as unanswered when the watch cut the statement.
    [[noreturn]] void fail(const char *step, const AnswerWatch &watch) const;
    QString prefixFor(const char *step) const;

    QSqlDatabase db;
    QString failurePrefix;
    bool open = false;
    bool lostAnswer = false;
};

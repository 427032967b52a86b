#pragma once

#include <QSqlDatabase>
#include <QString>

#include <memory>
#include <thread>

// How long a query beside a running program (the look at its lock waits, the
// ending of its sessions) waits for the server's answer. Such a query is
// answered at once; one that is not means a network or a server gone silent.
inline constexpr int watchAnswerSeconds = 10;

// While one lives on a thread, every statement the statement helpers
// (sqlhelpers.h) run there waits at most that many seconds for the server's
// answer. Past it the statement's connection is cut, so that the client
// library returns, and the statement fails as unanswered (see
// unansweredText). Without it a statement waits as long as its connection
// lasts: on a network gone silent, until the connection's keepalives give up
// (about 40 s), and on a peer that still acknowledges what it gets, for ever.
// Nested, the innermost one counts.
class AnswerLimit
{
public:
    explicit AnswerLimit(int seconds);
    ~AnswerLimit();
    AnswerLimit(const AnswerLimit &) = delete;
    AnswerLimit &operator=(const AnswerLimit &) = delete;

    // The limit on this thread in seconds; 0 for none.
    static int current();

private:
    int outer;
};

// Watches the wait of one statement on a connection under the limit of its
// thread (none: does nothing) and cuts the connection when it runs out.
class AnswerWatch
{
public:
    explicit AnswerWatch(const QSqlDatabase &db);
    ~AnswerWatch();
    AnswerWatch(const AnswerWatch &) = delete;
    AnswerWatch &operator=(const AnswerWatch &) = delete;

    // Whether the answer did not come in time, and the connection was cut.
    bool ranOut() const;
    int seconds() const { return limit; }

private:
    struct State;
    int limit = 0;
    std::shared_ptr<State> state;
    std::thread watcher;
};

// What the user reads of a statement whose answer did not come in time.
QString unansweredText(int seconds);
// Whether a failure's text tells that.
bool isUnanswered(const QString &text);

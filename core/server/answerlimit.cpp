#include "answerlimit.h"

#include "sqlhelpers.h"

#include <libpq-fe.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <sys/socket.h>

namespace {

thread_local int limitOfThread = 0;

const QString unansweredStart = QStringLiteral("Der Datenbankserver hat nicht innerhalb von ");

} // namespace

AnswerLimit::AnswerLimit(int seconds) : outer(limitOfThread)
{
    limitOfThread = seconds;
}

AnswerLimit::~AnswerLimit()
{
    limitOfThread = outer;
}

int AnswerLimit::current()
{
    return limitOfThread;
}

struct AnswerWatch::State
{
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    bool ranOut = false;
};

AnswerWatch::AnswerWatch(const QSqlDatabase &db) : limit(AnswerLimit::current())
{
    if (limit <= 0)
        return;
    PGconn *const connection =
        clientConnection(db.isValid() ? db : QSqlDatabase::database(QSqlDatabase::defaultConnection, false));
    const int socket = connection ? PQsocket(connection) : -1;
    if (socket < 0)
        return;
    state = std::make_shared<State>();
    watcher = std::thread([state = state, socket, seconds = limit] {
        std::unique_lock lock(state->mutex);
        if (state->answered.wait_for(lock, std::chrono::seconds(seconds), [&] { return state->done; }))
            return;
        // The client library, waiting in recv(), sees the connection end and
        // returns. Under the lock: once the statement is done, its
        // connection is never touched.
        state->ranOut = true;
        ::shutdown(socket, SHUT_RDWR);
    });
}

AnswerWatch::~AnswerWatch()
{
    if (!watcher.joinable())
        return;
    {
        std::lock_guard lock(state->mutex);
        state->done = true;
    }
    state->answered.notify_one();
    watcher.join();
}

bool AnswerWatch::ranOut() const
{
    if (!state)
        return false;
    std::lock_guard lock(state->mutex);
    return state->ranOut;
}

QString unansweredText(int seconds)
{
    return unansweredStart
           + QString("%1 Sekunden geantwortet; die Verbindung wurde getrennt. Bitte prüfen Sie das Netzwerk zum "
                     "Datenbankserver und ob der Datenbankserver läuft.")
                 .arg(seconds);
}

bool isUnanswered(const QString &text)
{
    return text.contains(unansweredStart);
}

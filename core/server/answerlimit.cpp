#include "answerlimit.h"

#include "sqlhelpers.h"

#include <libpq-fe.h>

#include <QDebug>
#include <QScopeGuard>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <poll.h>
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

namespace {

using Clock = std::chrono::steady_clock;

// The statements waiting for an answer, watched by one thread for the whole
// program, so that a statement costs no thread of its own.
struct Wait
{
    PGconn *connection = nullptr;
    int socket = -1;
    int limit = 0;
    Clock::time_point start;
    Clock::time_point next;
    bool ranOut = false;
    int waited = 0;
};

// The waiting session's connection as the look needs it, read while the
// statement waits (these never change on an open connection).
struct Address
{
    QByteArray host, port, user, password, dbname;
    int pid = 0;
};

// Whether the server answers and shows the session of the given process
// still at work. A server that refuses the look (too many sessions) answers
// too.
bool sessionAtWork(const Address &address)
{
    const char *const keys[] = {"host", "port", "user", "password", "dbname", "connect_timeout", "application_name",
                                nullptr};
    const char *const values[] = {address.host.constData(),   address.port.constData(),
                                  address.user.constData(),   address.password.constData(),
                                  address.dbname.constData(), "4",
                                  "tarv_answer_look",         nullptr};
    PGconn *const look = PQconnectdbParams(keys, values, 0);
    const auto finish = qScopeGuard([look] { PQfinish(look); });
    if (PQstatus(look) != CONNECTION_OK)
        return QByteArray(PQerrorMessage(look)).contains("FATAL");
    const QByteArray pid = QByteArray::number(address.pid);
    const char *const parameters[] = {pid.constData()};
    if (!PQsendQueryParams(look, "SELECT state FROM pg_stat_activity WHERE pid = $1", 1, nullptr, parameters, nullptr,
                           nullptr, 0))
        return false;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(4);
    while (PQisBusy(look)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd socket{PQsocket(look), POLLIN, 0};
        if (left <= 0 || ::poll(&socket, 1, int(left)) < 0 || !PQconsumeInput(look))
            return false;
    }
    bool atWork = false;
    while (PGresult *const result = PQgetResult(look)) {
        if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1)
            atWork = QByteArray(PQgetvalue(result, 0, 0)) == "active";
        PQclear(result);
    }
    return atWork;
}

class Watcher
{
public:
    static Watcher &instance()
    {
        // Never destroyed: its thread may still run when the program ends.
        static Watcher *const watcher = new Watcher;
        return *watcher;
    }

    unsigned long long add(const Wait &wait)
    {
        std::lock_guard lock(mutex);
        const unsigned long long id = ++lastId;
        waits.emplace(id, wait);
        changed.notify_one();
        return id;
    }

    // Once removed, the statement's connection is never touched.
    void remove(unsigned long long id)
    {
        std::lock_guard lock(mutex);
        waits.erase(id);
    }

    std::pair<bool, int> outcome(unsigned long long id)
    {
        std::lock_guard lock(mutex);
        const auto wait = waits.find(id);
        return wait == waits.end() ? std::pair(false, 0) : std::pair(wait->second.ranOut, wait->second.waited);
    }

private:
    Watcher()
    {
        std::thread([this] { run(); }).detach();
    }

    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            auto due = waits.end();
            for (auto wait = waits.begin(); wait != waits.end(); ++wait)
                if (!wait->second.ranOut && (due == waits.end() || wait->second.next < due->second.next))
                    due = wait;
            if (due == waits.end()) {
                changed.wait(lock);
                continue;
            }
            if (Clock::now() < due->second.next) {
                changed.wait_until(lock, due->second.next);
                continue;
            }
            const unsigned long long id = due->first;
            bool cut = due->second.limit > 0;
            if (!cut) {
                PGconn *const connection = due->second.connection;
                const Address address{PQhost(connection), PQport(connection), PQuser(connection),
                                      PQpass(connection), PQdb(connection),   PQbackendPID(connection)};
                lock.unlock();
                const bool atWork = sessionAtWork(address);
                lock.lock();
                cut = !atWork;
            }
            const auto wait = waits.find(id);
            if (wait == waits.end())
                continue;
            if (!cut) {
                wait->second.next = Clock::now() + std::chrono::seconds(answerProbeSeconds);
                continue;
            }
            // The client library, waiting in recv(), sees the connection end
            // and returns.
            wait->second.ranOut = true;
            wait->second.waited =
                int(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - wait->second.start).count());
            if (wait->second.limit > 0)
                wait->second.waited = wait->second.limit;
            ::shutdown(wait->second.socket, SHUT_RDWR);
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::map<unsigned long long, Wait> waits;
    unsigned long long lastId = 0;
};

} // namespace

AnswerWatch::AnswerWatch(const QSqlDatabase &db)
{
    PGconn *const connection =
        clientConnection(db.isValid() ? db : QSqlDatabase::database(QSqlDatabase::defaultConnection, false));
    const int socket = connection ? PQsocket(connection) : -1;
    if (socket < 0)
        return;
    Wait wait;
    wait.connection = connection;
    wait.socket = socket;
    wait.limit = AnswerLimit::current();
    wait.start = Clock::now();
    wait.next = wait.start + std::chrono::seconds(wait.limit > 0 ? wait.limit : answerProbeSeconds);
    id = Watcher::instance().add(wait);
}

AnswerWatch::~AnswerWatch()
{
    if (id)
        Watcher::instance().remove(id);
}

bool AnswerWatch::ranOut() const
{
    return id && Watcher::instance().outcome(id).first;
}

int AnswerWatch::seconds() const
{
    return id ? Watcher::instance().outcome(id).second : 0;
}

QString unansweredText(int seconds)
{
    return unansweredStart
           + QString("%1 Sekunden geantwortet; die Verbindung wurde getrennt. Bitte prüfen Sie das Netzwerk zum "
                     "Datenbankserver und ob der Datenbankserver läuft.")
                 .arg(seconds);
}

ServerFailure unansweredFailure(const QString &prefix, const AnswerWatch &watch, const QString &words)
{
    qWarning().noquote() << prefix + "no answer within" << watch.seconds() << "seconds:" << words;
    return ServerFailure(prefix + unansweredText(watch.seconds()), Trouble::ServerGone, words);
}

bool isUnanswered(const QString &text)
{
    return text.contains(unansweredStart);
}

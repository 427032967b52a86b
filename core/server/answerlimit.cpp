#include "answerlimit.h"

#include "shortconnection.h"
#include "sqlhelpers.h"

#include <libpq-fe.h>

#include <QDebug>
#include <QSqlDriver>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include <cstddef>

#include <linux/tcp.h>
#include <netinet/in.h>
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

// What a look at the server tells of a waiting statement.
enum class Look {
    // The server let the look in and shows the session at work, or does not
    // say (its activity not tracked, no session under that process).
    LetIn,
    // The server shows the session idle: the answer to its statement is lost.
    Idle,
    // The look reached another server than the session's, which went with
    // its own: restarted, recovered after a crash of one of its processes,
    // or another one in its place.
    Elsewhere,
    // The server did not let the look in, or did not answer it.
    ShutOut,
};

// Looks, on a short connection of its own, at the session of the given
// process on the server run it connected to (none where unknown). It may
// wait as long as the watcher lets the server keep looks out: the watcher,
// not the look, decides when that has been too long.
Look lookAt(const ServerAddress &address, int pid, const QString &serverRun, const QStringList &ownProcesses)
{
    ShortConnection look(address, "tarv_answer_look");
    if (!look.open(looksShutOutSeconds))
        return Look::ShutOut;
    const std::optional<QList<QVariantList>> rows =
        look.rows(QByteArray("SELECT (SELECT state FROM pg_stat_activity WHERE pid = $1), ") + serverRunColumn + ", "
                      + ownProcessesColumn,
                  {QByteArray::number(pid)}, watchAnswerSeconds);
    if (!rows || rows->size() != 1)
        return Look::ShutOut;
    const QVariantList &row = rows->first();
    if (!serverRun.isEmpty()
        && (row.value(1).toString() != serverRun
            || ownProcessLivesOn(ownProcesses, row.value(2).toString().split(',', Qt::SkipEmptyParts)) == false))
        return Look::Elsewhere;
    // 'idle', 'idle in transaction', 'idle in transaction (aborted)'. Not
    // 'disabled' (track_activities off), nor a state hidden from this login
    // (null), nor no session under that process.
    return row.value(0).toString().startsWith("idle") ? Look::Idle : Look::LetIn;
}

// Where a connection keeps the server run its session connected to, with
// the session's process, so that a note from before the connection was
// opened anew is never taken for its own.
const char *const serverRunProperty = "tarv_server_run";

// How much has passed on a connection so far, both ways: what has reached
// the workstation and what of its own the server has taken. None where the
// socket does not tell (not TCP).
std::optional<quint64> bytesPassed(int socket)
{
    tcp_info info{};
    socklen_t length = sizeof info;
    if (getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0
        || length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        return std::nullopt;
    return info.tcpi_bytes_received + info.tcpi_bytes_acked;
}

// How often what has passed on a statement's connection is read. The first
// reading, that long after the statement began, is the base the later ones
// are measured from: by then its request has gone out, and a peer on the
// same machine (a tunnel, a pooler) has taken it at once, which tells
// nothing of the server.
constexpr auto readingEvery = std::chrono::seconds(1);

// The statements waiting for an answer, watched by one thread for the whole
// program, so that a statement costs no thread of its own; only its looks
// at the server run on threads of their own.
struct Wait
{
    int socket = -1;
    int limit = 0;
    Clock::time_point start;
    // Without a limit: where the looks go, the server run the session
    // connected to and the server's own processes then (empty where
    // unknown), taken when the watch starts on the thread the connection
    // serves (while the statement waits, its connection is the client
    // library's); when the next look is due, whether one is under way, when
    // one last got in and when one last came back. What has passed on the
    // connection: the count at the last reading (none before the first),
    // when the next reading is due, when the count was last seen to grow,
    // and whether the socket tells at all.
    ServerAddress address;
    int pid = 0;
    QString serverRun;
    QStringList ownProcesses;
    Clock::time_point nextLook;
    Clock::time_point lastLetIn;
    Clock::time_point lastLooked;
    bool looking = false;
    std::optional<quint64> passed;
    Clock::time_point nextReading;
    std::optional<Clock::time_point> lastPassed;
    bool tells = true;
    bool ranOut = false;
    int waited = 0;
    QString why;
};

class Watcher
{
public:
    static Watcher &instance()
    {
        // Never destroyed: its threads may still run when the program ends.
        static Watcher *const watcher = new Watcher;
        return *watcher;
    }

    unsigned long long add(Wait wait)
    {
        std::lock_guard lock(mutex);
        const unsigned long long id = ++lastId;
        waits.emplace(id, std::move(wait));
        changed.notify_one();
        return id;
    }

    // Once removed, the statement's connection is never touched.
    void remove(unsigned long long id)
    {
        std::lock_guard lock(mutex);
        waits.erase(id);
    }

    struct Outcome
    {
        bool ranOut = false;
        int waited = 0;
        QString why;
    };

    Outcome outcome(unsigned long long id)
    {
        std::lock_guard lock(mutex);
        const auto wait = waits.find(id);
        return wait == waits.end() ? Outcome() : Outcome{wait->second.ranOut, wait->second.waited, wait->second.why};
    }

private:
    Watcher()
    {
        std::thread([this] { run(); }).detach();
    }

    // Schedules the looks and cuts; never waits for the server itself.
    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            const Clock::time_point now = Clock::now();
            std::optional<Clock::time_point> wake;
            auto wakeAt = [&wake](Clock::time_point time) {
                if (!wake || time < *wake)
                    wake = time;
            };
            for (auto &[id, wait] : waits) {
                if (wait.ranOut)
                    continue;
                if (wait.limit > 0) {
                    const Clock::time_point end = wait.start + std::chrono::seconds(wait.limit);
                    if (now >= end)
                        cut(wait, "its time limit ran out");
                    else
                        wakeAt(end);
                    continue;
                }
                // An answer still coming (or a request still going) is no
                // lost one, however long the looks are kept out: the time
                // counts from whatever passed last, read also right before
                // the cut. Where the socket does not tell what passes,
                // nothing speaks against the looks.
                if (now >= wait.nextReading || now >= shutOutEnd(wait))
                    read(wait, now);
                if (now >= shutOutEnd(wait)) {
                    cut(wait, QString("the server let no look in for %1 seconds").arg(looksShutOutSeconds));
                    continue;
                }
                wakeAt(wait.nextReading);
                wakeAt(shutOutEnd(wait));
                if (wait.looking)
                    continue;
                if (now >= wait.nextLook)
                    startLook(id, wait, now);
                else
                    wakeAt(wait.nextLook);
            }
            if (wake)
                changed.wait_until(lock, *wake);
            else
                changed.wait(lock);
        }
    }

    // Under the mutex. Reads what has passed on the statement's connection
    // and notes when more has.
    static void read(Wait &wait, Clock::time_point now)
    {
        wait.nextReading = now + readingEvery;
        const std::optional<quint64> count = bytesPassed(wait.socket);
        if (!count) {
            wait.tells = false;
            return;
        }
        if (wait.passed && *count > *wait.passed)
            wait.lastPassed = now;
        wait.passed = count;
    }

    // Under the mutex. When the server will have kept looks out for too
    // long, with nothing passed meanwhile either.
    static Clock::time_point shutOutEnd(const Wait &wait)
    {
        return std::max(wait.lastLetIn, wait.lastPassed.value_or(wait.lastLetIn))
               + std::chrono::seconds(looksShutOutSeconds);
    }

    // Under the mutex.
    void startLook(unsigned long long id, Wait &wait, Clock::time_point now)
    {
        wait.nextLook = now + std::chrono::seconds(answerProbeSeconds);
        try {
            std::thread([this, id, address = wait.address, pid = wait.pid, run = wait.serverRun,
                         own = wait.ownProcesses] { tell(id, lookAt(address, pid, run, own)); })
                .detach();
            wait.looking = true;
        } catch (const std::system_error &) {
            // No thread to be had now: the next look is tried when due.
        }
    }

    void tell(unsigned long long id, Look look)
    {
        std::lock_guard lock(mutex);
        const auto found = waits.find(id);
        if (found == waits.end() || found->second.ranOut)
            return;
        Wait &wait = found->second;
        wait.looking = false;
        // The server shows its session idle as soon as it has handed the
        // whole answer to its network, maybe long before a slow link has
        // brought it here (and while it still takes in a long request), and
        // what a gone server sent may still be on its way too: while more
        // keeps passing, the statement is on its way. Where the socket does
        // not tell what passes (not TCP), the look tells nothing.
        const Clock::time_point now = Clock::now();
        read(wait, now);
        const bool nothingPassedSinceLastLook =
            wait.tells && !(wait.lastPassed && *wait.lastPassed > wait.lastLooked);
        wait.lastLooked = now;
        if (look == Look::Idle && nothingPassedSinceLastLook)
            cut(wait, "the server shows its session idle and nothing more passed");
        else if (look == Look::Elsewhere && nothingPassedSinceLastLook)
            cut(wait, "the look reached another server than the session's and nothing more passed");
        else if (look != Look::ShutOut)
            wait.lastLetIn = now;
        changed.notify_one();
    }

    // Under the mutex. The client library, waiting in recv(), sees the
    // connection end and returns.
    void cut(Wait &wait, const QString &why)
    {
        wait.ranOut = true;
        wait.why = why;
        wait.waited = wait.limit > 0
                          ? wait.limit
                          : int(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - wait.start).count());
        ::shutdown(wait.socket, SHUT_RDWR);
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::map<unsigned long long, Wait> waits;
    unsigned long long lastId = 0;
};

} // namespace

const char *const serverRunColumn =
    "to_char(pg_postmaster_start_time() AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS.US') || ' ' "
    "|| (SELECT system_identifier FROM pg_control_system())";

const char *const ownProcessesColumn =
    "(SELECT string_agg(pid::text, ',') FROM pg_stat_activity WHERE datid IS NULL AND usesysid IS NULL)";

std::optional<bool> ownProcessLivesOn(const QStringList &before, const QStringList &now)
{
    if (before.isEmpty() || now.isEmpty())
        return std::nullopt;
    return std::any_of(now.cbegin(), now.cend(), [&before](const QString &pid) { return before.contains(pid); });
}

void noteServerRun(const QSqlDatabase &db, const QString &run, const QString &ownProcesses)
{
    PGconn *const client = clientConnection(db);
    if (client)
        db.driver()->setProperty(serverRunProperty,
                                 QStringList{QString::number(PQbackendPID(client)), run, ownProcesses});
}

AnswerWatch::AnswerWatch(const QSqlDatabase &db)
{
    const QSqlDatabase connection = connectionFor(db);
    PGconn *const client = clientConnection(connection);
    const int socket = client ? PQsocket(client) : -1;
    if (socket < 0)
        return;
    Wait wait;
    wait.socket = socket;
    wait.limit = AnswerLimit::current();
    wait.start = Clock::now();
    if (wait.limit == 0) {
        wait.address = ServerAddress::of(connection);
        wait.pid = PQbackendPID(client);
        const QStringList noted = connection.driver()->property(serverRunProperty).toStringList();
        if (noted.size() == 3 && noted[0] == QString::number(wait.pid)) {
            wait.serverRun = noted[1];
            wait.ownProcesses = noted[2].split(',', Qt::SkipEmptyParts);
        }
        wait.nextLook = wait.start + std::chrono::seconds(answerProbeSeconds);
        wait.lastLetIn = wait.start;
        wait.lastLooked = wait.start;
        wait.nextReading = wait.start + readingEvery;
    }
    id = Watcher::instance().add(std::move(wait));
}

AnswerWatch::~AnswerWatch()
{
    if (id)
        Watcher::instance().remove(id);
}

bool AnswerWatch::ranOut() const
{
    return id && Watcher::instance().outcome(id).ranOut;
}

int AnswerWatch::seconds() const
{
    return id ? Watcher::instance().outcome(id).waited : 0;
}

QString AnswerWatch::why() const
{
    return id ? Watcher::instance().outcome(id).why : QString();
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
    qWarning().noquote() << prefix + "no answer within" << watch.seconds() << "seconds (" + watch.why() + "):" << words;
    return ServerFailure(prefix + unansweredText(watch.seconds()), Trouble::ServerGone, words);
}

bool isUnanswered(const QString &text)
{
    return text.contains(unansweredStart);
}

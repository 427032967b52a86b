/*
 * Accepts connections on a loopback port or a Unix socket, pairs each with a new TCP connection to
 * the upstream server and copies bytes between the two, with faults switched in on demand. One
 * thread runs a poll loop and alone touches the links and their sockets. A test changes settings
 * under a mutex, wakes that thread through a pipe and waits until the change is taken. Client data
 * goes through fromClient(), server data through fromServer() and, when slowed, through a buffer
 * per link that passSlowed() empties.
 */
#include "tcpproxy.h"

#include <QHostAddress>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace testenv {

namespace {

// DropAnswer has passed the matching message on and waits for the server's next chunk, to discard
// it; Silent discards whatever either end sends. A link never returns to Forward once it has left
// it.
enum class Flow { Forward, DropAnswer, Silent };

using Clock = std::chrono::steady_clock;

struct Link
{
    int client = -1;
    // Becomes -1 when the server ends a silent link; poll() skips negative descriptors, so the
    // client side goes on alone.
    int server = -1;
    Flow flow = Flow::Forward;
    bool cutAfterAnswer = false;
    bool held = false; // taken while new connections are held
    QByteArray clientTail; // the end of the last chunk, for a pattern split across two
    QByteArray toClient; // taken from the server, not yet passed on at the slowed rate
    bool stalled = false; // nothing more from the server passes
    Clock::time_point nextToClient;
};

// Closes with a reset rather than an orderly end, as a torn cable or a
// crashed peer shows itself.
void resetAndClose(int fd)
{
    if (fd < 0)
        return;
    // Lingering with a timeout of zero makes close() on a TCP socket throw away unsent data and
    // send a reset.
    linger hard{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    close(fd);
}

// Loops because send() may take only part of the data. MSG_NOSIGNAL turns a vanished peer into an
// error return; SIGPIPE would end the whole test process.
bool sendAll(int fd, const char *data, ssize_t size)
{
    while (size > 0) {
        const ssize_t sent = send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += sent;
        size -= sent;
    }
    return true;
}

} // namespace

struct TcpProxy::Private
{
    int listener = -1;
    // request() writes to wake[1] and the thread polls wake[0], so a change also interrupts a poll
    // without a timeout.
    int wake[2] = {-1, -1};
    quint16 port = 0;
    QByteArray socketPath; // where it listens when on a Unix socket
    std::thread thread;

    std::mutex mutex;
    std::condition_variable done;
    // Written under the mutex by the test, read by the thread.
    sockaddr_in upstream{};
    bool stopping = false;
    bool frozen = false;
    bool refusing = false;
    bool holding = false;
    // Carried out once and then cleared by takeChanges(), as stallRequested is; the flags above
    // last until the test changes them.
    bool cutRequested = false;
    int answerRate = 0;
    bool stallRequested = false;
    QByteArray losePattern;
    Lost lost = Lost::Answer;
    Then then = Then::Cut;
    // Ticket numbers: request() draws the next one, and takeChanges() raises handled to the
    // newest, so one pass can release several waiting callers.
    quint64 requested = 0;
    quint64 handled = 0;

    // A list, because run() keeps iterators to its links while it drops others; erasing one leaves
    // the rest valid.
    std::list<Link> links; // the thread's own
    std::atomic<int> open{0};
    std::atomic<int> taken{0};
    std::atomic<bool> hasLost{false};
    std::atomic<int> heldNow{0};
    std::atomic<qint64> passed{0};

    bool toClient(Link &link, const char *data, qsizetype size)
    {
        if (!sendAll(link.client, data, size))
            return false;
        passed += size;
        return true;
    }

    // Hands a change to the thread and waits until it has taken it, so that
    // after freeze() or cut() returns nothing more passes.
    void request(const std::function<void()> &change)
    {
        std::unique_lock lock(mutex);
        change();
        // With tickets 5 and 6 waiting, one pass sets handled to 6 and both callers go on. The
        // wait gives up the mutex, which the thread needs to take the change.
        const quint64 mine = ++requested;
        const char byte = 1;
        [[maybe_unused]] const ssize_t w = write(wake[1], &byte, 1);
        done.wait(lock, [&] { return handled >= mine; });
    }

    // The iterator is dead afterwards, so loops that go on step past it first, with drop(link++).
    void drop(std::list<Link>::iterator link)
    {
        resetAndClose(link->client);
        resetAndClose(link->server);
        links.erase(link);
        --open;
    }

    void accept()
    {
        // Close-on-exec: a server the test starts again from this process
        // must not hold the proxy's ends open.
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        // Counted before the refusal and the connection to the server, so connectionsTaken()
        // includes connections that never became a link.
        ++taken;
        bool refuse;
        bool hold;
        sockaddr_in target;
        {
            // Copied out, so that the connect() below, which may block, does not hold the mutex.
            std::lock_guard lock(mutex);
            refuse = refusing;
            hold = holding;
            target = upstream;
        }
        if (refuse) {
            resetAndClose(client);
            return;
        }
        const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A server that cannot be reached shows itself to the client as a connection taken and
        // then reset.
        if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr *>(&target), sizeof target) != 0) {
            resetAndClose(server);
            resetAndClose(client);
            return;
        }
        const int one = 1;
        // Small messages go on at once instead of waiting to be joined with later ones. On a Unix
        // socket the option does not apply, and the result is ignored.
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        Link link;
        link.client = client;
        link.server = server;
        link.held = hold;
        links.push_back(link);
        ++open;
    }

    // Returns false when the link has ended.
    bool fromClient(Link &link)
    {
        char buffer[65536];
        const ssize_t got = read(link.client, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        // The data has been read all the same, so the client can go on sending without noticing
        // anything.
        if (link.flow != Flow::Forward)
            return true;
        const QByteArray chunk(buffer, got);
        QByteArray pattern;
        Lost whatIsLost;
        Then afterwards;
        {
            // For the pattern COMMIT, of 6 bytes, the last 5 bytes of the tail are put before the
            // chunk: COM at the end of one chunk and MIT at the start of the next are found.
            std::lock_guard lock(mutex);
            // Of what was forwarded before, only as much as a pattern split
            // across two chunks needs: a pattern found in that alone has
            // passed already and names no message still to come.
            if (!losePattern.isEmpty()
                && (link.clientTail.right(losePattern.size() - 1) + chunk).contains(losePattern)) {
                pattern = losePattern;
                whatIsLost = lost;
                afterwards = then;
                // Cleared under the same lock that found it, so only the first link to match loses
                // a message.
                losePattern.clear();
            }
        }
        // Replaced only after the search, which needs the previous tail. It holds at most 256
        // bytes of this one chunk.
        link.clientTail = chunk.right(256);
        if (pattern.isEmpty())
            return sendAll(link.server, buffer, got);
        if (whatIsLost == Lost::Request) {
            // The whole chunk is held back, with anything that stood before the pattern in it. For
            // Then::Cut the false return makes run() drop the link.
            link.flow = Flow::Silent;
            hasLost = true;
            return afterwards == Then::Silence;
        }
        link.flow = Flow::DropAnswer;
        link.cutAfterAnswer = afterwards == Then::Cut;
        return sendAll(link.server, buffer, got);
    }

    bool fromServer(Link &link)
    {
        char buffer[65536];
        const ssize_t got = read(link.server, buffer, sizeof buffer);
        if (got <= 0) {
            // The client of a silent link learns nothing of its server's
            // end either.
            if (link.flow != Flow::Silent)
                return false;
            resetAndClose(link.server);
            link.server = -1;
            return true;
        }
        // Read and thrown away, so the server can send its answer to the end.
        if (link.stalled)
            return true;
        switch (link.flow) {
        case Flow::Forward:
            // While older bytes wait in the buffer, new ones must queue behind them even if the
            // rate is 0 again, or they would overtake them.
            if (rate > 0 || !link.toClient.isEmpty()) {
                link.toClient.append(buffer, got);
                return true;
            }
            return toClient(link, buffer, got);
        case Flow::DropAnswer:
            // The first chunk after the message counts as the answer; Silent swallows what follows
            // of it. For Then::Cut the link ends here instead.
            link.flow = Flow::Silent;
            hasLost = true;
            return !link.cutAfterAnswer;
        case Flow::Silent:
            return true;
        }
        return true;
    }

    // The rate of slowed answers, as the thread last took it.
    int rate = 0;

    // Passes on what is due of the slowed answers, in slices every 50 ms;
    // returns how long poll may wait until the next slice (-1: no limit).
    int passSlowed()
    {
        constexpr auto slice = std::chrono::milliseconds(50);
        const Clock::time_point now = Clock::now();
        int wait = -1;
        for (auto link = links.begin(); link != links.end();) {
            if (!link->toClient.isEmpty() && now >= link->nextToClient) {
                // A rate of 1000 gives 1000 / 20 = 50 bytes every 50 ms. Below 20 the division
                // gives 0, and max() keeps the data moving. With the rate back at 0 the whole rest
                // goes at once.
                const qsizetype size = rate > 0 ? std::max(1, rate / 20) : link->toClient.size();
                const QByteArray part = link->toClient.left(size);
                link->toClient.remove(0, part.size());
                link->nextToClient = now + slice;
                if (!toClient(*link, part.constData(), part.size())) {
                    drop(link++);
                    continue;
                }
            }
            if (!link->toClient.isEmpty()) {
                const auto due = std::chrono::duration_cast<std::chrono::milliseconds>(link->nextToClient - now);
                const int ms = int(std::max<qint64>(0, due.count()));
                // The link that is due soonest decides how long poll() waits.
                wait = wait < 0 ? ms : std::min(wait, ms);
            }
            ++link;
        }
        return wait;
    }

    // Under the mutex: takes the test's changes; false once it is to stop.
    bool takeChanges()
    {
        if (cutRequested) {
            while (!links.empty())
                drop(links.begin());
            cutRequested = false;
        }
        if (stallRequested) {
            for (Link &link : links) {
                link.stalled = true;
                // What was already taken from the server but not yet passed on is stalled too.
                link.toClient.clear();
            }
            stallRequested = false;
        }
        // A held link whose client gave up goes at once, so that
        // heldConnections() counts only clients still waiting.
        int stillHeld = 0;
        for (auto link = links.begin(); link != links.end();) {
            // Once holding ends, a link loses the mark for good, even if holdNew(true) follows
            // later.
            link->held = link->held && holding;
            pollfd client{link->client, POLLRDHUP, 0};
            if (link->held && poll(&client, 1, 0) != 0) {
                drop(link++);
                continue;
            }
            stillHeld += link->held ? 1 : 0;
            ++link;
        }
        heldNow = stillHeld;
        rate = answerRate;
        // Set after the changes above are carried out, since it is what lets the waiting caller go
        // on.
        handled = requested;
        return !stopping;
    }

    void run()
    {
        for (;;) {
            bool isFrozen;
            {
                std::lock_guard lock(mutex);
                if (!takeChanges())
                    break;
                isFrozen = frozen;
            }
            done.notify_all();

            // Entry 0 is the pipe and entry 1 the listener; the link order[i] has its client at 2
            // + 2i and its server at 3 + 2i.
            std::vector<pollfd> watched{{wake[0], POLLIN, 0}, {listener, POLLIN, 0}};
            std::vector<std::list<Link>::iterator> order;
            // When frozen, only the pipe and the listener are watched: new connections are still
            // taken, and unread data waits in the kernel until thaw().
            const int timeout = isFrozen ? -1 : passSlowed();
            if (!isFrozen) {
                for (auto link = links.begin(); link != links.end(); ++link) {
                    // A held link is only watched for an end that gives up.
                    watched.push_back({link->client, short(link->held ? POLLRDHUP : POLLIN), 0});
                    watched.push_back({link->server, short(link->held ? 0 : POLLIN), 0});
                    order.push_back(link);
                }
            }
            if (poll(watched.data(), watched.size(), timeout) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (watched[0].revents) {
                char bytes[64];
                [[maybe_unused]] const ssize_t r = read(wake[0], bytes, sizeof bytes);
                continue; // take the change before forwarding anything more
            }
            // The new link is not in order yet, so it is first served in the next round.
            if (watched[1].revents & POLLIN)
                accept();
            for (size_t i = 0; i < order.size(); ++i) {
                Link &link = *order[i];
                const short fromClientEvents = watched[2 + 2 * i].revents;
                const short fromServerEvents = watched[3 + 2 * i].revents;
                bool alive = true;
                // Only a hangup was asked for on a held link, and poll() reports errors unasked,
                // so any event means that an end has gone.
                if (link.held)
                    alive = !fromClientEvents && !fromServerEvents;
                else if (fromClientEvents)
                    alive = fromClient(link);
                if (alive && fromServerEvents)
                    alive = fromServer(link);
                if (!alive)
                    drop(order[i]);
            }
        }
        while (!links.empty())
            drop(links.begin());
        {
            std::lock_guard lock(mutex);
            handled = requested;
        }
        // On stopping, the loop is left before its own notify, so this one releases the
        // destructor's request().
        done.notify_all();
    }
};

namespace {

// Takes an IPv4 address or localhost; other names are not looked up.
sockaddr_in ipv4Address(const QString &host, quint16 port)
{
    const QHostAddress address(host == QLatin1String("localhost") ? QStringLiteral("127.0.0.1") : host);
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(port);
    result.sin_addr.s_addr = htonl(address.toIPv4Address());
    return result;
}

} // namespace

TcpProxy::TcpProxy(const QString &upstreamHost, quint16 upstreamPort, const QString &socketFolder)
    : d(std::make_unique<Private>())
{
    d->upstream = ipv4Address(upstreamHost, upstreamPort);

    bool listening = false;
    if (socketFolder.isEmpty()) {
        d->listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays 0, so the kernel picks a free one, which getsockname() then reads back.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof local;
        listening = d->listener >= 0 && bind(d->listener, reinterpret_cast<sockaddr *>(&local), sizeof local) == 0
                    && listen(d->listener, 64) == 0
                    && getsockname(d->listener, reinterpret_cast<sockaddr *>(&local), &length) == 0;
        d->port = ntohs(local.sin_port);
    } else {
        // Named for the server's port, as a forwarded socket mostly is.
        d->port = upstreamPort;
        d->socketPath = (socketFolder + QString("/.s.PGSQL.%1").arg(upstreamPort)).toLocal8Bit();
        d->listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un local{};
        local.sun_family = AF_UNIX;
        // Strictly less, so that the zeroed structure keeps a terminating null after the path.
        listening = d->listener >= 0 && size_t(d->socketPath.size()) < sizeof local.sun_path;
        if (listening) {
            std::copy(d->socketPath.cbegin(), d->socketPath.cend(), local.sun_path);
            listening = bind(d->listener, reinterpret_cast<sockaddr *>(&local), sizeof local) == 0
                        && listen(d->listener, 64) == 0;
        }
    }
    if (!listening || pipe2(d->wake, O_CLOEXEC) != 0)
        throw std::runtime_error("the test proxy cannot listen");
    // Started last, as the thread uses the listener and the pipe from its first round.
    d->thread = std::thread([this] { d->run(); });
}

TcpProxy::~TcpProxy()
{
    d->request([this] { d->stopping = true; });
    // The thread must have ended before the descriptors it polls are closed.
    d->thread.join();
    close(d->listener);
    if (!d->socketPath.isEmpty())
        unlink(d->socketPath.constData());
    close(d->wake[0]);
    close(d->wake[1]);
}

quint16 TcpProxy::port() const
{
    return d->port;
}

void TcpProxy::moveTo(const QString &upstreamHost, quint16 upstreamPort)
{
    const sockaddr_in target = ipv4Address(upstreamHost, upstreamPort);
    d->request([this, &target] { d->upstream = target; });
}

void TcpProxy::freeze()
{
    d->request([this] { d->frozen = true; });
}

void TcpProxy::thaw()
{
    d->request([this] { d->frozen = false; });
}

void TcpProxy::cut()
{
    d->request([this] { d->cutRequested = true; });
}

void TcpProxy::slowAnswers(int bytesPerSecond)
{
    d->request([this, bytesPerSecond] { d->answerRate = bytesPerSecond; });
}

void TcpProxy::stallOpenAnswers()
{
    d->request([this] { d->stallRequested = true; });
}

qint64 TcpProxy::passedToClients() const
{
    return d->passed;
}

void TcpProxy::refuseNew(bool on)
{
    d->request([this, on] { d->refusing = on; });
}

void TcpProxy::holdNew(bool on)
{
    d->request([this, on] { d->holding = on; });
}

int TcpProxy::heldConnections() const
{
    // An empty change still makes the thread drop held links whose clients gave up and count
    // again.
    d->request([] {});
    return d->heldNow;
}

void TcpProxy::loseAt(const QByteArray &pattern, Lost lost, Then then)
{
    // References are enough here, as request() runs the change before it returns. Clearing hasLost
    // in the same step keeps lost() from reporting an earlier loss.
    d->request([&] {
        d->losePattern = pattern;
        d->lost = lost;
        d->then = then;
        d->hasLost = false;
    });
}

bool TcpProxy::lost() const
{
    return d->hasLost;
}

int TcpProxy::openConnections() const
{
    return d->open;
}

int TcpProxy::connectionsTaken() const
{
    return d->taken;
}

} // namespace testenv

#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace testenv {

// A TCP proxy between the program and a server, for network faults a test
// makes itself: a network that freezes, a cable cut, a server that refuses new
// connections, a message or its answer lost on the way. It forwards on a
// thread of its own, so a test may block in a database call meanwhile.
class TcpProxy
{
public:
    // Listens on 127.0.0.1; given a folder, on a Unix socket in it named as
    // a server's socket for port() is, as a server's socket forwarded from
    // another machine is.
    TcpProxy(const QString &upstreamHost, quint16 upstreamPort, const QString &socketFolder = QString());
    ~TcpProxy();
    TcpProxy(const TcpProxy &) = delete;
    TcpProxy &operator=(const TcpProxy &) = delete;

    // The port it listens on, on 127.0.0.1, or that its socket is named for.
    quint16 port() const;

    // New connections go to that server from now on, as a virtual address
    // moved to another machine; the open ones stay where they are.
    void moveTo(const QString &upstreamHost, quint16 upstreamPort);

    // Every connection stays open and nothing is forwarded either way, until
    // thaw(), which delivers what was held.
    void freeze();
    void thaw();
    // Closes every open connection at once, on both sides (a reset).
    void cut();
    // New connections are closed as soon as they come.
    void refuseNew(bool on);
    // New connections are taken, but nothing passes on them until
    // holdNew(false), which lets them go on: a server slow to let a session
    // in (slow authentication, a slow lookup of the client's name).
    void holdNew(bool on);
    // What the server sends reaches the client at no more than that many
    // bytes a second (0: at once). The proxy takes it from the server at
    // once, as the far end of a slow link does: the server has handed its
    // whole answer on long before the client has it.
    void slowAnswers(int bytesPerSecond);
    // Nothing more of what the server sends reaches the clients of the
    // connections open now (their answers stop on the way); new connections
    // pass as before.
    void stallOpenAnswers();
    // What has passed from the server to the clients so far, in bytes.
    qint64 passedToClients() const;
    // The new connections held so far whose client still waits.
    int heldConnections() const;

    enum class Lost { Answer, Request };
    enum class Then { Cut, Silence };
    // The next client message that contains `pattern`: with Lost::Request it
    // is not forwarded, with Lost::Answer it is, but nothing of the server's
    // answer reaches the client. Then that connection is cut (for a lost
    // answer once the server has answered) or stays open and silent, also
    // when its server ends it, as behind a tunnel whose far leg died without
    // a word. Once.
    void loseAt(const QByteArray &pattern, Lost lost, Then then);
    // Whether what loseAt named is lost by now: the message held back, or
    // the server's answer to it dropped.
    bool lost() const;

    int openConnections() const;
    // Connections accepted so far.
    int connectionsTaken() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace testenv

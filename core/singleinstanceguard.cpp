#include "singleinstanceguard.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSemaphore>
#include <QThread>

#include <cerrno>
#include <csignal>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Whether a thread of the process is left. A killed program's main thread
// may end well before its others, which keep its files, the socket on its
// name among them, open until they have gone as well.
bool threadsLeft(pid_t pid)
{
    const QDir tasks(QString("/proc/%1/task").arg(pid));
    if (!tasks.exists())
        return ::kill(pid, 0) == 0 || errno == EPERM;
    const QStringList ids = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &id : ids) {
        QFile stat(tasks.filePath(id + "/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue; // gone meanwhile
        const QByteArray line = stat.readAll();
        const int close = line.lastIndexOf(')');
        // An ended main thread stays as a zombie until the process is
        // reaped; any other state is a thread still at work.
        if (close < 0 || close + 2 >= line.size() || (line.at(close + 2) != 'Z' && line.at(close + 2) != 'X'))
            return true;
    }
    return false;
}

// Waits until every thread of the process has ended; false when msecs ran
// out first.
bool waitForEnd(pid_t pid, int msecs)
{
    const QDeadlineTimer deadline(msecs);
    // A process descriptor becomes readable once the whole process has ended.
    const int process = int(::syscall(SYS_pidfd_open, pid, 0));
    if (process < 0 && errno == ESRCH)
        return true;
    if (process >= 0) {
        pollfd ended{process, POLLIN, 0};
        int ready = 0;
        do
            ready = ::poll(&ended, 1, int(qMax<qint64>(0, deadline.remainingTime())));
        while (ready < 0 && errno == EINTR);
        ::close(process);
        return ready > 0;
    }
    // A kernel without process descriptors.
    while (threadsLeft(pid)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

// Takes the name and answers each connection on it with one byte, on its own
// thread and event loop.
class AnswerThread : public QThread
{
public:
    explicit AnswerThread(const QString &name) : name(name) {}

    // Waits until the thread has tried to take the name.
    bool listening()
    {
        tried.acquire();
        return ok;
    }

protected:
    void run() override
    {
        QLocalServer server;
        QObject::connect(&server, &QLocalServer::newConnection, &server, [&server] {
            while (QLocalSocket *socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
                socket->write("1");
                socket->flush();
            }
        });
        ok = server.listen(name);
        tried.release();
        if (ok)
            exec();
    }

private:
    const QString name;
    QSemaphore tried;
    bool ok = false;
};

} // namespace

SingleInstanceGuard::SingleInstanceGuard(QObject *parent) : QObject(parent)
{
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    if (answering) {
        answering->quit();
        answering->wait();
        delete answering;
    }
}

bool SingleInstanceGuard::anotherInstanceRunning(const QString &name)
{
    const QDeadlineTimer deadline(1000);
    const auto remaining = [&deadline] { return int(qMax<qint64>(0, deadline.remainingTime())); };
    QLocalSocket socket;
    socket.connectToServer(name, QIODevice::ReadWrite);
    if (socket.waitForConnected(remaining())) {
        if (socket.bytesAvailable() > 0 || socket.waitForReadyRead(remaining()))
            return true;
        qInfo() << "The name" << name << "accepts connections but nobody answers on it; it is taken over";
    }
    // Removing the name earlier would cut a live instance off; now nobody
    // answered, so whatever is left under the name is stale.
    QLocalServer::removeServer(name);
    return false;
}

bool SingleInstanceGuard::listen(const QString &name)
{
    auto *thread = new AnswerThread(name);
    thread->start();
    if (!thread->listening()) {
        thread->wait();
        delete thread;
        qWarning() << "The name" << name << "could not be taken: a later start will not find this instance";
        return false;
    }
    answering = thread;
    return true;
}

void SingleInstanceGuard::waitForPreviousInstance(int msecs)
{
    const QByteArray value = qgetenv("TARV_WAIT_FOR_PID");
    // Our own children must not wait for a process that is long gone.
    qunsetenv("TARV_WAIT_FOR_PID");
    bool ok = false;
    const qint64 pid = value.toLongLong(&ok);
    if (!ok || pid <= 0)
        return;
    if (!waitForEnd(pid_t(pid), msecs))
        qWarning() << "The previous instance" << pid << "had not ended after" << msecs / 1000 << "seconds";
}

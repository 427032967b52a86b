#include "singleinstanceguard.h"

#include "filelock.h"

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

// What a start finds under the name.
enum class Found {
    Nobody,
    // Accepts but never answers: what a killed instance leaves until its
    // last thread has gone, or a program that is none of ours.
    Silent,
    Instance,
    // The system refuses the connection: another user's name that not every
    // user may reach.
    Unreachable,
};

Found lookUp(const QString &name)
{
    const QDeadlineTimer deadline(1000);
    const auto remaining = [&deadline] { return int(qMax<qint64>(0, deadline.remainingTime())); };
    QLocalSocket socket;
    socket.connectToServer(name, QIODevice::ReadWrite);
    if (socket.waitForConnected(remaining()))
        return socket.bytesAvailable() > 0 || socket.waitForReadyRead(remaining()) ? Found::Instance : Found::Silent;
    return socket.error() == QLocalSocket::SocketAccessError ? Found::Unreachable : Found::Nobody;
}

// Where the name's socket lies, as QLocalServer places it.
QString socketPath(const QString &name)
{
    return name.startsWith('/') ? name : QDir::tempPath() + '/' + name;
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

    QString errorString() const { return error; }

protected:
    void run() override
    {
        QLocalServer server;
        // One instance on the machine: every user's start must find it.
        server.setSocketOptions(QLocalServer::WorldAccessOption);
        QObject::connect(&server, &QLocalServer::newConnection, &server, [&server] {
            while (QLocalSocket *socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
                socket->write("1");
                socket->flush();
            }
        });
        ok = server.listen(name);
        if (!ok)
            error = server.errorString();
        tried.release();
        if (ok)
            exec();
    }

private:
    const QString name;
    QSemaphore tried;
    bool ok = false;
    QString error;
};

} // namespace

SingleInstanceGuard::SingleInstanceGuard(QObject *parent) : QObject(parent)
{
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    // The name goes first (the server removes it as it closes), then the
    // lock that guards it.
    if (answering) {
        answering->quit();
        answering->wait();
        delete answering;
    }
    instanceLock.reset();
}

bool SingleInstanceGuard::claim(const QString &name, int msecs)
{
    auto lock = std::make_unique<FileLock>(socketPath(name) + ".lock");
    if (!lock->isOpen()) {
        // Checking and taking the name are then two steps that another start
        // may come between.
        qWarning() << "The lock file" << lock->path() << "cannot be opened:" << lock->error()
                    << "- only the name guards this instance";
        const Found found = lookUp(name);
        if (found == Found::Instance)
            return false;
        if (found == Found::Unreachable) {
            qWarning() << "The name" << name << "cannot be reached: it counts as another user's instance";
            return false;
        }
        return listen(name);
    }

    // The lock is held by a running instance, or by a start on its way to the
    // name, or by a killed instance whose last threads have not gone yet.
    const QDeadlineTimer deadline(msecs);
    while (!lock->tryLock(true)) {
        if (lookUp(name) == Found::Instance)
            return false;
        if (deadline.hasExpired()) {
            qWarning() << "Another process has held" << lock->path() << "for" << msecs / 1000
                        << "seconds and no instance answers on" << name << "- this start ends";
            return false;
        }
        QThread::msleep(100);
    }

    // No other instance holds the lock, so what is under the name is left
    // over, unless an instance answers there whose lock file was removed
    // under it.
    switch (lookUp(name)) {
    case Found::Instance:
        return false;
    case Found::Silent:
        qInfo() << "The name" << name << "accepts connections but nobody answers on it; it is taken over";
        break;
    case Found::Unreachable:
        qWarning() << "The name" << name << "is left by another user and cannot be reached";
        break;
    case Found::Nobody:
        break;
    }
    instanceLock = std::move(lock);
    listen(name);
    return true;
}

bool SingleInstanceGuard::anotherInstanceRunning(const QString &name)
{
    return lookUp(name) == Found::Instance;
}

bool SingleInstanceGuard::listen(const QString &name)
{
    // Removing the name earlier would cut a live instance off; now nobody
    // answers there.
    QLocalServer::removeServer(name);
    auto *thread = new AnswerThread(name);
    thread->start();
    if (!thread->listening()) {
        const QString error = thread->errorString();
        thread->wait();
        delete thread;
        if (instanceLock)
            qWarning() << "The name" << name << "could not be taken:" << error
                       << "- later starts find this instance by its lock only";
        else
            qWarning() << "The name" << name << "could not be taken:" << error
                       << "- this instance runs unguarded: a later start will not find it";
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

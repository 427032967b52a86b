#include "singleinstanceguard.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <cerrno>
#include <csignal>

namespace {

bool processAlive(qint64 pid)
{
    // A process that has ended but was not reaped yet still has a pid; it counts as ended.
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        const int close = line.lastIndexOf(')');
        if (close >= 0 && close + 2 < line.size())
            return line.at(close + 2) != 'Z';
        return true;
    }
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

} // namespace

SingleInstanceGuard::SingleInstanceGuard(QObject *parent) : QObject(parent)
{
}

SingleInstanceGuard::~SingleInstanceGuard() = default;

bool SingleInstanceGuard::anotherInstanceRunning(const QString &name)
{
    QLocalSocket socket;
    socket.connectToServer(name, QIODevice::ReadWrite);
    if (socket.waitForConnected(1000))
        return true;
    // Removing the name earlier would cut a live instance off; now nobody
    // answered, so whatever is left under the name is stale.
    QLocalServer::removeServer(name);
    return false;
}

void SingleInstanceGuard::listen(const QString &name)
{
    server = new QLocalServer(this);
    server->listen(name);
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
    QDeadlineTimer deadline(msecs);
    while (processAlive(pid) && !deadline.hasExpired())
        QThread::msleep(50);
}

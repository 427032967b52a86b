#include "localserver.h"

#include "filelock.h"
#include "installation.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>

#include <fcntl.h>

namespace {

// How long a start waits for a stop under way: pg_ctl start refuses while
// the server is still stopping ("another server might be running"), and the
// stop then takes away the server the program works with.
constexpr int stopUnderWayWaitMs = 30000;

// Every stop command holds this lock (shared) for as long as it runs, also
// past the end of the program that started it; a start takes it exclusively.
QString stopLockFile()
{
    return QDir::toNativeSeparators(appDir() + "/pgsql/stop.lock");
}

void waitForStopUnderWay()
{
    FileLock lock(stopLockFile());
    if (!lock.isOpen()) {
        qWarning() << "The lock file" << lock.path() << "cannot be opened:" << lock.error()
                    << "- the local server is started without looking for a stop under way";
        return;
    }
    if (lock.tryLock(true))
        return;
    qInfo() << "A stop of the local server is under way: its start waits for it";
    QElapsedTimer waited;
    waited.start();
    if (lock.lock(true, stopUnderWayWaitMs))
        qInfo() << "The stop of the local server ended after" << waited.elapsed() << "ms";
    else
        qWarning() << "The local server was still stopping after" << stopUnderWayWaitMs / 1000
                   << "seconds; it is started all the same";
}

QPointer<QProcess> &lastStopProcess()
{
    static QPointer<QProcess> process;
    return process;
}

} // namespace

QString localServerProgram(const QString &name)
{
    return QDir::toNativeSeparators(appDir() + "/pgsql/bin/" + name);
}

QString localServerDataDir()
{
    return QDir::toNativeSeparators(appDir() + "/pgsql/data");
}

QString localServerLogFile()
{
    return QDir::toNativeSeparators(appDir() + "/pgsql/log.txt");
}

void startLocalServer(QProcess *process)
{
    waitForStopUnderWay();
    process->start(localServerProgram("pg_ctl"),
                   {"-D", localServerDataDir(), "-l", localServerLogFile(), "start"},
                   QIODevice::ReadWrite);
}

void stopLocalServer()
{
    // Left alive on purpose: the stop command keeps running while the program ends.
    auto *process = new QProcess();
    // Stops may overlap; each holds the lock on a handle of its own, which
    // the command inherits. This program's handle closes below.
    FileLock lock(stopLockFile());
    if (lock.tryLock(false)) {
        const int handle = lock.handle();
        process->setChildProcessModifier([handle] { ::fcntl(handle, F_SETFD, 0); });
    } else {
        qWarning() << "The lock file" << lock.path() << "cannot be taken:"
                   << (lock.isOpen() ? QStringLiteral("held by a start") : lock.error())
                   << "- a start meanwhile does not wait for this stop";
    }
    // Nobody reads what it prints, and a pipe would end it once the program
    // has gone, while the server may still be stopping.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(localServerProgram("pg_ctl"), {"stop", "-D", localServerDataDir()}, QIODevice::ReadWrite);
    lastStopProcess() = process;
}

void waitForLocalServerStop(int msecs)
{
    QProcess *process = lastStopProcess();
    if (process && process->state() != QProcess::NotRunning)
        process->waitForFinished(msecs);
}

#include "localserver.h"

#include "installation.h"

#include <QDir>
#include <QPointer>
#include <QProcess>

namespace {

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
    process->start(localServerProgram("pg_ctl"),
                   {"-D", localServerDataDir(), "-l", localServerLogFile(), "start"},
                   QIODevice::ReadWrite);
}

void stopLocalServer()
{
    // Left alive on purpose: the stop command keeps running while the program ends.
    auto *process = new QProcess();
    process->start(localServerProgram("pg_ctl"), {"stop", "-D", localServerDataDir()}, QIODevice::ReadWrite);
    lastStopProcess() = process;
}

void waitForLocalServerStop(int msecs)
{
    QProcess *process = lastStopProcess();
    if (process && process->state() != QProcess::NotRunning)
        process->waitForFinished(msecs);
}

/*
 * Starts shell processes that spin until the object is destroyed, each set to die with the thread
 * that started it. The constructor starts them one by one and waits for each start; the destructor
 * kills them and waits for their end.
 */
#include "busyloops.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

BusyLoops::BusyLoops(int count, const cpu_set_t *cpus)
{
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
        qFatal("busy loops started off the main thread would end with their thread");
    const pid_t parent = ::getpid();
    const bool pinned = cpus != nullptr;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (pinned)
        allowed = *cpus;
    for (int i = 0; i < count; ++i) {
        auto loop = std::make_unique<QProcess>();
        // Runs in the child between fork and exec, so it keeps to plain system calls and values
        // captured by copy.
        loop->setChildProcessModifier([parent, pinned, allowed] {
            // Killed when we end; and at once should we have ended before
            // this line, when nobody would be left to end it.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(127);
            if (pinned)
                ::sched_setaffinity(0, sizeof allowed, &allowed);
        });
        loop->start("/bin/sh", {"-c", "while :; do :; done"});
        loop->waitForStarted();
        loops.push_back(std::move(loop));
    }
}

BusyLoops::~BusyLoops()
{
    for (const std::unique_ptr<QProcess> &loop : loops) {
        loop->kill();
        loop->waitForFinished();
    }
}

QList<qint64> BusyLoops::pids() const
{
    QList<qint64> ids;
    // A loop that is not running, say because it failed to start, shows up here as 0.
    for (const std::unique_ptr<QProcess> &loop : loops)
        ids.append(loop->processId());
    return ids;
}

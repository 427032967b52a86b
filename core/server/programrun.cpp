#include "programrun.h"

#include <QDeadlineTimer>
#include <QProcess>

#include <csignal>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The start and the end of a stream, and how much lay between them.
class StreamEnds
{
public:
    void add(const QByteArray &bytes)
    {
        total += bytes.size();
        const qsizetype toHead = qMin(keptOutputBytes - head.size(), bytes.size());
        head += QByteArrayView(bytes).first(toHead);
        const QByteArrayView rest = QByteArrayView(bytes).sliced(toHead);
        if (rest.size() >= keptOutputBytes) {
            tail = rest.last(keptOutputBytes).toByteArray();
            return;
        }
        tail += rest;
        // Trimmed only now and then: a program printing in small pieces
        // would otherwise move the whole tail for every piece.
        if (tail.size() > 2 * keptOutputBytes)
            tail.remove(0, tail.size() - keptOutputBytes);
    }

    QString text() const
    {
        const QByteArray end = tail.right(keptOutputBytes);
        const qint64 leftOut = total - head.size() - end.size();
        if (leftOut == 0)
            return QString::fromUtf8(head + end);
        return QString::fromUtf8(head + QString("\n[... %1 bytes left out ...]\n").arg(leftOut).toUtf8() + end);
    }

private:
    QByteArray head;
    QByteArray tail;
    qint64 total = 0;
};

} // namespace

QString ProgramRun::detail() const
{
    if (!stoppedBecause.isEmpty())
        return stoppedBecause;
    if (!started || !finished)
        return processError;
    if (!errors.trimmed().isEmpty())
        return errors.trimmed();
    return crashed ? QStringLiteral("Das Programm ist abgestürzt.") : QString("Exit code %1").arg(exitCode);
}

ProgramRun runProgram(const ProgramCall &call)
{
    ProgramRun run;
    // Before the process: it may still report output while it is destroyed.
    StreamEnds output;
    StreamEnds errors;
    QProcess process;
    if (!call.workingDirectory.isEmpty())
        process.setWorkingDirectory(call.workingDirectory);
    if (call.environment)
        process.setProcessEnvironment(*call.environment);
    if (call.keepOutput) {
        // Read as it arrives, also while waiting below, so that the process
        // runner never holds more than one pipe's worth.
        QObject::connect(&process, &QProcess::readyReadStandardOutput,
                         [&] { output.add(process.readAllStandardOutput()); });
        QObject::connect(&process, &QProcess::readyReadStandardError,
                         [&] { errors.add(process.readAllStandardError()); });
    } else {
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
    }
    const bool privateFiles = call.privateFiles;
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([privateFiles, parent] {
        // A group of its own, so that a time limit also ends what it started.
        ::setpgid(0, 0);
        // Killed when we end; and at once should we have ended before this
        // line, when nobody would be left to end it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        if (privateFiles)
            ::umask(077);
    });
    process.start(call.program, call.arguments, QIODevice::ReadWrite);
    run.started = process.waitForStarted(-1);
    if (run.started) {
        const QDeadlineTimer deadline =
            call.timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(call.timeoutMs);
        if (!call.input.isEmpty())
            process.write(call.input);
        process.closeWriteChannel();
        if (call.meanwhile)
            call.meanwhile();
        QDeadlineTimer nextWatch(1000);
        QString stop;
        while (process.state() != QProcess::NotRunning) {
            // At least a moment even past the limit: a program that ended
            // while `meanwhile` ran is seen to have ended in time.
            const int slice =
                deadline.isForever() ? 100 : int(qBound(qint64(1), deadline.remainingTime(), qint64(100)));
            if (process.waitForFinished(slice) || deadline.hasExpired())
                break;
            if (call.tick)
                call.tick();
            if (call.watch && nextWatch.hasExpired()) {
                stop = call.watch();
                if (!stop.isEmpty())
                    break;
                nextWatch.setRemainingTime(1000);
            }
        }
        run.finished = process.state() == QProcess::NotRunning;
        if (!run.finished)
            run.stoppedBecause = stop;
    }
    if (!run.started || !run.finished) {
        run.processError = process.errorString();
        if (process.state() != QProcess::NotRunning) {
            // The group's id is the program's pid, not given to anyone else
            // while anything of the group lives. Never 0: that would be ours.
            if (const qint64 pid = process.processId(); pid > 0)
                ::kill(-pid_t(pid), SIGKILL);
            process.kill();
            process.waitForFinished(5000);
        }
    }
    if (call.keepOutput) {
        output.add(process.readAllStandardOutput());
        errors.add(process.readAllStandardError());
        run.output = output.text();
        run.errors = errors.text();
    }
    if (run.finished) {
        run.crashed = process.exitStatus() != QProcess::NormalExit;
        run.exitCode = process.exitCode();
        run.succeeded = !run.crashed && run.exitCode == 0;
    }
    return run;
}

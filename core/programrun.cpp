/*
 * Runs an external program to its end or to a time limit and blocks the caller meanwhile.
 * runProgram applies the call's options before the start, hands over the input, waits in short
 * slices and kills a program that overruns. The outcome goes into a ProgramRun, whose detail()
 * picks the most telling text from it.
 */
#include "programrun.h"

#include <QDeadlineTimer>
#include <QProcess>

#include <sys/stat.h>

QString ProgramRun::detail() const
{
    if (!started || !finished)
        return processError;
    if (!errors.trimmed().isEmpty())
        return errors.trimmed();
    return crashed ? QStringLiteral("Das Programm ist abgestürzt.") : QString("Exit code %1").arg(exitCode);
}

ProgramRun runProgram(const ProgramCall &call)
{
    ProgramRun run;
    QProcess process;
    if (!call.workingDirectory.isEmpty())
        process.setWorkingDirectory(call.workingDirectory);
    if (call.environment)
        process.setProcessEnvironment(*call.environment);
    if (!call.keepOutput) {
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
    }
    // Runs in the child before the program starts, so only its new files are closed to group and
    // others.
    if (call.privateFiles)
        process.setChildProcessModifier([] { ::umask(077); });
    process.start(call.program, call.arguments, QIODevice::ReadWrite);
    run.started = process.waitForStarted(-1);
    if (run.started) {
        if (!call.input.isEmpty())
            process.write(call.input);
        // A program that reads its input to the end would otherwise wait forever.
        process.closeWriteChannel();
        const QDeadlineTimer deadline =
            call.timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(call.timeoutMs);
        while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            // Short slices keep tick coming: with 30 ms left the slice is 30, with 5000 it is 100.
            // A forever deadline reports -1 as remaining, which qBound would turn into 1 ms
            // slices.
            const int slice =
                deadline.isForever() ? 100 : int(qBound(qint64(1), deadline.remainingTime(), qint64(100)));
            if (!process.waitForFinished(slice) && call.tick)
                call.tick();
        }
        run.finished = process.state() == QProcess::NotRunning;
    }
    if (!run.started || !run.finished) {
        // Read before kill(), which would replace the timeout's error with a crash.
        run.processError = process.errorString();
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    if (call.keepOutput) {
        run.output = QString::fromUtf8(process.readAllStandardOutput());
        run.errors = QString::fromUtf8(process.readAllStandardError());
    }
    if (run.finished) {
        run.crashed = process.exitStatus() != QProcess::NormalExit;
        run.exitCode = process.exitCode();
        run.succeeded = !run.crashed && run.exitCode == 0;
    }
    return run;
}

/*
 * Runs real system programs through runProgram() and compares the returned ProgramRun with what
 * the program did: how it ended, what was kept of its output, and which directory, environment and
 * file modes it had. The tests fill a ProgramCall, often from bash() with an inline script, and
 * set the fields under test before one blocking call. Scripts report back through their output or
 * through files in a temporary directory. Pids learnt that way are looked up in /proc or probed
 * with kill() to see whether a process outlived its run, so the tests need Linux.
 */
#include "programrun.h"
#include "testenv.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

class TestProgramRun : public QObject
{
    Q_OBJECT

    static ProgramCall bash(const QString &script)
    {
        // The script travels as one argument, so no quoting is needed around it. Fields not named
        // here keep their defaults, and callers change the returned call before running it.
        return {.program = "/bin/bash", .arguments = {"-c", script}};
    }

    // Permission bits only, without the file type. A path that cannot be read gives -1, which
    // equals no expected mode, so a missing file fails the comparison.
    static int mode(const QString &path)
    {
        struct stat info{};
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return -1;
        return int(info.st_mode & 0777);
    }

    // Whether the process still runs. A child given to init may stay a
    // zombie until init reaps it; it has ended all the same.
    static bool running(pid_t pid)
    {
        // The line reads like "123 (sleep) S 1 ...", so the third field is the state. Splitting at
        // blanks holds only while the program's name has none, as with bash and sleep. Text with
        // fewer than three fields counts as ended.
        const QStringList fields = testenv::readFile(QString("/proc/%1/stat").arg(pid)).split(' ');
        return fields.size() > 2 && fields[2] != "Z";
    }

    // The peak memory of this test process so far, in KiB.
    static long peakMemory()
    {
        // This is a high-water mark that never falls. The difference of two calls therefore shows
        // only growth beyond the highest use so far, and is 0 for a run that stays below an
        // earlier peak.
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    }

    // The stream longOutputKeepsItsEnds has a program print: "A", the unit
    // over and over, "Z"; cut to the given length.
    static QByteArray stream(const QByteArray &unit, qint64 length, qint64 from, qint64 size)
    {
        QByteArray bytes;
        // Each byte follows from its position alone, so the end of a long stream can be built
        // without the rest. With the two bytes of "ä" as unit and length 5, positions 0 to 4 are
        // A, first byte, second byte, first byte, Z.
        for (qint64 i = from; i < from + size; ++i)
            bytes += i == 0 ? 'A' : i == length - 1 ? 'Z' : unit[(i - 1) % unit.size()];
        return bytes;
    }

    // What is kept of such a stream: all of it when short, its ends otherwise.
    static QString kept(const QByteArray &unit, qint64 length)
    {
        // At exactly twice keptOutputBytes the two ends meet and nothing is missing; one byte more
        // brings the marker with a count of 1. The pieces are joined as bytes and decoded
        // afterwards, so a character cut in half turns into replacement characters here too.
        if (length <= 2 * keptOutputBytes)
            return QString::fromUtf8(stream(unit, length, 0, length));
        return QString::fromUtf8(stream(unit, length, 0, keptOutputBytes)
                                 + QString("\n[... %1 bytes left out ...]\n").arg(length - 2 * keptOutputBytes).toUtf8()
                                 + stream(unit, length, length - keptOutputBytes, keptOutputBytes));
    }

private slots:
    void outcome_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("succeeded");
        QTest::addColumn<bool>("crashed");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("detail");
        QTest::newRow("success") << "exit 0" << true << false << 0 << "Exit code 0";
        QTest::newRow("exit code") << "exit 3" << false << false << 3 << "Exit code 3";
        // Error output takes precedence over the exit code in detail(), with the blanks around it
        // trimmed.
        QTest::newRow("its own words") << "echo '  Platte voll ' >&2; exit 1" << false << false << 1 << "Platte voll";
        // The shell kills itself. The signal's number, 9, appears as exit code, so only the
        // crashed flag tells this from a plain "exit 9".
        QTest::newRow("killed by a signal") << "kill -KILL $$" << false << true << int(SIGKILL)
                                            << "Das Programm ist abgestürzt.";
    }

    void outcome()
    {
        QFETCH(QString, script);
        QFETCH(bool, succeeded);
        QFETCH(bool, crashed);
        QFETCH(int, exitCode);
        QFETCH(QString, detail);
        const ProgramRun run = runProgram(bash(script));
        QVERIFY(run.started);
        // Expected of the killed row as well: finished is false only where runProgram() stopped
        // the program or could not start it.
        QVERIFY(run.finished);
        QCOMPARE(run.succeeded, succeeded);
        QCOMPARE(run.crashed, crashed);
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(run.detail(), detail);
    }

    void programPastItsLimitIsKilled()
    {
        // exec: the pid it prints is the sleeping program itself.
        ProgramCall call = bash("echo $$; exec sleep 600");
        call.timeoutMs = 1000;
        int ticks = 0;
        call.tick = [&] { ++ticks; };
        const ProgramRun run = runProgram(call);
        QVERIFY(run.started);
        QVERIFY(!run.finished);
        QVERIFY(!run.succeeded);
        QVERIFY(!run.processError.isEmpty());
        // The script wrote nothing to its error output, so detail() falls back to the process
        // error.
        QCOMPARE(run.detail(), run.processError);
        QVERIFY(ticks > 0);

        bool ok = false;
        // Output written before the kill must survive it, or there would be no pid to check.
        const pid_t pid = run.output.trimmed().toInt(&ok);
        QVERIFY2(ok && pid > 0, qPrintable(run.output));
        // Signal 0 sends nothing and only asks whether the pid exists. This is stricter than
        // running(): a zombie would still be found, so the program must also have been reaped by
        // the time runProgram() returns.
        QCOMPARE(::kill(pid, 0), -1);
        QCOMPARE(errno, ESRCH);
    }

    // The limit counts from the start, also while the caller's own work goes
    // on: a program that ends only after that work, but soon after, is
    // stopped all the same.
    void limitCountsWhileTheCallerWorks()
    {
        QTemporaryDir dir;
        // The file appears after 2.5 s, and the script would end about a second later, at 3.5 s. A
        // limit of 2 s counted from the start has passed by then; one counted from the end of the
        // caller's work would last until 4.5 s and let the program finish.
        ProgramCall call = bash("while [ ! -e weiter ]; do sleep 0.05; done; sleep 1");
        call.workingDirectory = dir.path();
        call.timeoutMs = 2000;
        call.meanwhile = [&] {
            QThread::msleep(2500);
            testenv::writeFile(dir.filePath("weiter"), "");
        };
        const ProgramRun run = runProgram(call);
        QVERIFY(run.started);
        QVERIFY(!run.finished);
        QVERIFY(!run.succeeded);
    }

    // The watch is asked while the program runs; its first answer that is
    // not empty stops the program with all it started and says why.
    void watchStopsTheProgram_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("stopAt"); // the call whose answer is not empty; 0: never
        QTest::addColumn<bool>("finished");
        QTest::newRow("stopped at the third call") << "echo $$; exec sleep 600" << 3 << false;
        QTest::newRow("never stopped") << "echo $$; sleep 2.5" << 0 << true;
    }

    void watchStopsTheProgram()
    {
        QFETCH(QString, script);
        QFETCH(int, stopAt);
        QFETCH(bool, finished);
        int calls = 0;
        ProgramCall call = bash(script);
        // The counter is raised before it is compared, so the first call is 1 and a stopAt of 0
        // never matches.
        call.watch = [&] { return ++calls == stopAt ? QStringLiteral("Die Sperre hält zu lange.") : QString(); };
        const ProgramRun run = runProgram(call);
        QVERIFY(run.started);
        QCOMPARE(run.finished, finished);
        QCOMPARE(run.succeeded, finished);
        QCOMPARE(run.stoppedBecause, finished ? QString() : QString("Die Sperre hält zu lange."));
        QCOMPARE(run.detail(), finished ? QString("Exit code 0") : QString("Die Sperre hält zu lange."));
        // After the answer that stops the program the watch is not asked again.
        if (!finished)
            QCOMPARE(calls, stopAt);
        QVERIFY(calls > 0);
        bool ok = false;
        const pid_t pid = run.output.trimmed().toInt(&ok);
        QVERIFY2(ok && pid > 0, qPrintable(run.output));
        // In the stopped row exec makes this the pid of sleep itself; in the other row it is the
        // shell's.
        QVERIFY(!running(pid));
    }

    // The program ends with ours, also when ours is killed: a child process
    // runs a program that would wait for a long time and is killed.
    void programEndsWithOurs()
    {
        // This function runs in two processes. The variable marks the child, which blocks in
        // runProgram() until the parent kills it and reaches the next line only if that goes
        // wrong.
        if (qEnvironmentVariableIsSet("TARV_PROGRAM_CHILD")) {
            runProgram(bash("echo $$ > \"$TARV_PROGRAM_CHILD\"; exec sleep 600"));
            QFAIL("the program was to be killed with this process");
        }
        QTemporaryDir dir;
        const QString pidFile = dir.filePath("pid");
        QProcess child;
        testenv::startSelf(child, "programEndsWithOurs", {{"TARV_PROGRAM_CHILD", pidFile}});
        QVERIFY(child.waitForStarted(30000));
        // The shell creates the file before it writes the pid. Waiting for the line end keeps an
        // empty or half-written number from being read.
        QTRY_VERIFY_WITH_TIMEOUT(testenv::readFile(pidFile).endsWith('\n'), 30000);
        const pid_t pid = testenv::readFile(pidFile).trimmed().toInt();
        QVERIFY(pid > 0);
        // A failing check returns from the function at once; the guard then ends the sleeping
        // program, which could otherwise stay for ten minutes.
        auto leftOver = qScopeGuard([&] {
            if (running(pid))
                ::kill(pid, SIGKILL);
        });
        QVERIFY(running(pid));
        // Sends SIGKILL, so no cleanup code runs in the child: the program's end cannot depend on
        // destructors or handlers there.
        child.kill();
        QVERIFY(child.waitForFinished(30000));
        QTRY_VERIFY_WITH_TIMEOUT(!running(pid), 10000);
    }

    void programPastItsLimitEndsWithAllItStarted()
    {
        QTemporaryDir dir;
        // The shell puts one sleep in the background, notes its pid and stays busy with a second
        // one. Killing the shell alone would leave the noted process running.
        testenv::writeFile(dir.filePath("werkzeug.sh"), "sleep 300 &\necho $! > kind\nsleep 300\n");
        const ProgramRun run = runProgram(
            {.program = "/bin/bash", .arguments = {"werkzeug.sh"}, .workingDirectory = dir.path(), .timeoutMs = 1000});
        QVERIFY(!run.finished);

        bool ok = false;
        const pid_t child = testenv::readFile(dir.filePath("kind")).trimmed().toInt(&ok);
        QVERIFY(ok && child > 0);
        auto leftOver = qScopeGuard([&] {
            if (running(child))
                ::kill(child, SIGKILL);
        });
        // Killed at once; only its end is noticed a moment later.
        QTRY_VERIFY_WITH_TIMEOUT(!running(child), 10000);
    }

    void longOutputKeepsItsEnds_data()
    {
        QTest::addColumn<QByteArray>("unit");
        QTest::addColumn<qint64>("outputBytes");
        QTest::addColumn<qint64>("errorBytes");
        QTest::newRow("long output") << QByteArray("x") << qint64(50'000'000) << qint64(0);
        QTest::newRow("long errors") << QByteArray("x") << qint64(0) << qint64(50'000'000);
        QTest::newRow("both long at once") << QByteArray("x") << qint64(25'000'000) << qint64(25'000'000);
        // The exact boundary, followed by the first length that loses a byte. Values must have the
        // column's exact type, hence the qint64 around plain numbers.
        QTest::newRow("all of it fits") << QByteArray("x") << 2 * keptOutputBytes << qint64(0);
        QTest::newRow("one byte more") << QByteArray("x") << qint64(0) << 2 * keptOutputBytes + 1;
        // Both cuts fall inside a character.
        QTest::newRow("characters cut") << QString("ä").toUtf8() << qint64(200'000) << qint64(200'001);
    }

    void longOutputKeepsItsEnds()
    {
        QFETCH(QByteArray, unit);
        QFETCH(qint64, outputBytes);
        QFETCH(qint64, errorBytes);
        // For a length of 200,000, print writes A, 199,998 bytes of the repeated unit, and Z; for
        // 0 it writes nothing. The extra "bash" argument fills $0, so the lengths become $1 and $2
        // and the unit $3. Both streams are written at the same time, so a reader that emptied one
        // pipe before the other would block a writer. The wait keeps the shell alive until the
        // background half is done.
        const QString script = "print() { [ \"$1\" -gt 0 ] || return 0; printf A; "
                               "yes \"$2\" | tr -d '\\n' | head -c $(($1 - 2)); printf Z; }\n"
                               "print \"$1\" \"$3\" & print \"$2\" \"$3\" >&2; wait\n";
        // Taken right before the run. The allowance is 32 MiB, while the long rows send 50,000,000
        // bytes, about 48 MiB.
        const long memoryBefore = peakMemory();
        const ProgramRun run = runProgram({.program = "/bin/bash",
                                           .arguments = {"-c", script, "bash", QString::number(outputBytes),
                                                         QString::number(errorBytes), QString::fromUtf8(unit)},
                                           .timeoutMs = 120000});
        // Far less than what went through: it was never held whole.
        QVERIFY2(peakMemory() - memoryBefore < 32 * 1024,
                 qPrintable(QString("%1 KiB more").arg(peakMemory() - memoryBefore)));
        QVERIFY(run.succeeded);
        QCOMPARE(run.output, kept(unit, outputBytes));
        QCOMPARE(run.errors, kept(unit, errorBytes));
    }

    void endlessOutputEndsAtTheLimit()
    {
        ProgramCall call = bash("exec yes");
        call.timeoutMs = 1000;
        const long memoryBefore = peakMemory();
        const ProgramRun run = runProgram(call);
        QVERIFY2(peakMemory() - memoryBefore < 32 * 1024,
                 qPrintable(QString("%1 KiB more").arg(peakMemory() - memoryBefore)));
        QVERIFY(!run.finished);
        // Half as many two-character lines as keptOutputBytes fill the kept beginning exactly.
        QVERIFY(run.output.startsWith(QString("y\n").repeated(keptOutputBytes / 2) + "\n[... "));
        const QString markerEnd = " bytes left out ...]\n";
        const QString tail = run.output.sliced(run.output.indexOf(markerEnd) + markerEnd.size());
        QCOMPARE(tail.size(), keptOutputBytes);
        // The kill can fall anywhere, so the tail may begin with either character; only its length
        // and its characters are certain.
        QCOMPARE(QString(tail).remove('y').remove('\n'), QString());
    }

    void inputArrivesAndIsClosed_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("none") << QByteArray();
        QTest::newRow("password line") << QString("Geheimnis ÄÖÜß\n").toUtf8();
        // A Linux pipe holds 64 KiB by default, so this input only gets through if writing goes on
        // while the program reads.
        QTest::newRow("more than a pipe holds") << QByteArray(300000, 'x');
    }

    void inputArrivesAndIsClosed()
    {
        QFETCH(QByteArray, input);
        // sha256sum ends only once its input is closed; the limit turns a missing
        // close into a failure instead of a hanging test.
        const ProgramRun run = runProgram({.program = "/usr/bin/sha256sum", .input = input, .timeoutMs = 30000});
        QVERIFY(run.finished);
        QVERIFY(run.succeeded);
        // sha256sum prints the hash, two blanks and "-" for standard input.
        QCOMPARE(run.output, QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex() + "  -\n");
    }

    void environment_data()
    {
        QTest::addColumn<bool>("given");
        QTest::newRow("exactly the given one") << true;
        QTest::newRow("ours when none is given") << false;
    }

    void environment()
    {
        QFETCH(bool, given);
        qputenv("TARV_PROBE_OURS", "ours");
        ProgramCall call{.program = "/usr/bin/env"};
        if (given) {
            QProcessEnvironment environment;
            // The program is called by its full path, so it starts without a PATH in this
            // environment.
            environment.insert("TARV_PROBE_GIVEN", "given");
            call.environment = environment;
        }
        const ProgramRun run = runProgram(call);
        QVERIFY(run.succeeded);
        if (given) {
            // Compared as a whole, so a single variable leaking in from this process would fail
            // the row.
            QCOMPARE(run.output, QString("TARV_PROBE_GIVEN=given\n"));
        } else {
            QVERIFY(run.output.split('\n').contains("TARV_PROBE_OURS=ours"));
            QVERIFY(run.output.contains("PATH="));
        }
    }

    void workingDirectory()
    {
        QTemporaryDir dir;
        const ProgramRun run = runProgram({.program = "/bin/pwd", .workingDirectory = dir.path()});
        QVERIFY(run.succeeded);
        // pwd prints the path with symbolic links resolved, so the expected one is resolved as
        // well.
        QCOMPARE(run.output.trimmed(), QFileInfo(dir.path()).canonicalFilePath());
    }

    void output_data()
    {
        QTest::addColumn<bool>("keep");
        QTest::newRow("kept") << true;
        QTest::newRow("discarded") << false;
    }

    void output()
    {
        QFETCH(bool, keep);
        QTemporaryDir dir;
        // Where its output goes, told in a file: discarded output must not
        // go into a pipe at all.
        ProgramCall call = bash("echo aus; echo Fehler >&2; readlink /proc/$$/fd/1 /proc/$$/fd/2 > ziel");
        call.workingDirectory = dir.path();
        call.keepOutput = keep;
        const ProgramRun run = runProgram(call);
        QVERIFY(run.succeeded);
        QCOMPARE(run.output, keep ? QString("aus\n") : QString());
        QCOMPARE(run.errors, keep ? QString("Fehler\n") : QString());
        // The links are those of the shell, by its pid. Those of readlink would not do, as its own
        // output goes into the file.
        const QStringList targets = testenv::readFile(dir.filePath("ziel")).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(targets.size(), 2);
        for (const QString &target : targets)
            QCOMPARE(target.startsWith("pipe:"), keep);
        if (!keep)
            QCOMPARE(targets, QStringList({"/dev/null", "/dev/null"}));
    }

    void privateFiles_data()
    {
        QTest::addColumn<bool>("privateFiles");
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<int>("folderMode");
        // Plain creation asks for 0666 for a file and 0777 for a folder. A umask of 022 leaves
        // 0644 and 0755; the private modes leave nothing to group and others.
        QTest::newRow("private") << true << 0600 << 0700;
        QTest::newRow("our umask") << false << 0644 << 0755;
    }

    void privateFiles()
    {
        QFETCH(bool, privateFiles);
        QFETCH(int, fileMode);
        QFETCH(int, folderMode);
        QTemporaryDir dir;
        // Fixes the umask so the second row does not depend on the caller's. It belongs to the
        // whole process and is put back before the first check, since a failing check leaves the
        // function.
        const mode_t ours = ::umask(022);
        ProgramCall call = bash("echo x > datei; mkdir ordner");
        call.workingDirectory = dir.path();
        call.privateFiles = privateFiles;
        const ProgramRun run = runProgram(call);
        ::umask(ours);
        QVERIFY(run.succeeded);
        QCOMPARE(mode(dir.filePath("datei")), fileMode);
        QCOMPARE(mode(dir.filePath("ordner")), folderMode);
    }

    void programThatCannotStart_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::newRow("missing") << false;
        QTest::newRow("not executable") << true;
    }

    void programThatCannotStart()
    {
        QFETCH(bool, exists);
        QTemporaryDir dir;
        const QString program = dir.filePath("werkzeug");
        if (exists)
            testenv::writeFile(program, "#!/bin/bash\nexit 0\n");
        int ticks = 0;
        // Input is given on purpose: with no program to read it, the call must still return and
        // report the failed start. The tick belongs to a running program and so is never called.
        const ProgramRun run = runProgram({.program = program, .input = "x\n", .tick = [&] { ++ticks; }});
        QVERIFY(!run.started);
        QVERIFY(!run.finished);
        QVERIFY(!run.succeeded);
        QVERIFY(!run.processError.isEmpty());
        QCOMPARE(run.detail(), run.processError);
        QCOMPARE(ticks, 0);
    }
};

TARV_TEST_MAIN(TestProgramRun)
#include "tst_programrun.moc"

#include "programrun.h"
#include "testenv.h"

#include <QTemporaryDir>

#include <cerrno>
#include <csignal>

#include <sys/stat.h>

class TestProgramRun : public QObject
{
    Q_OBJECT

    static ProgramCall bash(const QString &script)
    {
        return {.program = "/bin/bash", .arguments = {"-c", script}};
    }

    static int mode(const QString &path)
    {
        struct stat info{};
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return -1;
        return int(info.st_mode & 0777);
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
        QTest::newRow("its own words") << "echo '  Platte voll ' >&2; exit 1" << false << false << 1 << "Platte voll";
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
        QCOMPARE(run.detail(), run.processError);
        QVERIFY(ticks > 0);

        bool ok = false;
        const pid_t pid = run.output.trimmed().toInt(&ok);
        QVERIFY2(ok && pid > 0, qPrintable(run.output));
        QCOMPARE(::kill(pid, 0), -1);
        QCOMPARE(errno, ESRCH);
    }

    void inputArrivesAndIsClosed_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("none") << QByteArray();
        QTest::newRow("password line") << QString("Geheimnis ÄÖÜß\n").toUtf8();
        QTest::newRow("more than a pipe holds") << QByteArray(300000, 'x');
    }

    void inputArrivesAndIsClosed()
    {
        QFETCH(QByteArray, input);
        // cat ends only once its input is closed; the limit turns a missing
        // close into a failure instead of a hanging test.
        const ProgramRun run = runProgram({.program = "/bin/cat", .input = input, .timeoutMs = 30000});
        QVERIFY(run.finished);
        QVERIFY(run.succeeded);
        QCOMPARE(run.output.toUtf8(), input);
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
            environment.insert("TARV_PROBE_GIVEN", "given");
            call.environment = environment;
        }
        const ProgramRun run = runProgram(call);
        QVERIFY(run.succeeded);
        if (given) {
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
        QTest::newRow("private") << true << 0600 << 0700;
        QTest::newRow("our umask") << false << 0644 << 0755;
    }

    void privateFiles()
    {
        QFETCH(bool, privateFiles);
        QFETCH(int, fileMode);
        QFETCH(int, folderMode);
        QTemporaryDir dir;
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

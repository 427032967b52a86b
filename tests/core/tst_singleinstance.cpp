#include "busyloops.h"
#include "singleinstanceguard.h"
#include "testenv.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>

#include <functional>
#include <memory>

#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString serverName = "vivoravudur.odadoraziv.tarv";

QString app()
{
    return testenv::appDir();
}

QString logText()
{
    return testenv::readFile(app() + "/logs/log.log");
}

int starts()
{
    return int(logText().count("Application started"));
}

// Folders that other users of the machine may reach: the test's own folder
// is its owner's only.
QString usersDir()
{
    const QString dir = testenv::rootDir() + "/users";
    if (!QDir(dir).exists()) {
        ::chmod(QFile::encodeName(testenv::rootDir()).constData(), 0711);
        QDir().mkpath(dir);
        ::chmod(QFile::encodeName(dir).constData(), 0755);
    }
    return dir;
}

// A temporary folder shared by every user, as /tmp is.
QString sharedTmp(const QString &name)
{
    const QString dir = usersDir() + "/" + name;
    QDir().mkpath(dir);
    ::chmod(QFile::encodeName(dir).constData(), 01777);
    return dir;
}

QString logOf(const QString &home)
{
    return testenv::readFile(usersDir() + "/" + home + "/Tarv/logs/log.log");
}

int threadsOf(qint64 pid)
{
    return int(QDir(QString("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Keeps every thread of a program but its main one off the CPU for as long
// as it lives: each is pinned, at idle priority, to one processor that
// programs of our own keep busy. A killed program's main thread then ends
// long before its others.
class HeldBackThreads
{
public:
    explicit HeldBackThreads(qint64 pid)
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
            return;
        int last = -1;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &allowed))
                last = cpu;
        CPU_ZERO(&busy);
        CPU_SET(last, &busy);
        spinners = std::make_unique<BusyLoops>(3, &busy);
        const QStringList tasks =
            QDir(QString("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &task : tasks) {
            const pid_t tid = task.toInt();
            if (tid == pid)
                continue;
            const sched_param idle{};
            if (sched_setaffinity(tid, sizeof busy, &busy) == 0 && sched_setscheduler(tid, SCHED_IDLE, &idle) == 0)
                ++heldBack;
        }
    }

    int threads() const { return heldBack; }

private:
    cpu_set_t busy;
    std::unique_ptr<BusyLoops> spinners;
    int heldBack = 0;
};

} // namespace

// Starts the real program: the application directory of this test holds the
// installation settings, a fake pg_ctl and the configuration tools.
class TestSingleInstance : public QObject
{
    Q_OBJECT

    QList<QProcess *> processes;

    // inChild runs in the new process before the program does.
    QProcess *startProgram(const QMap<QString, QString> &extra = {}, const std::function<void()> &inChild = {})
    {
        auto *process = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", app() + "/pgsql/bin:" + env.value("PATH"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
            env.insert(it.key(), it.value());
        process->setProcessEnvironment(env);
        if (inChild)
            process->setChildProcessModifier(inChild);
        process->start(TARV_BINARY, {});
        processes.append(process);
        return process;
    }

    // Starts the program as another user of the machine (the tests run as
    // root), with folders of that user's own in home and the temporary
    // folder tmp. It has no installation settings: past the single-instance
    // check it shows their message and waits there.
    QProcess *startProgramAs(const char *user, const QString &homeName, const QString &tmp)
    {
        const passwd *account = ::getpwnam(user);
        if (!account)
            return nullptr;
        const uid_t uid = account->pw_uid;
        const gid_t gid = account->pw_gid;
        const QString home = usersDir() + "/" + homeName;
        QDir().mkpath(home + "/Tarv");
        QDir().mkpath(home + "/config");
        for (const QString &dir : {home, home + "/Tarv", home + "/config"})
            if (::chown(QFile::encodeName(dir).constData(), uid, gid) != 0)
                return nullptr;
        return startProgram({{"HOME", home},
                             {"TARV_APP_DIR", home + "/Tarv"},
                             {"XDG_CONFIG_HOME", home + "/config"},
                             {"TMPDIR", tmp}},
                            [uid, gid] {
                                if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                                    ::_exit(127);
                            });
    }

    // Waits until the program has ended as a start beside a running
    // instance does; what it printed otherwise.
    static QString endsBesideAnInstance(QProcess *process, int msecs)
    {
        if (process->state() != QProcess::NotRunning && !process->waitForFinished(msecs))
            return "still running";
        const QString printed = QString::fromUtf8(process->readAllStandardError());
        if (process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0
            && printed.contains("Another instance of the application is already running."))
            return QString();
        return QString("exit code %1: %2").arg(process->exitCode()).arg(printed.right(600));
    }

    // What a program that did not start as expected did, for the failure's text.
    static QString describe(QProcess *process)
    {
        QString text = QString("state %1, exit code %2; its output:\n").arg(process->state()).arg(process->exitCode());
        text += QString::fromUtf8(process->readAllStandardOutput() + process->readAllStandardError()).left(600);
        return text + "\nthe log:\n" + logText().right(400);
    }

    void stop(QProcess *process)
    {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(10000);
        }
    }

private slots:
    void initTestCase()
    {
        testenv::writeScript(app() + "/pgsql/bin/pg_ctl", QString("echo \"$@\" >> \"%1/pg_ctl.log\"\n").arg(app()));
        for (const char *tool : {"path_settings", "path_settings_extended", "pgsql_permissions_germany",
                                 "pgsql_permissions_english"})
            testenv::writeScript(app() + "/settings/" + tool + ".sh", "exit 0\n");
    }

    void cleanupTestCase()
    {
        for (QProcess *process : processes)
            stop(process);
    }

    void guardFindsListeningInstance()
    {
        const QString name = "tarv-guard-test";
        QVERIFY(!SingleInstanceGuard::anotherInstanceRunning(name));
        {
            SingleInstanceGuard guard;
            QVERIFY(guard.claim(name));
            QVERIFY(SingleInstanceGuard::anotherInstanceRunning(name));
            // A second claim, as by another start, finds the first one.
            SingleInstanceGuard second;
            QVERIFY(!second.claim(name));
            QVERIFY(SingleInstanceGuard::anotherInstanceRunning(name));
        }
        QVERIFY(!SingleInstanceGuard::anotherInstanceRunning(name));
    }

    // A socket that accepts, as a killed program's does until its last
    // thread has gone, but where nobody answers, is no instance: the name is
    // taken over.
    void nameThatOnlyAcceptsIsNoInstance()
    {
        const QString name = "tarv-guard-silent";
        QLocalServer silent;
        QVERIFY(silent.listen(name));
        // Its event loop does not run here, but the system accepts for it.
        QLocalSocket probe;
        probe.connectToServer(name);
        QVERIFY(probe.waitForConnected(1000));
        probe.abort();

        QVERIFY(!SingleInstanceGuard::anotherInstanceRunning(name));
        SingleInstanceGuard guard;
        QVERIFY(guard.claim(name));
        QVERIFY(SingleInstanceGuard::anotherInstanceRunning(name));
    }

    void secondStartEndsAtOnce()
    {
        QProcess *first = startProgram();
        QVERIFY(first->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(starts() == 1, 20000);
        // The first line of the run's log is the start line.
        QVERIFY(logText().section('\n', 0, 0).endsWith(" - Application started"));

        QProcess *second = startProgram();
        QVERIFY(second->waitForFinished(20000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QVERIFY(QString::fromUtf8(second->readAllStandardError())
                    .contains("Another instance of the application is already running."));

        QCOMPARE(first->state(), QProcess::Running);
        QCOMPARE(starts(), 1);
        // Also the start that ended says why in the log.
        QVERIFY(logText().contains(" - Another instance of the application is already running."));
        // The first instance is unaffected: it still answers on its name.
        QVERIFY(SingleInstanceGuard::anotherInstanceRunning(serverName));
        QCOMPARE(first->state(), QProcess::Running);

        // A crash leaves the name behind; the next start takes it over.
        stop(first);
        QProcess *third = startProgram();
        QTRY_VERIFY_WITH_TIMEOUT(starts() == 2, 20000);
        QCOMPARE(third->state(), QProcess::Running);
        stop(third);
    }

    // Without installation settings the start ends in the German message box
    // (still open here: nobody answers it), without a crash and without ever
    // trying the database server.
    void missingInstallationEndsInItsMessage()
    {
        const QString dir = testenv::rootDir() + "/without-installation";
        QDir().mkpath(dir);
        QProcess *program = startProgram({{"TARV_APP_DIR", dir}});
        const QString line = "Installation settings could not be read";
        QTRY_VERIFY_WITH_TIMEOUT(testenv::readFile(dir + "/logs/log.log").contains(line), 20000);
        QCOMPARE(program->state(), QProcess::Running);
        const QString log = testenv::readFile(dir + "/logs/log.log");
        QVERIFY2(!log.contains("TEST CONNEXION") && !log.contains("pg_ctl"), qPrintable(log));
        QVERIFY(!QFile::exists(dir + "/tarv_system_settings.db"));
        stop(program);
    }

    // Two starts at the same moment (a double click) while a socket that
    // accepts but never answers holds the name, as a killed instance's does:
    // one takes the name over, the other finds it there and ends.
    void twoStartsOnASilentNameRunOne()
    {
        const int before = starts();
        QLocalServer::removeServer(serverName);
        QLocalServer silent;
        QVERIFY(silent.listen(serverName));

        QProcess *first = startProgram();
        QProcess *second = startProgram();
        const auto stopBoth = qScopeGuard([&] {
            stop(first);
            stop(second);
        });
        QTRY_VERIFY_WITH_TIMEOUT(first->state() == QProcess::NotRunning || second->state() == QProcess::NotRunning,
                                 30000);
        QProcess *ended = first->state() == QProcess::NotRunning ? first : second;
        QProcess *running = ended == first ? second : first;
        const QString ending = endsBesideAnInstance(ended, 0);
        QVERIFY2(ending.isEmpty(), qPrintable(ending));
        QTRY_COMPARE_WITH_TIMEOUT(starts(), before + 1, 20000);
        QCOMPARE(running->state(), QProcess::Running);
        QVERIFY(SingleInstanceGuard::anotherInstanceRunning(serverName));
    }

    // One instance on the machine: a start by another user finds it, though
    // that user may not remove what is under the name.
    void anotherUsersStartFindsTheInstance()
    {
        if (::geteuid() != 0)
            QSKIP("starting the program as another user needs root");
        const QString tmp = sharedTmp("one");
        const int before = starts();
        QProcess *mine = startProgram({{"TMPDIR", tmp}});
        const auto stopMine = qScopeGuard([&] { stop(mine); });
        QTRY_COMPARE_WITH_TIMEOUT(starts(), before + 1, 20000);

        QProcess *theirs = startProgramAs("nobody", "nobody-beside", tmp);
        QVERIFY(theirs);
        const auto stopTheirs = qScopeGuard([&] { stop(theirs); });
        const QString ending = endsBesideAnInstance(theirs, 30000);
        QVERIFY2(ending.isEmpty(), qPrintable(ending + "\n" + logOf("nobody-beside")));
        QVERIFY(!logOf("nobody-beside").contains("Application started"));
        QCOMPARE(mine->state(), QProcess::Running);
        QVERIFY(SingleInstanceGuard::anotherInstanceRunning(tmp + "/" + serverName));
    }

    // Another user's instance was killed and left its name and lock file,
    // which the next user may not remove: that user's start runs all the
    // same, and a start beside it ends.
    void anotherUsersLeftoversKeepNoStartOut()
    {
        if (::geteuid() != 0)
            QSKIP("starting the program as another user needs root");
        const QString tmp = sharedTmp("left");
        QProcess *killed = startProgramAs("nobody", "nobody-killed", tmp);
        QVERIFY(killed);
        QTRY_VERIFY2_WITH_TIMEOUT(logOf("nobody-killed").contains("Application started"),
                                  qPrintable(describe(killed)), 20000);
        stop(killed);
        QVERIFY(QFileInfo::exists(tmp + "/" + serverName));

        QProcess *next = startProgramAs("daemon", "daemon-next", tmp);
        QVERIFY(next);
        const auto stopNext = qScopeGuard([&] { stop(next); });
        QTRY_VERIFY2_WITH_TIMEOUT(logOf("daemon-next").contains("Application started"),
                                  qPrintable(describe(next) + "\n" + logOf("daemon-next")), 20000);

        const int before = starts();
        QProcess *mine = startProgram({{"TMPDIR", tmp}});
        const QString ending = endsBesideAnInstance(mine, 40000);
        QVERIFY2(ending.isEmpty(), qPrintable(ending + "\n" + logText().right(600)));
        QCOMPARE(starts(), before);
        QCOMPARE(next->state(), QProcess::Running);
        // The one running says that it runs without its name.
        QVERIFY2(logOf("daemon-next").contains("later starts find this instance by its lock only"),
                 qPrintable(logOf("daemon-next")));
    }

    void restartedInstanceWaitsForThePreviousOne()
    {
        const int before = starts();
        QProcess *old = startProgram();
        QTRY_VERIFY_WITH_TIMEOUT(starts() == before + 1, 60000);

        QProcess *successor = startProgram({{"TARV_WAIT_FOR_PID", QString::number(old->processId())}});
        QVERIFY(successor->waitForStarted());
        // Without the wait it would find the old instance and end at once.
        QTest::qWait(1500);
        QCOMPARE(successor->state(), QProcess::Running);
        QCOMPARE(starts(), before + 1);

        {
            // Killed, the old instance's main thread ends first; its other
            // threads keep its socket open a while longer.
            QTRY_VERIFY_WITH_TIMEOUT(threadsOf(old->processId()) > 1, 20000);
            const HeldBackThreads heldBack(old->processId());
            QCOMPARE(heldBack.threads(), threadsOf(old->processId()) - 1);
            old->kill();
            QVERIFY(old->waitForFinished(60000));
        }
        QTRY_VERIFY2_WITH_TIMEOUT(starts() == before + 2, qPrintable(describe(successor)), 60000);
        QCOMPARE(successor->state(), QProcess::Running);
        stop(successor);
    }
};

TARV_TEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"

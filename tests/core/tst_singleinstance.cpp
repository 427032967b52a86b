#include "busyloops.h"
#include "modaldriver.h"
#include "singleinstanceguard.h"
#include "testenv.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>

#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString serverName = "vivoravudur.odadoraziv.tarv";

using Claim = SingleInstanceGuard::Claim;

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

// The program where other users may run it: the build's own copy lies
// wherever the checkout does, maybe below folders only its owner may enter.
QString programForUsers()
{
    const QString program = usersDir() + "/program/tarv";
    if (!QFile::exists(program)) {
        QDir().mkpath(usersDir() + "/program");
        ::chmod(QFile::encodeName(usersDir() + "/program").constData(), 0755);
        if (!QFile::copy(TARV_BINARY, program))
            qFatal("cannot copy the program to %s", qPrintable(program));
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                           | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    }
    return program;
}

QString logOf(const QString &home)
{
    return testenv::readFile(usersDir() + "/" + home + "/Tarv/logs/log.log");
}

// The state letter of a process, as the system lists it.
char stateOf(qint64 pid)
{
    QFile file(QString("/proc/%1/stat").arg(pid));
    const QByteArray stat = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const int close = stat.lastIndexOf(')');
    return close < 0 || close + 2 >= stat.size() ? 0 : stat.at(close + 2);
}

// Starts a process that holds the lock file of the name, live or ending
// (see lockholder.cpp), for the given seconds; returns once it holds it.
std::unique_ptr<QProcess> holdLock(const QString &name, int seconds, const QString &how)
{
    auto holder = std::make_unique<QProcess>();
    holder->start(LOCK_HOLDER, {QDir::tempPath() + "/" + name + ".lock", QString::number(seconds), how});
    if (!holder->waitForReadyRead(10000) || holder->readAllStandardOutput() != "held\n")
        qFatal("the lock holder did not take the lock: %s", holder->readAllStandardError().constData());
    return holder;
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
    QProcess *startProgram(const QMap<QString, QString> &extra = {}, const std::function<void()> &inChild = {},
                           const QString &program = TARV_BINARY)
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
        process->start(program, {});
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
                            },
                            programForUsers());
    }

    // Why the program did not start, else empty: a program that cannot be
    // started fails its test at once, with the reason.
    static QString notStarted(QProcess *process)
    {
        if (!process)
            return "the user to start the program as is missing";
        if (process->waitForStarted(10000))
            return QString();
        return QString("the program %1 could not be started: %2").arg(process->program(), process->errorString());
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

    // Waits until one of two starts has ended, which must have ended as a
    // start beside a running instance does, and returns the other one; null
    // where it went otherwise, and failure says how.
    static QProcess *theOneRunning(QProcess *first, QProcess *second, QString *failure)
    {
        const QDeadlineTimer deadline(30000);
        while (first->state() != QProcess::NotRunning && second->state() != QProcess::NotRunning) {
            if (deadline.hasExpired()) {
                *failure = "both starts still run";
                return nullptr;
            }
            QTest::qWait(50);
        }
        QProcess *ended = first->state() == QProcess::NotRunning ? first : second;
        *failure = endsBesideAnInstance(ended, 0);
        return failure->isEmpty() ? (ended == first ? second : first) : nullptr;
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
            QCOMPARE(guard.claim(name), Claim::Taken);
            QVERIFY(SingleInstanceGuard::anotherInstanceRunning(name));
            // A second claim, as by another start, finds the first one.
            SingleInstanceGuard second;
            QCOMPARE(second.claim(name), Claim::AnotherInstance);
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
        QCOMPARE(guard.claim(name), Claim::Taken);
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
        QString failure;
        QProcess *running = theOneRunning(first, second, &failure);
        QVERIFY2(running, qPrintable(failure));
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
        QVERIFY2(notStarted(theirs).isEmpty(), qPrintable(notStarted(theirs)));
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
        QVERIFY2(notStarted(killed).isEmpty(), qPrintable(notStarted(killed)));
        QTRY_VERIFY2_WITH_TIMEOUT(logOf("nobody-killed").contains("Application started"),
                                  qPrintable(describe(killed)), 20000);
        stop(killed);
        QVERIFY(QFileInfo::exists(tmp + "/" + serverName));

        QProcess *next = startProgramAs("daemon", "daemon-next", tmp);
        QVERIFY2(notStarted(next).isEmpty(), qPrintable(notStarted(next)));
        const auto stopNext = qScopeGuard([&] { stop(next); });
        QTRY_VERIFY2_WITH_TIMEOUT(logOf("daemon-next").contains("Application started"),
                                  qPrintable(describe(next) + "\n" + logOf("daemon-next")), 20000);

        // A start beside it finds the lock held and nobody answering: it does
        // not run, and tells the user why.
        const int before = starts();
        QProcess *mine = startProgram({{"TMPDIR", tmp}});
        const auto stopMine = qScopeGuard([&] { stop(mine); });
        const QString refused = QString("The process %1 (tarv, user daemon) has held %2/%3.lock for 10 seconds and no "
                                        "instance answers on %3 - this start ends")
                                    .arg(next->processId())
                                    .arg(tmp, serverName);
        QTRY_VERIFY2_WITH_TIMEOUT(logText().contains(refused + "\n") && logText().contains("the user is told why"),
                                  qPrintable(describe(mine)), 40000);
        QCOMPARE(mine->state(), QProcess::Running);
        QCOMPARE(starts(), before);
        QCOMPARE(next->state(), QProcess::Running);
        // The one running says that it runs without its name, and why, in
        // the system's words in English beside Qt's own (German) text.
        QVERIFY2(logOf("daemon-next").contains("(Operation not permitted)\" - later starts find this instance by its "
                                               "lock only"),
                 qPrintable(logOf("daemon-next")));
    }

    // A killed instance whose main thread has gone while its other threads,
    // kept off the processor on a busy machine, still hold its lock: a start
    // waits for that process to end, also longer than for a live holder, and
    // then comes up.
    void startWaitsForAnEndingHolder()
    {
        const int before = starts();
        const auto holder = holdLock(serverName, 16, "ending");
        QTRY_COMPARE(stateOf(holder->processId()), 'Z');
        QProcess *start = startProgram();
        const auto stopStart = qScopeGuard([&] { stop(start); });
        QVERIFY(start->waitForStarted());
        QVERIFY(holder->waitForFinished(40000));
        QVERIFY2(start->state() == QProcess::Running, qPrintable(describe(start)));
        QTRY_VERIFY2_WITH_TIMEOUT(starts() == before + 1, qPrintable(describe(start)), 20000);
        QVERIFY(logText().contains(QString("that holds %1/%2.lock is ending; this start waits for it to end, at "
                                           "most 60 seconds")
                                       .arg(QDir::tempPath(), serverName)));
    }

    // A start that may not run tells the user why in a box, and ends with 1:
    // a live process holds the lock and nobody answers on the name (an
    // instance stopped or swapped out), one that is ending has not ended
    // within its bound, or the temporary folder takes neither lock nor name.
    void startThatMayNotRunSaysWhy_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("text");
        const QString user = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
        QTest::newRow("live holder") << "live"
                                     << QString("Tarv wurde nicht gestartet: Auf diesem Rechner läuft schon ein Tarv "
                                                "(Prozess %1 des Benutzers „%2“), das 2 Sekunden lang nicht auf diesen "
                                                "Start geantwortet hat. Vielleicht ist es angehalten, der Rechner ist "
                                                "stark ausgelastet, oder es kann unter einem anderen Benutzer nicht "
                                                "erreicht werden.\n\nBitte wechseln Sie zu dem laufenden Tarv, oder "
                                                "warten Sie einen Moment und starten Sie Tarv dann noch einmal. "
                                                "Antwortet es weiterhin nicht, beenden Sie es oder starten Sie den "
                                                "Rechner neu.")
                                            .arg("%1", user);
        QTest::newRow("ending holder") << "ending"
                                       << QString("Tarv wurde nicht gestartet: Ein Tarv (Prozess %1 des Benutzers "
                                                  "„%2“) wird gerade beendet, ist aber nach 3 Sekunden noch nicht ganz "
                                                  "beendet.\n\nBitte warten Sie einen Moment und starten Sie Tarv dann "
                                                  "noch einmal. Geschieht das wieder, starten Sie den Rechner neu.")
                                              .arg("%1", user);
        QTest::newRow("unusable folder")
            << "folder"
            << QString("Tarv wurde nicht gestartet: Im Ordner für temporäre Dateien %1 kann Tarv nicht vermerken, "
                       "dass es läuft (Meldung des Systems: %2). Ohne diesen Vermerk fände ein weiterer Start dieses "
                       "Tarv nicht, und zwei Tarv liefen nebeneinander.\n\nBitte lassen Sie prüfen, ob Sie in diesem "
                       "Ordner schreiben dürfen, oder geben Sie Tarv einen anderen Ordner für temporäre Dateien "
                       "(Umgebungsvariable TMPDIR), und starten Sie Tarv dann noch einmal.")
                   .arg(testenv::rootDir() + "/not-a-folder", QString::fromLocal8Bit(std::strerror(ENOTDIR)));
    }

    void startThatMayNotRunSaysWhy()
    {
        QFETCH(QString, how);
        QFETCH(QString, text);
        QString name = "tarv-guard-held";
        std::unique_ptr<QProcess> holder;
        if (how == "folder") {
            // Not even root may make a file below a file.
            testenv::writeFile(testenv::rootDir() + "/not-a-folder", "");
            name = testenv::rootDir() + "/not-a-folder/" + name;
        } else {
            holder = holdLock(name, 60, how);
            text = text.arg(holder->processId());
        }
        const auto stopHolder = qScopeGuard([&] {
            if (holder)
                stop(holder.get());
        });

        SingleInstanceGuard guard;
        QCOMPARE(guard.claim(name, 2000, 3000), Claim::Refused);
        QCOMPARE(guard.refusal(), text);
        ModalDriver driver;
        driver.press(QMessageBox::Ok);
        QCOMPARE(endStartNotRun(Claim::Refused, guard.refusal()), 1);
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(driver.boxes[0].title, QString("Start von Tarv"));
        QCOMPARE(driver.boxes[0].text, text);
        // Nobody took the name meanwhile.
        QVERIFY(!SingleInstanceGuard::anotherInstanceRunning(name));
    }

    // A start whose temporary folder it may not write (another user's) can
    // take neither lock nor name there: it does not run unguarded, and does
    // not take that for another instance, but tells the user, and its log
    // tells the same story.
    void temporaryFolderItMayNotWrite()
    {
        QProcess *start = nullptr;
        QString log;
        if (::geteuid() == 0) {
            // root may write anywhere: the start is another user's.
            const QString tmp = usersDir() + "/roots-tmp";
            QDir().mkpath(tmp);
            ::chmod(QFile::encodeName(tmp).constData(), 0755);
            start = startProgramAs("nobody", "nobody-no-tmp", tmp);
            log = usersDir() + "/nobody-no-tmp/Tarv/logs/log.log";
        } else {
            const QString tmp = testenv::rootDir() + "/read-only-tmp";
            const QString dir = testenv::rootDir() + "/no-tmp";
            QDir().mkpath(tmp);
            QDir().mkpath(dir);
            ::chmod(QFile::encodeName(tmp).constData(), 0555);
            start = startProgram({{"TMPDIR", tmp}, {"TARV_APP_DIR", dir}});
            log = dir + "/logs/log.log";
        }
        QVERIFY2(notStarted(start).isEmpty(), qPrintable(notStarted(start)));
        const auto stopStart = qScopeGuard([&] { stop(start); });
        QTRY_VERIFY2_WITH_TIMEOUT(testenv::readFile(log).contains("This start does not run; the user is told why"),
                                  qPrintable(describe(start) + "\n" + testenv::readFile(log)), 20000);
        // Its box waits for the user.
        QTest::qWait(500);
        QVERIFY2(start->state() == QProcess::Running, qPrintable(describe(start)));
        const QString told = testenv::readFile(log);
        QVERIFY2(told.contains("cannot be opened: \"Permission denied\" - only the name can guard this instance"),
                 qPrintable(told));
        QVERIFY2(told.contains("could not be taken either:")
                     && told.contains("(Permission denied)\" - this start ends, as a later start could not find it"),
                 qPrintable(told));
        for (const char *untrue : {"Another instance", "Application started", "unguarded", "by its lock only"})
            QVERIFY2(!told.contains(untrue), qPrintable(told));
    }

    // A double click right after an instance was killed on a busy machine,
    // whose other threads hold its lock a while after its main thread has
    // gone: of two starts 0.3 s apart exactly one comes up, and the other
    // ends beside it without a box.
    void doubleClickAfterAKillRunsOne()
    {
        const int before = starts();
        QProcess *old = startProgram();
        QTRY_VERIFY_WITH_TIMEOUT(starts() == before + 1, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(threadsOf(old->processId()) > 1, 20000);
        QProcess *first = nullptr;
        QProcess *second = nullptr;
        QElapsedTimer held;
        {
            const HeldBackThreads heldBack(old->processId());
            QCOMPARE(heldBack.threads(), threadsOf(old->processId()) - 1);
            const qint64 pid = old->processId();
            ::kill(pid_t(pid), SIGKILL);
            // Its main thread has ended; where the others went as fast, the
            // whole process may be gone and reaped already.
            QTRY_VERIFY(stateOf(pid) == 'Z' || stateOf(pid) == 0);
            held.start();
            first = startProgram();
            QTest::qWait(300);
            second = startProgram();
            QVERIFY(old->state() == QProcess::NotRunning || old->waitForFinished(60000));
        }
        qInfo() << "The killed instance's threads held on for" << held.elapsed() << "ms";
        const auto stopBoth = qScopeGuard([&] {
            stop(first);
            stop(second);
        });
        QString failure;
        QProcess *running = theOneRunning(first, second, &failure);
        QVERIFY2(running, qPrintable(failure));
        QTRY_COMPARE_WITH_TIMEOUT(starts(), before + 2, 20000);
        QCOMPARE(running->state(), QProcess::Running);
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

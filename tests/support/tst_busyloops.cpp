#include "busyloops.h"
#include "testenv.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace {

// A loop's process as /proc has it: its state letter and its start time,
// which tells it apart from a later process given the same number.
struct ProcessState
{
    char state = 0;
    QByteArray started;
};

ProcessState processState(qint64 pid)
{
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    // After the command's name in parentheses come the third field (the
    // state) and the rest; the start time is the 22nd.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20)
        return {};
    return {fields[0].at(0), fields[19]};
}

// Whether that loop still runs: not gone, nor a dead process waiting to be
// reaped, nor another one under its number.
bool stillRuns(qint64 pid, const QByteArray &started)
{
    const ProcessState now = processState(pid);
    return now.state != 0 && now.state != 'Z' && now.state != 'X' && now.started == started;
}

// The child: busy loops, their numbers on standard output, then waiting to
// be killed (ending by itself after five minutes should nobody do it).
int runChild(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const BusyLoops loops(3);
    for (qint64 pid : loops.pids())
        std::printf("%lld\n", static_cast<long long>(pid));
    std::fflush(stdout);
    QTimer::singleShot(300000, &app, &QCoreApplication::quit);
    return app.exec();
}

} // namespace

class TestBusyLoops : public QObject
{
    Q_OBJECT

private slots:
    // Loops kept to some processors run there only, and end with their
    // object.
    void loopsKeepToTheirProcessors()
    {
        cpu_set_t allowed;
        QVERIFY(sched_getaffinity(0, sizeof allowed, &allowed) == 0);
        int last = -1;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &allowed))
                last = cpu;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(last, &one);
        QList<qint64> pids;
        QList<QByteArray> started;
        {
            const BusyLoops loops(2, &one);
            pids = loops.pids();
            for (qint64 pid : pids) {
                cpu_set_t of;
                QVERIFY(sched_getaffinity(pid_t(pid), sizeof of, &of) == 0);
                QVERIFY(CPU_EQUAL(&of, &one));
                started.append(processState(pid).started);
            }
        }
        for (int i = 0; i < pids.size(); ++i)
            QVERIFY(!stillRuns(pids[i], started[i]));
    }

    // The loops a test keeps spinning end with it when it is killed, as by a
    // parent that gave up waiting for it.
    void loopsEndWhenTheirProcessIsKilled()
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TARV_BUSYLOOPS_CHILD", "1");
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {});
        QList<qint64> pids;
        const QDeadlineTimer wait(60000);
        while (pids.size() < 3 && !wait.hasExpired()) {
            if (child.canReadLine())
                pids.append(child.readLine().trimmed().toLongLong());
            else if (!child.waitForReadyRead(1000) && child.state() == QProcess::NotRunning)
                break;
        }
        QCOMPARE(pids.size(), 3);
        QList<QByteArray> started;
        for (qint64 pid : pids) {
            const ProcessState loop = processState(pid);
            QVERIFY2(loop.state != 0 && loop.state != 'Z', qPrintable(QString("loop %1 does not run").arg(pid)));
            started.append(loop.started);
        }
        const auto running = [&] {
            QStringList left;
            for (int i = 0; i < pids.size(); ++i)
                if (stillRuns(pids[i], started[i]))
                    left.append(QString::number(pids[i]));
            return left;
        };
        // Should they be left after all, they must not load the tests after this one.
        const auto endLeftLoops = qScopeGuard([&] {
            for (const QString &pid : running())
                ::kill(pid_t(pid.toLongLong()), SIGKILL);
        });

        QVERIFY(::kill(pid_t(child.processId()), SIGKILL) == 0);
        QVERIFY(child.waitForFinished(60000));
        QTRY_VERIFY2_WITH_TIMEOUT(running().isEmpty(), qPrintable("loops left running: " + running().join(", ")),
                                  30000);
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("TARV_BUSYLOOPS_CHILD"))
        return runChild(argc, argv);
    return testenv::run<TestBusyLoops>(argc, argv);
}

#include "tst_busyloops.moc"

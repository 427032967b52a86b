#include "singleinstanceguard.h"
#include "testenv.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QDir>
#include <QProcess>

#include <memory>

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

} // namespace

// Starts the real program: the application directory of this test holds the
// installation settings, a fake pg_ctl and the configuration tools.
class TestSingleInstance : public QObject
{
    Q_OBJECT

    QList<QProcess *> processes;

    QProcess *startProgram(const QMap<QString, QString> &extra = {})
    {
        auto *process = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", app() + "/pgsql/bin:" + env.value("PATH"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
            env.insert(it.key(), it.value());
        process->setProcessEnvironment(env);
        process->start(TARV_BINARY, {});
        processes.append(process);
        return process;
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
            guard.listen(name);
            QVERIFY(SingleInstanceGuard::anotherInstanceRunning(name));
        }
        QVERIFY(!SingleInstanceGuard::anotherInstanceRunning(name));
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
        QVERIFY(!logText().contains("Another instance"));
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

        stop(old);
        QTRY_VERIFY2_WITH_TIMEOUT(starts() == before + 2, qPrintable(describe(successor)), 60000);
        QCOMPARE(successor->state(), QProcess::Running);
        stop(successor);
    }
};

TARV_TEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"

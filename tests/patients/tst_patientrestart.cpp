// A save whose commit meets a restart of the server: the user reads what the
// server holds afterwards. The test restarts its server, so it works on one
// of its own.
#include "databaseconnection.h"
#include "patientservice.h"
#include "tcpproxy.h"
#include "testenv.h"

#include <QProcess>
#include <QScopeGuard>
#include <QThread>

#include <atomic>
#include <thread>

using testenv::errorText;
using Lost = testenv::TcpProxy::Lost;

Q_DECLARE_METATYPE(testenv::TcpProxy::Lost)

namespace {

PatientModel patient(const QString &familienname)
{
    PatientModel p;
    p.setPatientNr(7);
    p.setFamilienname(familienname);
    p.setVorname("Lena");
    p.setSysCreated(QDateTime::currentDateTime());
    return p;
}

// Once the proxy has lost what it was told to, the server restarts at once
// (after writing everything it holds to disk, if asked), while the proxy
// holds the program's connection; the program sees it break only then.
class RestartWhenLost
{
public:
    RestartWhenLost(testenv::TcpProxy &proxy, bool flushFirst)
        : thread([this, &proxy, flushFirst] {
              for (int i = 0; i < 1200 && !proxy.lost(); ++i)
                  QThread::msleep(50);
              if (!proxy.lost())
                  return;
              proxy.freeze();
              const testenv::PgInfo &server = testenv::pg();
              if (flushFirst)
                  QProcess::execute("/bin/bash",
                                    {"-c", QString("PGPASSWORD='%1' %2/psql -X -q -h %3 -p %4 -U %5 -d postgres -c "
                                                   "CHECKPOINT")
                                               .arg(server.password, server.binDir, server.host)
                                               .arg(server.port)
                                               .arg(server.superuser)});
              const QString restart = QString("%1/pg_ctl -D %2/data -l %2/server.log -m immediate -w -t 120 restart")
                                          .arg(server.binDir, server.clusterDir);
              restarted = QProcess::execute("/bin/bash", {"-c", QString("if [ \"$(id -u)\" -eq 0 ]; then runuser -u "
                                                                        "nobody -- %1; else %1; fi >/dev/null")
                                                                    .arg(restart)})
                          == 0;
              proxy.cut();
              proxy.thaw();
          })
    {
    }
    ~RestartWhenLost()
    {
        if (thread.joinable())
            thread.join();
    }
    RestartWhenLost(const RestartWhenLost &) = delete;
    RestartWhenLost &operator=(const RestartWhenLost &) = delete;

    // Whether the server restarted, once it is over.
    bool done()
    {
        if (thread.joinable())
            thread.join();
        return restarted;
    }

private:
    std::atomic<bool> restarted{false};
    std::thread thread;
};

} // namespace

class TestPatientRestart : public QObject
{
    Q_OBJECT

    testenv::PracticeDatabase practice;

private slots:
    void initTestCase()
    {
        // As on a practice's server, a commit it answered survives a crash
        // (the test servers commit later, for speed). The change a session
        // has not committed yet stays in the server's memory for long, so
        // that a restart loses it.
        testenv::execAdmin("ALTER ROLE postgres SET synchronous_commit = on");
        testenv::execAdmin("ALTER SYSTEM SET wal_writer_delay = '10s'");
        testenv::execAdmin("SELECT pg_reload_conf()");
    }

    void init() { practice.start(); }
    void cleanup() { practice.finish(); }

    // The server restarts once the answer to the commit of a new patient is
    // lost, or the commit itself: the save ends as what the server holds
    // after the restart, and a save tried again stores the patient once.
    void restartAtCommit_data()
    {
        QTest::addColumn<Lost>("lost");
        QTest::addColumn<bool>("flushed");
        QTest::addColumn<bool>("stored");
        QTest::newRow("answer to the commit lost") << Lost::Answer << false << true;
        QTest::newRow("commit lost, the insert on disk") << Lost::Request << true << false;
        QTest::newRow("commit lost, the insert not on disk yet") << Lost::Request << false << false;
    }

    void restartAtCommit()
    {
        QFETCH(Lost, lost);
        QFETCH(bool, flushed);
        QFETCH(bool, stored);
        testenv::TcpProxy proxy(testenv::pg().host, quint16(testenv::pg().port));
        testenv::openSharedConnectionAt(practice.name, "127.0.0.1", proxy.port());
        auto back = qScopeGuard([] { useLocalConnexion(); });
        PatientService service;

        proxy.loseAt("COMMIT", lost, testenv::TcpProxy::Then::Silence);
        QString failure;
        {
            RestartWhenLost restart(proxy, flushed);
            failure = errorText([&] { service.save(patient("Neustart")); });
            QVERIFY(restart.done());
        }
        // This process's own connections ended with the restart.
        testenv::closeServerConnections();
        const QString count = "SELECT count(*) FROM patients WHERE familienname = 'Neustart'";
        QCOMPARE(testenv::practiceColumn(count), QVariantList{stored ? 1 : 0});
        if (stored) {
            QCOMPARE(failure, QString());
            QCOMPARE(service.getAll().size(), 1);
            return;
        }
        QVERIFY2(failure.startsWith("Error when saving patient: "), qPrintable(failure));
        QVERIFY2(failure.contains("Die Änderung wurde nicht gespeichert. Bitte versuchen Sie es noch einmal."),
                 qPrintable(failure));
        service.save(patient("Neustart"));
        QCOMPARE(testenv::practiceColumn(count), QVariantList{1});
    }
};

TARV_TEST_MAIN(TestPatientRestart)
#include "tst_patientrestart.moc"

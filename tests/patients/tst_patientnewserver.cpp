// A save whose connection a tunnel keeps open and silent while another
// server takes the old one's place behind the same address (the server
// restarted, recovered after a crash of one of its processes, a standby
// promoted): nothing ends the connection, the program finds out by itself
// and tells the save as the new server holds it. The test restarts its
// server, so it works on one of its own.
#include "answerlimit.h"
#include "databaseconnection.h"
#include "ownserver.h"
#include "patientservice.h"
#include "savetold.h"
#include "sqlhelpers.h"
#include "tcpproxy.h"
#include "testenv.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QThread>

#include <atomic>
#include <optional>
#include <thread>

using savetold::patient;
using savetold::Told;
using savetold::verifyToldAsItEnded;
using testenv::errorText;
using Lost = testenv::TcpProxy::Lost;

namespace {

// What takes the old server's place: the same server after a crash of one
// of its processes keeps its start time.
enum class NewServer { Restarted, CrashedProcess, PromotedStandby };

// The README's bound for a save on a frozen network whose commit had gone
// out, and what a busy machine may add.
constexpr qint64 boundSeconds = 75 + testenv::busyMachineSeconds;

} // namespace

Q_DECLARE_METATYPE(NewServer)
Q_DECLARE_METATYPE(testenv::TcpProxy::Lost)

class TestPatientNewServer : public QObject
{
    Q_OBJECT

    testenv::PracticeDatabase practice;

private slots:
    void initTestCase() { testenv::makeCommitsDurable(); }

    void init() { practice.start(); }
    void cleanup() { practice.finish(); }

    // The commit of a new patient, or its answer, is lost, and the
    // connection stays open and silent, while the server restarts, recovers
    // after a crash of one of its processes (keeping its start time), or its
    // standby is promoted in its place (the proxy moved to it, as a virtual
    // address is). The save ends within the bound; the new server, asked
    // what became of it, has it not (told so) or has it (told as in doubt:
    // after a restart, or on a standby, its id may be another's). The
    // connection opened afterwards on the new server is its own: a statement
    // there that runs past a look is not cut.
    void saveEndsWhenAnotherServerAnswers_data()
    {
        QTest::addColumn<NewServer>("newServer");
        QTest::addColumn<Lost>("lost");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<Told>("told");
        QTest::newRow("restarted, commit lost") << NewServer::Restarted << Lost::Request << false << Told::NotStored;
        QTest::newRow("restarted, answer to the commit lost")
            << NewServer::Restarted << Lost::Answer << true << Told::InDoubt;
        QTest::newRow("a process crashed, commit lost")
            << NewServer::CrashedProcess << Lost::Request << false << Told::NotStored;
        QTest::newRow("a process crashed, answer to the commit lost")
            << NewServer::CrashedProcess << Lost::Answer << true << Told::InDoubt;
        QTest::newRow("standby promoted, the save on it")
            << NewServer::PromotedStandby << Lost::Answer << true << Told::InDoubt;
        QTest::newRow("standby promoted, the save not on it")
            << NewServer::PromotedStandby << Lost::Answer << false << Told::NotStored;
    }

    void saveEndsWhenAnotherServerAnswers()
    {
        QFETCH(NewServer, newServer);
        QFETCH(Lost, lost);
        QFETCH(bool, stored);
        QFETCH(Told, told);
        std::optional<testenv::Standby> standby;
        if (newServer == NewServer::PromotedStandby) {
            standby.emplace();
            QVERIFY(standby->isMade());
            // A standby stopped before the save gets none of it.
            if (!stored)
                QVERIFY(standby->stop());
        }
        testenv::TcpProxy proxy(testenv::pg().host, quint16(testenv::pg().port));
        testenv::openSharedConnectionAt(practice.name, "127.0.0.1", proxy.port());
        auto back = qScopeGuard([] { useLocalConnexion(); });
        PatientService service;

        proxy.loseAt("COMMIT", lost, testenv::TcpProxy::Then::Silence);
        QElapsedTimer saving;
        saving.start();
        std::atomic<bool> saved{false};
        std::atomic<bool> replaced{false};
        std::atomic<bool> heldPastTheBound{false};
        std::thread takeOver([&] {
            for (int i = 0; i < 1200 && !proxy.lost(); ++i)
                QThread::msleep(50);
            if (!proxy.lost())
                return;
            if (newServer == NewServer::Restarted) {
                replaced = testenv::restartServer("immediate");
            } else if (newServer == NewServer::CrashedProcess) {
                replaced = testenv::crashAProcess();
            } else {
                replaced = (!stored || standby->catchUp()) && testenv::stopServer() && (stored || standby->start())
                           && standby->promote();
                proxy.moveTo("127.0.0.1", quint16(standby->port()));
            }
            // A save that waits on past the bound would wait for ever: its
            // connection is cut then, so that the test tells it.
            while (!saved && saving.elapsed() < (boundSeconds + 5) * 1000)
                QThread::msleep(100);
            if (!saved) {
                heldPastTheBound = true;
                proxy.cut();
            }
        });
        const QString failure = errorText([&] { service.save(patient("Neustart")); });
        const qint64 seconds = saving.elapsed() / 1000;
        saved = true;
        takeOver.join();
        // This process's own connections ended with the old server.
        testenv::closeServerConnections();
        QVERIFY(replaced);
        QVERIFY2(!heldPastTheBound && seconds < boundSeconds,
                 qPrintable(QString("the save took %1 seconds").arg(seconds)));

        if (standby) {
            verifyToldAsItEnded(service, failure, stored, told, [&](const QString &sql) {
                const QString value = testenv::psql(sql, practice.name, standby->port());
                return value.isNull() ? QVariantList() : QVariantList{value.toLongLong()};
            });
        } else {
            verifyToldAsItEnded(service, failure, stored, told);
        }
        if (QTest::currentTestFailed())
            return;
        const QString longer = QString("SELECT pg_sleep(%1)").arg(answerProbeSeconds + 3);
        QCOMPARE(errorText([&] { execDirect(longer, "Probe: "); }), QString());
    }
};

TARV_TEST_MAIN(TestPatientNewServer)
#include "tst_patientnewserver.moc"

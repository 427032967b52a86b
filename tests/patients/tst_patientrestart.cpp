// A save whose commit meets a restart of the server: the user reads what the
// server holds afterwards. The test restarts its server, so it works on one
// of its own.
#include "databaseconnection.h"
#include "ownserver.h"
#include "patientservice.h"
#include "savetold.h"
#include "tcpproxy.h"
#include "testenv.h"

#include <QScopeGuard>
#include <QThread>

#include <atomic>
#include <functional>
#include <thread>

using savetold::patient;
using savetold::Told;
using savetold::verifyToldAsItEnded;
using testenv::crashAProcess;
using testenv::errorText;
using testenv::psql;
using testenv::restartServer;
using testenv::Standby;
using testenv::stopServer;
using Lost = testenv::TcpProxy::Lost;

Q_DECLARE_METATYPE(testenv::TcpProxy::Lost)

namespace {

// How the server goes down while the program's connection is held.
enum class Crash {
    // pg_ctl -m immediate restart: a new server process with a new start time.
    Restart,
    // One of its processes dies: the server recovers without a new start.
    OfAProcess,
    // Nothing happens to it: it goes on.
    None,
};

// What comes after the other session's writes, before the program asks.
enum class Then {
    Nothing,
    // A checkpoint (an administrator's, a database dropped elsewhere).
    Checkpoint,
    // The server restarts once more.
    RestartAgain,
};

// Once the proxy has lost what it was told to, the server restarts at once
// (after writing everything it holds to disk, if asked) or goes on, as the
// crash says, while the proxy
// holds the program's connection; the program sees it break only then.
// Another session may write on the server as soon as it is back, before the
// program asks it what became of its save.
class RestartWhenLost
{
public:
    RestartWhenLost(testenv::TcpProxy &proxy, bool flushFirst, Crash crash = Crash::Restart, bool anotherWrites = false,
                    const QString &database = QString(), Then then = Then::Nothing)
        : thread([=, this, &proxy] {
              for (int i = 0; i < 1200 && !proxy.lost(); ++i)
                  QThread::msleep(50);
              if (!proxy.lost())
                  return;
              proxy.freeze();
              // The transaction the program waits to see committed.
              if (!database.isEmpty())
                  openId = psql(QString("SELECT backend_xid FROM pg_stat_activity WHERE datname = '%1' AND "
                                        "backend_xid IS NOT NULL")
                                    .arg(database))
                               .toLongLong();
              if (flushFirst)
                  psql("CHECKPOINT");
              restarted = crash == Crash::Restart ? restartServer("immediate")
                          : crash == Crash::OfAProcess ? crashAProcess()
                                                       : true;
              // Until the lost transaction's id is handed out again, where
              // the restart lost it.
              if (restarted && anotherWrites) {
                  psql("CREATE TABLE IF NOT EXISTS another_workstation (n int)");
                  for (int n = 0; n < 3 || (openId > 0 && n < 200); ++n) {
                      const qint64 written =
                          psql(QString("INSERT INTO another_workstation VALUES (%1); SELECT txid_current()").arg(n))
                              .toLongLong();
                      if (n >= 2 && written >= openId)
                          break;
                  }
              }
              if (restarted && then == Then::Checkpoint)
                  restarted = psql("CHECKPOINT; SELECT 'done'") == "done";
              if (restarted && then == Then::RestartAgain)
                  restarted = restartServer("immediate");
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
    // The id of the transaction left open on the database when the proxy
    // lost the message, 0 when none; read once it is over.
    qint64 openTransaction() const { return openId; }

private:
    std::atomic<bool> restarted{false};
    std::atomic<qint64> openId{0};
    std::thread thread;
};

} // namespace

// Whether the promoted standby wrote its first checkpoint before the
// program asks.
enum class PromotedCheckpoint { ToCome, Written };

// When the standby is promoted: before the address moves to it, while the
// program asks it what became of its save, or once the save has been told.
// Until then a standby that got the save has it received, not replayed.
enum class Promoted { BeforeTheMove, WhileAsked, AfterTheSave };

Q_DECLARE_METATYPE(Crash)
Q_DECLARE_METATYPE(Then)
Q_DECLARE_METATYPE(PromotedCheckpoint)
Q_DECLARE_METATYPE(Promoted)

class TestPatientRestart : public QObject
{
    Q_OBJECT

    testenv::PracticeDatabase practice;

private slots:
    void initTestCase()
    {
        // The change a session has not committed yet stays in the server's
        // memory for long, so that a restart loses it. The other session
        // writes as the superuser.
        testenv::makeCommitsDurable();
        psql("ALTER SYSTEM SET wal_writer_delay = '10s'");
        QCOMPARE(psql("SELECT pg_reload_conf()"), QString("t"));
        QCOMPARE(psql("SHOW synchronous_commit"), QString("on"));
        QCOMPARE(psql("SHOW wal_writer_delay"), QString("10s"));
    }

    void init() { practice.start(); }
    void cleanup() { practice.finish(); }

    // The server restarts once the answer to the commit of a new patient is
    // lost, or the commit itself: a save the server does not hold is told
    // so, and tried again stores the patient once; one it holds is told as
    // in doubt (after a restart its id may be another's).
    void restartAtCommit_data()
    {
        QTest::addColumn<Lost>("lost");
        QTest::addColumn<bool>("flushed");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<Told>("told");
        QTest::newRow("answer to the commit lost") << Lost::Answer << false << true << Told::InDoubt;
        QTest::newRow("commit lost, the insert on disk") << Lost::Request << true << false << Told::NotStored;
        QTest::newRow("commit lost, the insert not on disk yet") << Lost::Request << false << false << Told::NotStored;
    }

    void restartAtCommit()
    {
        QFETCH(Lost, lost);
        QFETCH(bool, flushed);
        QFETCH(bool, stored);
        QFETCH(Told, told);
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
        verifyToldAsItEnded(service, failure, stored, told);
    }

    // After a crash the server hands out again the transaction ids it had
    // not written, and another session writes at once: the program's id then
    // reads as committed while the patient is not there, also when a
    // checkpoint or a second restart came before the program asks. The save
    // is told as stored only where no restart or recovery can have come in
    // between; a save the server does not hold is never told as stored.
    void anotherWritesAfterTheRestart_data()
    {
        QTest::addColumn<Crash>("crash");
        QTest::addColumn<Then>("then");
        QTest::addColumn<Lost>("lost");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<Told>("told");
        QTest::newRow("restart, commit lost") << Crash::Restart << Then::Nothing << Lost::Request << false << Told::NotStored;
        QTest::newRow("restart, answer to the commit lost")
            << Crash::Restart << Then::Nothing << Lost::Answer << true << Told::InDoubt;
        QTest::newRow("process died, commit lost")
            << Crash::OfAProcess << Then::Nothing << Lost::Request << false << Told::NotStored;
        QTest::newRow("process died, answer to the commit lost")
            << Crash::OfAProcess << Then::Nothing << Lost::Answer << true << Told::InDoubt;
        QTest::newRow("process died, checkpoint, commit lost")
            << Crash::OfAProcess << Then::Checkpoint << Lost::Request << false << Told::InDoubt;
        QTest::newRow("process died, checkpoint, answer to the commit lost")
            << Crash::OfAProcess << Then::Checkpoint << Lost::Answer << true << Told::InDoubt;
        QTest::newRow("restarted twice, commit lost")
            << Crash::Restart << Then::RestartAgain << Lost::Request << false << Told::InDoubt;
        // A checkpoint alone is no sign of a restart.
        QTest::newRow("no restart, checkpoint, answer to the commit lost")
            << Crash::None << Then::Checkpoint << Lost::Answer << true << Told::Stored;
    }

    void anotherWritesAfterTheRestart()
    {
        QFETCH(Crash, crash);
        QFETCH(Then, then);
        QFETCH(Lost, lost);
        QFETCH(bool, stored);
        QFETCH(Told, told);
        testenv::TcpProxy proxy(testenv::pg().host, quint16(testenv::pg().port));
        testenv::openSharedConnectionAt(practice.name, "127.0.0.1", proxy.port());
        auto back = qScopeGuard([] { useLocalConnexion(); });
        PatientService service;

        proxy.loseAt("COMMIT", lost, testenv::TcpProxy::Then::Silence);
        QString failure;
        qint64 lostId = 0;
        {
            RestartWhenLost restart(proxy, false, crash, true, practice.name, then);
            failure = errorText([&] { service.save(patient("Neustart")); });
            QVERIFY(restart.done());
            lostId = restart.openTransaction();
        }
        testenv::closeServerConnections();
        if (!stored) {
            // What the program met: its id is another's now, and committed
            // (the test server is new, its ids without an epoch).
            QVERIFY(lostId > 0);
            QCOMPARE(testenv::serverColumn(QString("SELECT txid_status(%1)").arg(lostId), "postgres"),
                     QVariantList{"committed"});
            QVERIFY2(!failure.isEmpty(), "the save was told as stored, and the patient is not there");
        }
        verifyToldAsItEnded(service, failure, stored, told);
    }

    // The server fails while the answer to the commit of a new patient is
    // on the way, and its streaming standby is promoted behind the same
    // address (the proxy moved to it, as a virtual address is). The standby
    // starts anew on a new timeline; until its first checkpoint there, its
    // latest is one it made while replaying, from before the save. A save
    // the standby holds is told as in doubt, never as not stored; one that
    // never reached it is told as not stored, or as in doubt where the new
    // server has given its id to another session meanwhile.
    // The address may move before the promotion has ended: a standby still
    // in recovery knows nothing of the save it has not replayed yet. The
    // program waits for the promotion and then tells the save as above, or
    // as in doubt when the standby is still in recovery at the end of its
    // wait; never as not stored.
    void failoverToStandby_data()
    {
        QTest::addColumn<bool>("replicated");
        QTest::addColumn<PromotedCheckpoint>("checkpoint");
        QTest::addColumn<bool>("anotherWrites");
        QTest::addColumn<Promoted>("promoted");
        QTest::addColumn<Told>("told");
        QTest::newRow("save on the standby")
            << true << PromotedCheckpoint::ToCome << false << Promoted::BeforeTheMove << Told::InDoubt;
        QTest::newRow("save on the standby, checkpoint after the promotion")
            << true << PromotedCheckpoint::Written << false << Promoted::BeforeTheMove << Told::InDoubt;
        QTest::newRow("save not on the standby")
            << false << PromotedCheckpoint::ToCome << false << Promoted::BeforeTheMove << Told::NotStored;
        QTest::newRow("save not on the standby, its id given to another")
            << false << PromotedCheckpoint::ToCome << true << Promoted::BeforeTheMove << Told::InDoubt;
        QTest::newRow("save received by the standby, promoted while the program asks")
            << true << PromotedCheckpoint::ToCome << false << Promoted::WhileAsked << Told::InDoubt;
        QTest::newRow("save received by the standby, promoted after the save was told")
            << true << PromotedCheckpoint::ToCome << false << Promoted::AfterTheSave << Told::InDoubt;
        QTest::newRow("save not on the standby, promoted while the program asks")
            << false << PromotedCheckpoint::ToCome << false << Promoted::WhileAsked << Told::NotStored;
    }

    void failoverToStandby()
    {
        QFETCH(bool, replicated);
        QFETCH(PromotedCheckpoint, checkpoint);
        QFETCH(bool, anotherWrites);
        QFETCH(Promoted, promoted);
        QFETCH(Told, told);
        Standby standby;
        QVERIFY(standby.isMade());
        // The standby stopped before the save gets none of it.
        if (!replicated)
            QVERIFY(standby.stop());
        else if (promoted != Promoted::BeforeTheMove)
            QVERIFY(standby.pauseReplay());
        testenv::TcpProxy proxy(testenv::pg().host, quint16(testenv::pg().port));
        testenv::openSharedConnectionAt(practice.name, "127.0.0.1", proxy.port());
        auto back = qScopeGuard([] { useLocalConnexion(); });
        PatientService service;

        proxy.loseAt("COMMIT", Lost::Answer, testenv::TcpProxy::Then::Silence);
        std::atomic<bool> failedOver{false};
        std::atomic<bool> saveTold{false};
        std::atomic<qint64> lostId{0};
        std::thread failover([&] {
            for (int i = 0; i < 1200 && !proxy.lost(); ++i)
                QThread::msleep(50);
            if (!proxy.lost())
                return;
            proxy.freeze();
            lostId = psql("SELECT xmin FROM patients WHERE familienname = 'Neustart'", practice.name).toLongLong();
            bool done =
                lostId > 0 && (!replicated || standby.catchUp()) && stopServer() && (replicated || standby.start())
                && (checkpoint == PromotedCheckpoint::Written || standby.holdCheckpoints())
                && (promoted != Promoted::BeforeTheMove || standby.promote());
            if (done && checkpoint == PromotedCheckpoint::Written)
                done = psql("CHECKPOINT; SELECT 'done'", "postgres", standby.port()) == "done";
            // Until the new server hands out the lost id.
            for (int n = 0; done && anotherWrites && n < 200; ++n) {
                if (psql("SELECT txid_current()", "postgres", standby.port()).toLongLong() >= lostId)
                    break;
            }
            proxy.moveTo("127.0.0.1", quint16(standby.port()));
            proxy.cut();
            proxy.thaw();
            // Once the program's question has reached the standby (where
            // it does not wait, it may be gone before it is seen).
            const QString asked =
                "SELECT EXISTS (SELECT FROM pg_stat_activity WHERE application_name = 'tarv_commit_check')";
            for (int i = 0; done && promoted == Promoted::WhileAsked && i < 100; ++i) {
                if (psql(asked, "postgres", standby.port()) == "t")
                    break;
                QThread::msleep(100);
            }
            while (done && promoted == Promoted::AfterTheSave && !saveTold)
                QThread::msleep(50);
            if (done && promoted != Promoted::BeforeTheMove)
                done = standby.promote();
            failedOver = done;
        });
        const QString failure = errorText([&] { service.save(patient("Neustart")); });
        saveTold = true;
        failover.join();
        QVERIFY(failedOver);
        testenv::closeServerConnections();
        // What the program met on the new server: the latest checkpoint is
        // still the standby's own from before the save (its id from there
        // on), or one on the new timeline.
        const QStringList met = psql("SELECT c.timeline_id, split_part(c.next_xid, ':', 2), "
                                     "substr(pg_walfile_name(pg_current_wal_lsn()), 1, 8) "
                                     "FROM pg_control_checkpoint() c",
                                     "postgres", standby.port())
                                    .split('|');
        QCOMPARE(met.size(), 3);
        QCOMPARE(met[2], QString("00000002"));
        QCOMPARE(met[0], checkpoint == PromotedCheckpoint::ToCome ? QString("1") : QString("2"));
        if (checkpoint == PromotedCheckpoint::ToCome)
            QVERIFY2(met[1].toLongLong() <= lostId, qPrintable(met.join(' ')));
        if (anotherWrites)
            QCOMPARE(psql(QString("SELECT txid_status(%1)").arg(lostId), "postgres", standby.port()),
                     QString("committed"));
        standby.goOn();
        verifyToldAsItEnded(service, failure, replicated, told, [&](const QString &sql) {
            const QString value = psql(sql, practice.name, standby.port());
            return value.isNull() ? QVariantList() : QVariantList{value.toLongLong()};
        });
    }

    // With wal_level minimal a server before 17 writes every checkpoint
    // alike, as it does when it starts. A checkpoint just before the save,
    // without a restart, is no sign of one: the save whose answer was lost
    // is told as stored. After a restart the save the server holds reads as
    // unknown, as on every server.
    void checkpointCannotBeTold_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::newRow("restart after the commit") << true;
        QTest::newRow("checkpoint just before the save") << false;
    }

    void checkpointCannotBeTold()
    {
        QFETCH(bool, restart);
        psql("ALTER SYSTEM SET wal_level = minimal");
        psql("ALTER SYSTEM SET max_wal_senders = 0");
        auto reset = qScopeGuard([] {
            testenv::closeServerConnections();
            psql("ALTER SYSTEM RESET wal_level");
            psql("ALTER SYSTEM RESET max_wal_senders");
            restartServer("fast");
        });
        testenv::closeServerConnections();
        QVERIFY(restartServer("fast"));
        QCOMPARE(psql("SHOW wal_level"), QString("minimal"));
        const bool told = !restart;

        testenv::TcpProxy proxy(testenv::pg().host, quint16(testenv::pg().port));
        testenv::openSharedConnectionAt(practice.name, "127.0.0.1", proxy.port());
        auto back = qScopeGuard([] { useLocalConnexion(); });
        PatientService service;
        QString failure;
        if (restart) {
            proxy.loseAt("COMMIT", Lost::Answer, testenv::TcpProxy::Then::Silence);
            RestartWhenLost restarted(proxy, false, Crash::Restart, true);
            failure = errorText([&] { service.save(patient("Neustart")); });
            QVERIFY(restarted.done());
        } else {
            proxy.loseAt("COMMIT", Lost::Answer, testenv::TcpProxy::Then::Cut);
            QCOMPARE(psql("CHECKPOINT; SELECT 'done'"), QString("done"));
            failure = errorText([&] { service.save(patient("Neustart")); });
            QVERIFY(proxy.lost());
        }
        testenv::closeServerConnections();
        QCOMPARE(testenv::practiceColumn("SELECT count(*) FROM patients WHERE familienname = 'Neustart'"),
                 QVariantList{1});
        if (told) {
            QCOMPARE(failure, QString());
            return;
        }
        QVERIFY2(failure.startsWith("Error when saving patient: "), qPrintable(failure));
        QVERIFY2(failure.contains("Tarv konnte nicht feststellen, ob die Änderung gespeichert wurde"),
                 qPrintable(failure));
    }
};

TARV_TEST_MAIN(TestPatientRestart)
#include "tst_patientrestart.moc"

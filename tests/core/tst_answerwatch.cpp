// The watch on a statement's answer: a statement without a limit of its own
// is cut only when its answer is lost, one under a limit when the limit runs
// out; and a statement on the shared connection never opens it anew behind
// a transaction.
#include "answerlimit.h"
#include "databaseconnection.h"
#include "shortconnection.h"
#include "sqlhelpers.h"
#include "tcpproxy.h"
#include "testenv.h"
#include "transaction.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>
#include <future>
#include <utility>

#include <libpq-fe.h>

using testenv::errorText;

namespace {

const QString prefix = QStringLiteral("Probe: ");

// What a statement on a connection of its own, made on a thread of its own,
// came to.
struct Outcome
{
    // What the user reads of the failure of a statement; empty when all ran.
    QString error;
    // What `then` found afterwards on the same connection.
    QString found;
};

// Runs the statements on a new connection to the server, as that login
// (default: the program's), on a thread of its own, then `then` on the same
// connection.
std::future<Outcome> onThreadOfItsOwn(const DatabaseServer &server, const QStringList &statements,
                                      const QString &user = QString(), const QString &password = QString(),
                                      std::function<QString(const QSqlDatabase &)> then = {})
{
    return std::async(std::launch::async, [=] {
        Outcome outcome;
        outcome.error = errorText([&] {
            ScopedServerConnection own(server, "postgres", user, password);
            for (const QString &statement : statements)
                execDirect(statement, prefix, own.database());
            if (then)
                outcome.found = then(own.database());
        });
        return outcome;
    });
}

DatabaseServer fixtureServer()
{
    return {testenv::pg().host, testenv::pg().port};
}

DatabaseServer through(const testenv::TcpProxy &proxy)
{
    return {"127.0.0.1", int(proxy.port())};
}

// The seconds the text of an unanswered statement names; -1 for another
// text.
int unansweredSeconds(const QString &error)
{
    static const QRegularExpression seconds("innerhalb von (\\d+) Sekunden");
    const QRegularExpressionMatch match = seconds.match(error);
    if (!match.hasMatch() || error != prefix + unansweredText(match.captured(1).toInt()))
        return -1;
    return match.captured(1).toInt();
}

} // namespace

class TestAnswerWatch : public QObject
{
    Q_OBJECT

private slots:
    // Statements that the server works on for longer than the first look,
    // all at once, each on a connection of its own: while the looks tell
    // nothing (the server does not track activity, lets no look in for a
    // while, or refuses looks), none is cut; one whose answer is lost (its
    // session idle on the server) is cut and told so.
    void onlyALostAnswerIsCut()
    {
        // Longer than the first look plus the wait for it to get in.
        const QString longWork = "SELECT pg_sleep(22)";

        auto stateOfOwnSession = [](const QSqlDatabase &db) {
            return readColumn(execDirect("SELECT state FROM pg_stat_activity WHERE pid = pg_backend_pid()", prefix, db))
                .join(',');
        };
        std::future<Outcome> untracked =
            onThreadOfItsOwn(fixtureServer(), {"SET track_activities = off", longWork}, {}, {}, stateOfOwnSession);

        // Looks that come after the statement's connection wait to be let
        // in for longer than the statement runs.
        testenv::TcpProxy slow(testenv::pg().host, quint16(testenv::pg().port));
        std::future<Outcome> heldLooks = onThreadOfItsOwn(through(slow), {"SELECT 1", longWork}, {}, {}, [&](auto) {
            return QString::number(slow.heldConnections());
        });

        testenv::TcpProxy refusing(testenv::pg().host, quint16(testenv::pg().port));
        std::future<Outcome> refusedLooks = onThreadOfItsOwn(through(refusing), {"SELECT 1", longWork});

        // A login that may have one session only: the server answers every
        // look with "too many connections" (53300).
        const QString role = "tarv_test_one_session";
        const QString password = "Einmal1Sitzung";
        testenv::execAdmin(QString("DROP ROLE IF EXISTS %1").arg(role));
        testenv::execAdmin(QString("CREATE ROLE %1 LOGIN PASSWORD '%2' CONNECTION LIMIT 1").arg(role, password));
        auto dropRole = qScopeGuard([&] { testenv::execAdmin(QString("DROP ROLE IF EXISTS %1").arg(role)); });
        std::future<Outcome> fullForLooks =
            onThreadOfItsOwn(fixtureServer(), {longWork}, role, password, [&](const QSqlDatabase &db) {
                ShortConnection another(ServerAddress::of(db), "tarv_test");
                return another.open() ? QString("let in") : another.error();
            });

        // The answer to the statement is dropped on the way; the connection
        // stays open and silent.
        testenv::TcpProxy losing(testenv::pg().host, quint16(testenv::pg().port));
        losing.loseAt("pg_sleep(1)", testenv::TcpProxy::Lost::Answer, testenv::TcpProxy::Then::Silence);
        std::future<Outcome> lostAnswer = onThreadOfItsOwn(through(losing), {"SELECT pg_sleep(1)"});

        // The connections of the statements are made before the looks come.
        QTRY_VERIFY_WITH_TIMEOUT(slow.connectionsTaken() == 1 && refusing.connectionsTaken() == 1, 20000);
        slow.holdNew(true);
        refusing.refuseNew(true);

        const Outcome untrackedOutcome = untracked.get();
        const Outcome heldOutcome = heldLooks.get();
        slow.holdNew(false);
        const Outcome refusedOutcome = refusedLooks.get();
        const Outcome fullOutcome = fullForLooks.get();
        QStringList cut;
        for (const auto &[name, outcome] : {std::pair("activity not tracked", untrackedOutcome),
                                            std::pair("looks held", heldOutcome),
                                            std::pair("looks refused", refusedOutcome),
                                            std::pair("server full for the looks", fullOutcome)})
            if (!outcome.error.isEmpty())
                cut << QString(name) + ": " + outcome.error;
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join('\n')));

        // The looks met what each case stands for.
        QCOMPARE(untrackedOutcome.found, QString("disabled"));
        // A look still waited to be let in when the statement ended.
        QCOMPARE(heldOutcome.found, QString("1"));
        QVERIFY(refusing.connectionsTaken() > 1);
        QVERIFY2(fullOutcome.found.contains("too many connections for role"), qPrintable(fullOutcome.found));

        const QString lost = lostAnswer.get().error;
        QVERIFY(losing.lost());
        QVERIFY2(unansweredSeconds(lost) >= answerProbeSeconds, qPrintable(lost));
        // At the first look: the proxy took the request at once, which is
        // no sign of an answer coming.
        QVERIFY2(unansweredSeconds(lost) < 2 * answerProbeSeconds, qPrintable(lost));
    }

    // A large answer on a slow link: the server has handed it on whole and
    // shows its session idle long before the workstation has it. While more
    // of it keeps coming the statement is not cut, also when the server lets
    // no look in for longer than a lost answer may take; once nothing more
    // comes, it is, at the look after the one that still saw it coming.
    void slowAnswerIsCutOnlyOnceItStops()
    {
        auto rowsRead = [](int rows) {
            return [rows](const QSqlDatabase &db) {
                const QString large = QString("SELECT repeat('x', 1000) FROM generate_series(1, %1)").arg(rows);
                return QString::number(readColumn(execDirect(large, prefix, db)).size());
            };
        };
        // About 2 MB at 100 KB a second: on its way past the first look.
        testenv::TcpProxy slowed(testenv::pg().host, quint16(testenv::pg().port));
        slowed.slowAnswers(100000);
        std::future<Outcome> coming = onThreadOfItsOwn(through(slowed), {}, {}, {}, rowsRead(2000));
        testenv::TcpProxy stopping(testenv::pg().host, quint16(testenv::pg().port));
        stopping.slowAnswers(100000);
        std::future<Outcome> stopped = onThreadOfItsOwn(through(stopping), {}, {}, {}, rowsRead(2000));
        // About 3.5 MB at 50 KB a second, every look held: on its way past
        // the time looks may be kept out.
        testenv::TcpProxy held(testenv::pg().host, quint16(testenv::pg().port));
        held.slowAnswers(50000);
        std::future<Outcome> comingUnlooked = onThreadOfItsOwn(through(held), {}, {}, {}, rowsRead(3500));
        QTRY_VERIFY_WITH_TIMEOUT(held.connectionsTaken() == 1, 20000);
        held.holdNew(true);
        // About 2 MB at 100 KB a second over a socket forwarded from the
        // server's machine, where what passes cannot be read: the looks that
        // show the session idle tell nothing then.
        const QTemporaryDir folder;
        testenv::TcpProxy forwarded(testenv::pg().host, quint16(testenv::pg().port), folder.path());
        forwarded.slowAnswers(100000);
        std::future<Outcome> comingOverASocket =
            onThreadOfItsOwn({folder.path(), int(forwarded.port())}, {}, {}, {}, rowsRead(2000));

        // Part of the answer has come when the rest stops on the way.
        QTRY_VERIFY_WITH_TIMEOUT(stopping.passedToClients() > 200000, 30000);
        stopping.stallOpenAnswers();

        const Outcome whole = coming.get();
        QCOMPARE(whole.error, QString());
        QCOMPARE(whole.found, QString("2000"));
        const QString cut = stopped.get().error;
        QVERIFY2(unansweredSeconds(cut) >= 2 * answerProbeSeconds, qPrintable(cut));
        const Outcome wholeUnlooked = comingUnlooked.get();
        QVERIFY(held.heldConnections() > 0);
        held.holdNew(false);
        QCOMPARE(wholeUnlooked.error, QString());
        QCOMPARE(wholeUnlooked.found, QString("3500"));
        const Outcome wholeOverASocket = comingOverASocket.get();
        QCOMPARE(wholeOverASocket.error, QString());
        QCOMPARE(wholeOverASocket.found, QString("2000"));
        // The looks went that way too.
        QVERIFY(forwarded.connectionsTaken() > 1);
    }

    // While the server lets no look in, a statement is cut once nothing has
    // passed on its connection for as long either, counted from what passed
    // last. A link that freezes behind a peer on the same machine, which
    // took the request at once, ends it then, over TCP as over a forwarded
    // socket, where what passes cannot be read; an answer that comes in
    // bursts, its pauses shorter than that but spanning refused looks, is
    // not cut.
    void looksKeptOutCountFromWhatPassedLast()
    {
        // The statements run when their links freeze; their answers stay in
        // the frozen proxies.
        const QString frozenWork = "SELECT pg_sleep(10)";
        testenv::TcpProxy frozen(testenv::pg().host, quint16(testenv::pg().port));
        std::future<Outcome> overTcp = onThreadOfItsOwn(through(frozen), {frozenWork});
        const QTemporaryDir folder;
        testenv::TcpProxy frozenSocket(testenv::pg().host, quint16(testenv::pg().port), folder.path());
        std::future<Outcome> overASocket = onThreadOfItsOwn({folder.path(), int(frozenSocket.port())}, {frozenWork});

        // Rows of 100 KB, the first after 20 seconds, the second 45 seconds
        // later: nothing passes between the refused looks at 45 seconds and
        // the minute.
        const QString burstWork =
            "SELECT pg_sleep(pause)::text || repeat('x', 100000) FROM unnest(ARRAY[20, 45]) AS pause";
        testenv::TcpProxy refusing(testenv::pg().host, quint16(testenv::pg().port));
        std::future<Outcome> bursts =
            onThreadOfItsOwn(through(refusing), {}, {}, {}, [burstWork](const QSqlDatabase &db) {
                return QString::number(readColumn(execDirect(burstWork, prefix, db)).size());
            });
        QTRY_VERIFY_WITH_TIMEOUT(refusing.connectionsTaken() == 1, 20000);
        refusing.refuseNew(true);

        const QString running =
            QString("SELECT count(*) FROM pg_stat_activity WHERE query = '%1' AND state = 'active'").arg(frozenWork);
        QTRY_COMPARE_WITH_TIMEOUT(testenv::serverColumn(running, "postgres"), QVariantList{2}, 20000);
        frozen.freeze();
        frozenSocket.freeze();

        const Outcome whole = bursts.get();
        QCOMPARE(whole.error, QString());
        QCOMPARE(whole.found, QString("2"));
        // The looks at 15, 30 and 45 seconds were refused.
        QVERIFY(refusing.connectionsTaken() >= 4);
        for (std::future<Outcome> *cut : {&overTcp, &overASocket}) {
            const QString error = cut->get().error;
            QVERIFY2(unansweredSeconds(error) >= looksShutOutSeconds, qPrintable(error));
            QVERIFY2(unansweredSeconds(error) <= looksShutOutSeconds + 5, qPrintable(error));
        }
        frozen.thaw();
        frozenSocket.thaw();
    }

    // A statement under a limit is cut when its limit runs out, while the
    // look at another statement waits for the server to let it in.
    void limitRunsOutWhileALookWaits()
    {
        testenv::TcpProxy slow(testenv::pg().host, quint16(testenv::pg().port));
        std::future<Outcome> looked = onThreadOfItsOwn(through(slow), {"SELECT 1", "SELECT pg_sleep(18)"});
        QTRY_VERIFY_WITH_TIMEOUT(slow.connectionsTaken() == 1, 20000);
        slow.holdNew(true);
        QTRY_VERIFY_WITH_TIMEOUT(slow.heldConnections() == 1, 30000);

        const QString limited = std::async(std::launch::async, [] {
                                    return errorText([] {
                                        ScopedServerConnection own(fixtureServer(), "postgres");
                                        const AnswerLimit limit(1);
                                        execDirect("SELECT pg_sleep(10)", prefix, own.database());
                                    });
                                }).get();
        QCOMPARE(limited, prefix + unansweredText(1));
        QCOMPARE(slow.heldConnections(), 1);

        slow.holdNew(false);
        QCOMPARE(looked.get().error, QString());
    }

    // After the shared connection was closed or its session ended inside a
    // transaction, a statement of the transaction fails: it does not run on
    // a new session outside the transaction, where it would stay stored.
    void sharedConnectionIsNotOpenedBehindATransaction_data()
    {
        QTest::addColumn<bool>("closed");
        QTest::newRow("closed") << true;
        QTest::newRow("session ended by the server") << false;
    }

    void sharedConnectionIsNotOpenedBehindATransaction()
    {
        QFETCH(bool, closed);
        const QString name = testenv::createDatabase();
        testenv::execAdmin("CREATE TABLE notes (note text)", name);
        testenv::openSharedConnectionAt(name, testenv::pg().host, testenv::pg().port);
        auto back = qScopeGuard([] {
            QSqlDatabase::database(QSqlDatabase::defaultConnection, false).close();
            useLocalConnexion();
        });
        QSqlDatabase shared = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
        QString error;
        {
            Transaction unit(shared);
            execDirect("INSERT INTO notes VALUES ('in the transaction')", prefix);
            if (closed) {
                shared.close();
            } else {
                testenv::execAdmin(
                    QString("SELECT pg_terminate_backend(%1)").arg(PQbackendPID(clientConnection(shared))));
                // The loss shows at the next statement.
                QVERIFY(!errorText([] { execDirect("SELECT 1", prefix); }).isEmpty());
            }
            error = errorText([] { execDirect("INSERT INTO notes VALUES ('after the loss')", prefix); });
        }
        QVERIFY2(error.startsWith(prefix), qPrintable(error));
        QCOMPARE(testenv::serverColumn("SELECT count(*) FROM notes", name), QVariantList{0});
        QVERIFY(!shared.isOpen());
    }

    // The short connection of its own: it reads a column, a null as
    // invalid, tells a refused statement with its SQLSTATE, and gives up on
    // an answer that does not come in time.
    void shortConnectionAsks()
    {
        testenv::TcpProxy proxy(testenv::pg().host, quint16(testenv::pg().port));
        const QString name = testenv::createDatabase();
        testenv::openSharedConnectionAt(name, "127.0.0.1", proxy.port());
        auto back = qScopeGuard([] {
            QSqlDatabase::database(QSqlDatabase::defaultConnection, false).close();
            useLocalConnexion();
        });
        ShortConnection look(ServerAddress::of(QSqlDatabase::database(QSqlDatabase::defaultConnection, false)),
                             "tarv_test_look");
        QVERIFY2(look.open(), qPrintable(look.error()));
        const std::optional<QVariantList> rows =
            look.ask("SELECT current_database() UNION ALL SELECT NULL UNION ALL SELECT $1", {"drei"}, 10);
        QVERIFY2(rows, qPrintable(look.error()));
        QCOMPARE(*rows, (QVariantList{name, QVariant(), "drei"}));
        QVERIFY(!look.ask("SELECT pg_xact_status('99999999999'::xid8)", {}, 10));
        QCOMPARE(look.sqlState(), QString("22023"));
        QVERIFY2(look.error().contains("future"), qPrintable(look.error()));

        QVERIFY(look.open());
        proxy.freeze();
        QVERIFY(!look.ask("SELECT 1", {}, 2));
        QCOMPARE(look.error(), QString("no answer within 2 seconds"));
        proxy.thaw();
    }
};

TARV_TEST_MAIN(TestAnswerWatch)
#include "tst_answerwatch.moc"

/*
 * Runs real libpq clients through a TcpProxy set before the test server and checks each fault from
 * both ends. The client's end is judged by what its socket shows, the server's end by the
 * committed rows, which are counted without going through the proxy. Each test makes its own proxy
 * and then its connections, so the connections are closed before the proxy goes. The tests share
 * one database and its table, emptied before each of them. A fault has to be set before the
 * statement it should hit is sent.
 */
#include "tcpproxy.h"
#include "testenv.h"

#include <libpq-fe.h>

#include <poll.h>

#include <memory>

// The proxy the network tests rely on: each fault it makes must be the one
// it names, seen by a real client against the real server.
class TestTcpProxy : public QObject
{
    Q_OBJECT

    using Connection = std::unique_ptr<PGconn, decltype(&PQfinish)>;

    QString database;

    // The result must be checked with PQstatus: a failed attempt also yields a connection object,
    // which still has to go through PQfinish. The proxy has to work outside this thread, since
    // PQconnectdb blocks here until the login has passed through it.
    Connection connect(const testenv::TcpProxy &proxy)
    {
        const testenv::PgInfo &server = testenv::pg();
        // The second arg() call fills %2 to %4 in one pass, so a percent sign in one of these
        // values is not taken for a placeholder.
        const QString options = QString("host=127.0.0.1 port=%1 dbname=%2 user=%3 password=%4 connect_timeout=5")
                                    .arg(proxy.port())
                                    .arg(database, server.superuser, server.password);
        return Connection(PQconnectdb(options.toUtf8().constData()), &PQfinish);
    }

    static bool ok(PGconn *connection, const char *sql)
    {
        // PQexec may return null, for which PQresultStatus reports a fatal error, so a dead
        // connection gives false.
        std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(connection, sql), &PQclear);
        const ExecStatusType status = PQresultStatus(result.get());
        return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    }

    // Whether an answer arrives on the connection within the wait.
    static bool answerArrives(PGconn *connection, int waitMs)
    {
        // poll also reports a hang-up or an error without being asked, so the end of the
        // connection counts as an arrival too. Nothing is read here; the bytes stay for libpq.
        pollfd watched{PQsocket(connection), POLLIN, 0};
        return poll(&watched, 1, waitMs) > 0;
    }

    // Counts only committed rows: an INSERT in a transaction still open on a proxied connection
    // does not show.
    int storedRows() { return testenv::serverColumn("SELECT count(*) FROM proxied", database).value(0).toInt(); }

private slots:
    void initTestCase()
    {
        database = testenv::createDatabase("proxy");
        testenv::execAdmin("CREATE TABLE proxied (n int)", database);
    }

    // TRUNCATE needs an exclusive lock, so it waits for any transaction still open on the table
    // from an earlier test.
    void init() { testenv::execAdmin("TRUNCATE proxied", database); }

    void forwardsAndCounts()
    {
        testenv::TcpProxy proxy(testenv::pg().host, quint16(testenv::pg().port));
        Connection first = connect(proxy);
        Connection second = connect(proxy);
        QCOMPARE(PQstatus(first.get()), CONNECTION_OK);
        QVERIFY(ok(second.get(), "INSERT INTO proxied VALUES (1)"));
        QCOMPARE(proxy.connectionsTaken(), 2);
        QCOMPARE(proxy.openConnections(), 2);
        // The proxy learns of the client's close a little later, hence the retrying comparison.
        first.reset();
        QTRY_COMPARE(proxy.openConnections(), 1);
        QCOMPARE(storedRows(), 1);
    }

    void loseAtCommit_data()
    {
        QTest::addColumn<testenv::TcpProxy::Lost>("lost");
        QTest::addColumn<testenv::TcpProxy::Then>("then");
        QTest::addColumn<int>("stored");
        using P = testenv::TcpProxy;
        // The last column is the row count expected afterwards: with the answer lost the COMMIT
        // has reached the server, so 1; with the request lost it has not, so 0.
        QTest::newRow("Antwort verloren, Verbindung getrennt") << P::Lost::Answer << P::Then::Cut << 1;
        QTest::newRow("Antwort verloren, Netz still") << P::Lost::Answer << P::Then::Silence << 1;
        QTest::newRow("Anfrage verloren, Verbindung getrennt") << P::Lost::Request << P::Then::Cut << 0;
        QTest::newRow("Anfrage verloren, Netz still") << P::Lost::Request << P::Then::Silence << 0;
    }

    void loseAtCommit()
    {
        QFETCH(testenv::TcpProxy::Lost, lost);
        QFETCH(testenv::TcpProxy::Then, then);
        QFETCH(int, stored);
        testenv::TcpProxy proxy(testenv::pg().host, quint16(testenv::pg().port));
        Connection connection = connect(proxy);
        QVERIFY(ok(connection.get(), "BEGIN"));
        QVERIFY(ok(connection.get(), "INSERT INTO proxied VALUES (1)"));
        proxy.loseAt("COMMIT", lost, then);
        // PQsendQuery returns without waiting for the answer; PQexec would block for good in the
        // silent cases.
        QVERIFY(PQsendQuery(connection.get(), "COMMIT"));
        if (then == testenv::TcpProxy::Then::Cut) {
            QTRY_COMPARE(proxy.openConnections(), 0);
            // The client learns of the end, never of the commit.
            QVERIFY(answerArrives(connection.get(), 5000));
            // Takes in the end of the connection so that PQgetResult can report it. A null result
            // would pass as well, as its status is a fatal error and PQclear accepts null.
            PQconsumeInput(connection.get());
            PGresult *result = PQgetResult(connection.get());
            QVERIFY(PQresultStatus(result) != PGRES_COMMAND_OK);
            PQclear(result);
        } else {
            QVERIFY(!answerArrives(connection.get(), 500));
            QCOMPARE(proxy.openConnections(), 1);
        }
        // A lost answer still commits; a lost request leaves the transaction
        // open (or rolled back once its session ends).
        QTRY_COMPARE(storedRows(), stored);
        // Only once: a new connection passes everything.
        Connection next = connect(proxy);
        QVERIFY(ok(next.get(), "BEGIN"));
        QVERIFY(ok(next.get(), "INSERT INTO proxied VALUES (2)"));
        QVERIFY(ok(next.get(), "COMMIT"));
    }

    // A connection left silent stays so when its server ends the session:
    // the client learns nothing, as behind a tunnel whose far leg died
    // without a word.
    void silenceOutlastsTheServer()
    {
        using P = testenv::TcpProxy;
        testenv::TcpProxy proxy(testenv::pg().host, quint16(testenv::pg().port));
        Connection connection = connect(proxy);
        QVERIFY(ok(connection.get(), "BEGIN"));
        proxy.loseAt("COMMIT", P::Lost::Answer, P::Then::Silence);
        QVERIFY(PQsendQuery(connection.get(), "COMMIT"));
        // The session may be ended only once the answer is lost, or the COMMIT might never have
        // been handled.
        QTRY_VERIFY(proxy.lost());
        // libpq keeps the backend's number from the login, so asking for it sends nothing over the
        // silent connection.
        const QString session = QString("FROM pg_stat_activity WHERE pid = %1").arg(PQbackendPID(connection.get()));
        testenv::execAdmin("SELECT pg_terminate_backend(pid) " + session);
        // pg_terminate_backend only signals the process, so its row can remain for a moment.
        QTRY_COMPARE(testenv::serverColumn("SELECT count(*) " + session, "postgres"), QVariantList{0});
        QVERIFY(!answerArrives(connection.get(), 2000));
        QCOMPARE(proxy.openConnections(), 1);
    }

    // A COMMIT forwarded before loseAt() names no message: the next
    // statement passes, the next COMMIT is the one lost.
    void loseAtSkipsWhatWasForwarded()
    {
        using P = testenv::TcpProxy;
        testenv::TcpProxy proxy(testenv::pg().host, quint16(testenv::pg().port));
        Connection connection = connect(proxy);
        QVERIFY(ok(connection.get(), "BEGIN"));
        QVERIFY(ok(connection.get(), "COMMIT"));
        proxy.loseAt("COMMIT", P::Lost::Request, P::Then::Silence);
        QVERIFY(PQsendQuery(connection.get(), "INSERT INTO proxied VALUES (1)"));
        QVERIFY2(answerArrives(connection.get(), 10000), "the statement after the forwarded COMMIT was held");
        std::unique_ptr<PGresult, decltype(&PQclear)> result(PQgetResult(connection.get()), &PQclear);
        QCOMPARE(PQresultStatus(result.get()), PGRES_COMMAND_OK);
        // Null marks the end of the statement; until it has been fetched, PQsendQuery would refuse
        // the next one.
        QVERIFY(PQgetResult(connection.get()) == nullptr);
        QVERIFY(!proxy.lost());
        QCOMPARE(storedRows(), 1);

        QVERIFY(ok(connection.get(), "BEGIN"));
        QVERIFY(ok(connection.get(), "INSERT INTO proxied VALUES (2)"));
        QVERIFY(PQsendQuery(connection.get(), "COMMIT"));
        QTRY_VERIFY(proxy.lost());
        QVERIFY(!answerArrives(connection.get(), 500));
        // Row 2 stays uncommitted because its COMMIT was held, so only row 1 counts.
        QCOMPARE(storedRows(), 1);
    }

    void freezeHoldsAndThawDelivers()
    {
        testenv::TcpProxy proxy(testenv::pg().host, quint16(testenv::pg().port));
        Connection connection = connect(proxy);
        // Frozen only after the login, which needs traffic both ways.
        proxy.freeze();
        QVERIFY(PQsendQuery(connection.get(), "INSERT INTO proxied VALUES (1)"));
        QVERIFY(!answerArrives(connection.get(), 500));
        // Zero rows show that the request itself is held, not merely its answer.
        QCOMPARE(storedRows(), 0);
        QCOMPARE(proxy.openConnections(), 1);
        proxy.thaw();
        QVERIFY(answerArrives(connection.get(), 10000));
        std::unique_ptr<PGresult, decltype(&PQclear)> result(PQgetResult(connection.get()), &PQclear);
        QCOMPARE(PQresultStatus(result.get()), PGRES_COMMAND_OK);
        QCOMPARE(storedRows(), 1);
    }

    void cutAndRefuse()
    {
        testenv::TcpProxy proxy(testenv::pg().host, quint16(testenv::pg().port));
        Connection connection = connect(proxy);
        QCOMPARE(PQstatus(connection.get()), CONNECTION_OK);
        proxy.cut();
        // Compared without retrying: cut() must have closed everything by the time it returns.
        QCOMPARE(proxy.openConnections(), 0);
        // libpq notices the loss only when it uses the socket, so this statement has to come
        // before the status check.
        QVERIFY(!ok(connection.get(), "SELECT 1"));
        QCOMPARE(PQstatus(connection.get()), CONNECTION_BAD);

        proxy.refuseNew(true);
        QCOMPARE(PQstatus(connect(proxy).get()), CONNECTION_BAD);
        proxy.refuseNew(false);
        QCOMPARE(PQstatus(connect(proxy).get()), CONNECTION_OK);
    }
};

// The data table of loseAtCommit has columns of these two types, which QTest handles through their
// meta types.
Q_DECLARE_METATYPE(testenv::TcpProxy::Lost)
Q_DECLARE_METATYPE(testenv::TcpProxy::Then)

int main(int argc, char **argv)
{
    return testenv::run<TestTcpProxy>(argc, argv);
}

#include "tst_tcpproxy.moc"

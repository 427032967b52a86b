// A statement on the shared connection never opens it anew behind a
// transaction.
#include "databaseconnection.h"
#include "sqlhelpers.h"
#include "testenv.h"
#include "transaction.h"

#include <libpq-fe.h>

using testenv::errorText;

namespace {

const QString prefix = QStringLiteral("Probe: ");

} // namespace

class TestAnswerWatch : public QObject
{
    Q_OBJECT

private slots:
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
};

TARV_TEST_MAIN(TestAnswerWatch)
#include "tst_answerwatch.moc"

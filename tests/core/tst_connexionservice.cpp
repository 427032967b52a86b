/*
 * Checks how ConnexionService stores server records, by comparing what the service returns with
 * the raw rows in the settings file. Reading around the service matters most for passwords, which
 * must be sealed in the table but plain in the records handed out. Each test starts from an empty
 * table. Rows written in an older form, or unreadable with the current key, are produced here by
 * plain SQL or by a changed scramble key.
 */
#include "basemodel.h"
#include "connexionservice.h"
#include "installation.h"
#include "scramble.h"
#include "testenv.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <memory>

// The static helpers give the tests their two views: server builds a record to save, rowsOnDisk
// shows what really lies in the file.
class TestConnexionService : public QObject
{
    Q_OBJECT

    static QList<QStringList> rowsOnDisk(const QString &sql) { return testenv::settingsFileRows(sql); }

    // Builds a record that has no id yet. The user name is empty rather than null, and the
    // default-database flag is true so that a test can show it is not kept in the table.
    static ConnexionModel server(const QString &host, int port, const QString &password = QString())
    {
        ConnexionModel model;
        model.setHost(host);
        model.setPort(port);
        model.setUsername("");
        model.setPassword(password);
        model.setRemoteAsDefaultDatabase(true);
        return model;
    }

private slots:
    // Runs before every test and data row, so the row counts below start at zero.
    void init()
    {
        ConnexionService service; // makes sure the table exists
        for (const ConnexionModel &m : service.getAll())
            service.remove(m.id());
    }

    // A missing row is no error: the service answers with a default record whose id is 0, for the
    // latest server as well as for an unknown id.
    void emptyTable()
    {
        ConnexionService service;
        const ConnexionModel latest = service.getLatest();
        QCOMPARE(latest.id(), 0);
        QVERIFY(latest.host().isEmpty());
        QCOMPARE(latest.port(), 0);
        QVERIFY(service.getAll().isEmpty());
        QCOMPARE(service.getById(1).id(), 0);
    }

    void passwordIsSealedInTheTable()
    {
        ConnexionService service;
        ConnexionModel model = server("db.praxis.lan", 5432, "Passwört!");
        service.save(model);
        QCOMPARE(model.password(), QString("Passwört!")); // the caller's record keeps it plain

        // Read with plain SQL, because the service would hand back the password already opened.
        const QList<QStringList> rows = rowsOnDisk(
            "SELECT host, port, typeof(port), username, password, created_at IS NOT NULL FROM qs_databases_connexion");
        QCOMPARE(rows.size(), 1);
        // The port is kept as text in the column, while the model turns it into the number 5432.
        QCOMPARE(rows[0].mid(0, 4), (QStringList{"db.praxis.lan", "5432", "text", ""}));
        // Sealed, not just scrambled with the installation key: one known
        // password must not give the key away.
        QVERIFY(rows[0][4] != scrambleText("Passwört!", testenv::scrambleKey()));
        QVERIFY2(isSealed(rows[0][4]), qPrintable(rows[0][4]));
        QVERIFY(!rows[0][4].contains("Passw"));
        QCOMPARE(rows[0][5], QString("1"));

        const ConnexionModel latest = service.getLatest();
        QVERIFY(latest.id() > 0);
        QCOMPARE(latest.host(), QString("db.praxis.lan"));
        QCOMPARE(latest.port(), 5432);
        QCOMPARE(latest.username(), QString(""));
        QCOMPARE(latest.password(), QString("Passwört!"));
        // The record was saved with this flag set to true; it comes back false because the table
        // does not hold it. The times are not filled in either, although created_at has a value.
        QVERIFY(!latest.remoteAsDefaultDatabase());
        QVERIFY(latest.sysCreated().isNull() && latest.sysUpdated().isNull());
    }

    // An empty password is stored as empty text and not sealed, so the column itself tells that
    // there is none.
    void emptyPasswordStaysEmpty()
    {
        ConnexionService service;
        service.save(server("10.0.0.5", 5433));
        QCOMPARE(rowsOnDisk("SELECT password FROM qs_databases_connexion"), QList<QStringList>{{""}});
        QCOMPARE(service.getLatest().password(), QString());
    }

    // The record saved last is the current one, and getAll lists from newest to oldest.
    void newestRowCounts()
    {
        ConnexionService service;
        service.save(server("first", 1));
        service.save(server("second", 2));
        service.save(server("third", 3));
        QCOMPARE(service.getLatest().host(), QString("third"));
        const QList<ConnexionModel> all = service.getAll();
        QCOMPARE(all.size(), 3);
        QCOMPARE(all[0].host(), QString("third"));
        QCOMPARE(all[2].host(), QString("first"));
        QCOMPARE(service.getById(all[1].id()).host(), QString("second"));

        service.remove(all[0].id());
        QCOMPARE(service.getLatest().host(), QString("second"));
        service.remove(all[0].id()); // already gone: no error
        QCOMPARE(service.getAll().size(), 2);
    }

    void updateRewritesTheRow()
    {
        ConnexionService service;
        service.save(server("old.host", 5432, "a"));
        // Kept to show further down that an update leaves the creation time alone.
        const QString createdBefore = rowsOnDisk("SELECT created_at FROM qs_databases_connexion").value(0).value(0);
        ConnexionModel latest = service.getLatest();
        latest.setHost("new.host");
        latest.setPort(6543);
        latest.setPassword("b");
        service.update(latest);

        QCOMPARE(service.getAll().size(), 1);
        const ConnexionModel read = service.getLatest();
        QCOMPARE(read.id(), latest.id());
        QCOMPARE(read.host(), QString("new.host"));
        QCOMPARE(read.port(), 6543);
        QCOMPARE(read.password(), QString("b"));
        const QList<QStringList> after = rowsOnDisk("SELECT created_at, password FROM qs_databases_connexion");
        QCOMPARE(after.size(), 1);
        QCOMPARE(after[0][0], createdBefore);
        QVERIFY(isSealed(after[0][1]) && after[0][1] != scrambleText("b", testenv::scrambleKey()));

        // An id that no row has, 100 above the one existing row.
        ConnexionModel stranger = server("x", 1);
        stranger.setId(latest.id() + 100);
        service.update(stranger); // no such row: nothing changes, no error
        QCOMPARE(service.getLatest().host(), QString("new.host"));
    }

    void scrambledRowOfAnOlderVersionIsReadAndSealedOnSave()
    {
        // Inserted past the service, since saving through it would seal the password.
        rowsOnDisk(QString("INSERT INTO qs_databases_connexion (host, port, username, password) "
                           "VALUES ('alt.praxis.lan', '5432', '', '%1')")
                       .arg(scrambleText("Altes Pässwort", testenv::scrambleKey())));
        ConnexionService service;
        ConnexionModel old = service.getLatest();
        QCOMPARE(old.password(), QString("Altes Pässwort"));

        // Saving the record unchanged is enough to replace the scrambled text by a sealed one.
        service.update(old);
        const QString stored = rowsOnDisk("SELECT password FROM qs_databases_connexion").value(0).value(0);
        QVERIFY2(isSealed(stored), qPrintable(stored));
        QCOMPARE(service.getLatest().password(), QString("Altes Pässwort"));
    }

    void sealedValueThatCannotBeOpenedGivesAnEmptyPassword_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("changed by hand") << "tampered";
        QTest::newRow("sealed with another installation key") << "key";
    }

    // Both rows must lose the password without an error or the loss of the other fields. For "key"
    // the row is sealed under a different installation key, for "tampered" one character is
    // altered after a normal save.
    void sealedValueThatCannotBeOpenedGivesAnEmptyPassword()
    {
        QFETCH(QString, change);
        if (change == "key")
            testenv::useScrambleKey("Another-Key_0123456789abcdefghij");
        ConnexionService().save(server("db.praxis.lan", 5432, "Geheim"));
        // Puts the real key back before the row is read. In the "tampered" case the key was never
        // changed and this makes no difference.
        testenv::useScrambleKey(testenv::scrambleKey());
        if (change == "tampered") {
            QString stored = rowsOnDisk("SELECT password FROM qs_databases_connexion").value(0).value(0);
            // Picks B where an A stands and A otherwise, so the character is sure to differ from
            // the stored one.
            stored[10] = stored[10] == 'A' ? 'B' : 'A';
            rowsOnDisk(QString("UPDATE qs_databases_connexion SET password = '%1'").arg(stored));
        }

        ConnexionService service;
        const ConnexionModel read = service.getLatest();
        QCOMPARE(read.host(), QString("db.praxis.lan"));
        QCOMPARE(read.password(), QString());
        QCOMPARE(service.getAll().value(0).password(), QString());
    }

    // Services share one database connection. When the inner one goes and closes it, the one still
    // in use and a newly made one must both reach the table again.
    void sharedConnectionSurvivesAnotherHolder()
    {
        ConnexionService holder;
        holder.save(server("kept", 5432));
        {
            ConnexionService screen;
            QCOMPARE(screen.getLatest().host(), QString("kept"));
        } // closes the shared connection
        QCOMPARE(holder.getLatest().host(), QString("kept"));
        ConnexionService again;
        QCOMPARE(again.getLatest().host(), QString("kept"));
    }

    // Covers the bare record: a new host is empty but not null, while user name and password start
    // as null. Copies must carry the times of the base class.
    void recordBase()
    {
        ConnexionModel model;
        QVERIFY(model.sysCreated().isNull() && model.sysUpdated().isNull());
        QCOMPARE(model.id(), 0);
        QVERIFY(!model.host().isNull() && model.host().isEmpty());
        QVERIFY(model.username().isNull() && model.password().isNull());

        const QDateTime created(QDate(2024, 2, 3), QTime(10, 0));
        const QDateTime updated(QDate(2024, 5, 6), QTime(11, 30));
        model.setSysCreated(created);
        model.setSysUpdated(updated);
        const ConnexionModel copy = model;
        QCOMPARE(copy.sysCreated(), created);
        QCOMPARE(copy.sysUpdated(), updated);

        // Travels as a slot argument.
        model.setHost("h");
        QCOMPARE(QVariant::fromValue(model).value<ConnexionModel>().host(), QString("h"));

        // Destroyed through a BaseModel pointer, which requires a virtual destructor in the base
        // class.
        std::unique_ptr<BaseModel> owned = std::make_unique<ConnexionModel>(model);
        QCOMPARE(owned->sysUpdated(), updated);
    }
};

TARV_TEST_MAIN(TestConnexionService)
#include "tst_connexionservice.moc"

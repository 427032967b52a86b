/*
 * Checks how the connector settings are kept in a SQLite file, by putting records through
 * TelematikService and looking at the same file with direct SQL. The direct path shows what is
 * really stored, such as the sealed password, and prepares tables and rows that the service did
 * not write itself. Each test starts without a database file, so the ids it expects count from 1.
 * A password that cannot be unsealed has to come back empty and flagged, while the other fields of
 * its row stay usable.
 */
#include "installation.h"
#include "telematikservice.h"
#include "testenv.h"

#include <QFile>

namespace {

// Goes past TelematikService, so a password appears here in its stored form. It also serves for
// statements that change the file, whose result is then ignored.
QList<QStringList> rows(const QString &sql)
{
    return testenv::settingsFileRows(sql);
}

// Fills every field the tests compare except the id. The key type is set to true because a default
// record has false: a value lost on the way would show.
TelematikModel settings(const QString &password, const QString &address = "https://10.0.0.5:443/")
{
    TelematikModel model;
    model.setCertificatPath("/praxis/zertifikat.p12");
    model.setDienstverzeichnis("connector.sds");
    model.setMandantenId("Mandant1");
    model.setClientId("Praxissoftware");
    model.setArbeitsplatz("Empfang");
    model.setIpaddress(address);
    model.setCertificatPassword(password);
    model.setEccEncryptionAlgorithm(true);
    return model;
}

} // namespace

class TestTelematikStore : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Qt Test calls init before each test function and again before each data row. The result
        // is not checked because a missing file is just as good.
        QFile::remove(appDir() + "/tarv_system_settings.db");
    }

    void emptyTableGivesADefaultRecord()
    {
        TelematikService service;
        const TelematikModel none = service.getLatest();
        QCOMPARE(none.id(), 0);
        QVERIFY(none.certificatPath().isEmpty() && none.ipaddress().isEmpty() && none.certificatPassword().isEmpty());
        QVERIFY(!none.eccEncryptionAlgorithm());
        // Sorting by cid compares the order of the columns as well as their names and types.
        QCOMPARE(rows("SELECT name, type FROM pragma_table_info('telematik') ORDER BY cid"),
                 (QList<QStringList>{{"id", "INTEGER"},
                                     {"certificat_path", "TEXT"},
                                     {"dienstverzeichnis", "TEXT"},
                                     {"mandanten_id", "TEXT"},
                                     {"client_id", "TEXT"},
                                     {"arbeitsplatz", "TEXT"},
                                     {"ipaddress", "TEXT"},
                                     {"certificat_password", "TEXT"},
                                     {"ecc_encryption_algorithm", "INTEGER"}}));
    }

    void saveUpdateAndReadTheNewestRow()
    {
        TelematikService service;
        TelematikModel first = settings("Erstes Passwort");
        first.setId(77); // ignored by save
        service.save(first);
        service.save(settings("Zweites Passwort", "https://10.0.0.6/"));

        TelematikModel latest = service.getLatest();
        // The first save took id 1 in spite of the 77 set above, the second took id 2, and the
        // newest row is the one read.
        QCOMPARE(latest.id(), 2);
        QCOMPARE(latest.ipaddress(), QString("https://10.0.0.6/")); // the trailing "/" stays stored
        QCOMPARE(latest.certificatPassword(), QString("Zweites Passwort"));
        QCOMPARE(latest.mandantenId(), QString("Mandant1"));
        QCOMPARE(latest.clientId(), QString("Praxissoftware"));
        QCOMPARE(latest.arbeitsplatz(), QString("Empfang"));
        QCOMPARE(latest.dienstverzeichnis(), QString("connector.sds"));
        QCOMPARE(latest.certificatPath(), QString("/praxis/zertifikat.p12"));
        QVERIFY(latest.eccEncryptionAlgorithm());

        latest.setEccEncryptionAlgorithm(false);
        latest.setMandantenId("Mandant2");
        // The record still carries id 2 from getLatest, which selects the row to change; row 1
        // must keep "Mandant1" and 1.
        service.update(latest);
        QCOMPARE(rows("SELECT id, mandanten_id, ecc_encryption_algorithm FROM telematik ORDER BY id"),
                 (QList<QStringList>{{"1", "Mandant1", "1"}, {"2", "Mandant2", "0"}}));

        // An id without a row changes nothing and is no error.
        TelematikModel ghost = settings("x");
        ghost.setId(42);
        service.update(ghost);
        QCOMPARE(rows("SELECT count(*) FROM telematik"), QList<QStringList>{{"2"}});
    }

    void passwordIsNeverStoredInClear_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << "Praxis2024!";
        QTest::newRow("umlauts and signs") << "Größe €§ \"quoted\"";
        QTest::newRow("short") << "ä1";
    }

    void passwordIsNeverStoredInClear()
    {
        QFETCH(QString, password);
        TelematikService service;
        service.save(settings(password));
        // value(0) on a missing row gives an empty list and then an empty string, so a save that
        // stored nothing fails at the next check instead of reading out of range.
        const QString stored = rows("SELECT certificat_password FROM telematik").value(0).value(0);
        QVERIFY(!stored.isEmpty());
        QVERIFY2(!stored.contains(password), qPrintable(stored));
        // Catches a password that was only written as hex digits, which the plain text search
        // above would miss.
        QVERIFY(!QString::fromUtf8(QByteArray::fromHex(stored.toLatin1())).contains(password));
        QCOMPARE(service.getLatest().certificatPassword(), password);

        // The same password twice gives two different stored forms.
        service.save(settings(password));
        // The file is new for each data row, so the second save has id 2. Differing forms keep
        // equal passwords from being recognised by comparing rows.
        QVERIFY(rows("SELECT certificat_password FROM telematik WHERE id = 2").value(0).value(0) != stored);

        // A stored form changed by hand does not read back as the password,
        // nor as anything else.
        QString tampered = stored;
        const int middle = int(stored.size()) / 2;
        // The replacement always differs from the character it replaces: "A" becomes "B", and
        // everything else becomes "A". The length stays the same, so only the content is wrong.
        tampered[middle] = stored[middle] == 'A' ? 'B' : 'A';
        // The altered form goes into row 2 because getLatest reads the newest row.
        rows(QString("UPDATE telematik SET certificat_password = '%1' WHERE id = 2").arg(tampered));
        const TelematikModel read = service.getLatest();
        QCOMPARE(read.certificatPassword(), QString());
        // The flag tells an unreadable password from one that was never entered, as both read as
        // empty.
        QVERIFY(read.certificatPasswordUnreadable());
    }

    void passwordSealedWithAnotherKeyIsNotUsed()
    {
        testenv::useScrambleKey("Earlier-Key_0123456789abcdefghij");
        TelematikService().save(settings("Altes Passwort"));
        // The present key must be back before the row is read, so that sealing and reading use
        // different keys.
        testenv::useScrambleKey(testenv::scrambleKey());

        TelematikService service;
        TelematikModel read = service.getLatest();
        QCOMPARE(read.certificatPassword(), QString());
        QVERIFY(read.certificatPasswordUnreadable());
        QCOMPARE(read.mandantenId(), QString("Mandant1")); // the rest of the row is still there

        // Entered again, the password is sealed with the present key.
        read.setCertificatPassword("Neues Passwort");
        service.update(read);
        const TelematikModel again = service.getLatest();
        QCOMPARE(again.certificatPassword(), QString("Neues Passwort"));
        QVERIFY(!again.certificatPasswordUnreadable());
    }

    void passwordSealedByAnEarlierVersionStaysReadable()
    {
        {
            // Creates the table and is gone again before the row is written by hand.
            TelematikService create;
        }
        // Written by the version that first sealed certificate passwords, with
        // the test installation's key.
        rows("INSERT INTO telematik (certificat_path, certificat_password) VALUES ('/alt.p12', "
             "'tpw1:NSUUu39gsc495jnxZvUC3hWr27YBhCB8k0JTUHUprmJTj/xmOxRPIy2yoT5V7iaLKIp9NwOZz6fQJPUYZ5vJH3qdcTCFEw==')");
        const TelematikModel read = TelematikService().getLatest();
        // The stored text is fixed, so a change to the sealed form or to the test key that shuts
        // out existing rows fails here.
        QCOMPARE(read.certificatPassword(), QString("Zertifikat-Pässwort 7"));
        QVERIFY(!read.certificatPasswordUnreadable());
    }

    void passwordOfAnOlderInstallationStaysReadable()
    {
        {
            TelematikService create;
        }
        // The password goes in as clear text, without the sealing the service applies when it
        // saves.
        rows("INSERT INTO telematik (certificat_path, ipaddress, certificat_password, ecc_encryption_algorithm) "
             "VALUES ('/alt.p12', 'https://10.1.1.1', 'altes Klartext-Passwort', 0)");
        TelematikService service;
        TelematikModel old = service.getLatest();
        QCOMPARE(old.certificatPassword(), QString("altes Klartext-Passwort"));
        QVERIFY(!old.certificatPasswordUnreadable());

        // Saving the record unchanged is enough to replace the clear text with a sealed form.
        service.update(old);
        const QString stored = rows("SELECT certificat_password FROM telematik").value(0).value(0);
        QVERIFY(!stored.contains("Klartext"));
        QCOMPARE(service.getLatest().certificatPassword(), QString("altes Klartext-Passwort"));
    }

    void olderTableGainsTheKeyTypeColumn()
    {
        // The table must exist before the service does, with a row in it, so that the missing
        // column is added to a table in use.
        rows("CREATE TABLE telematik (id INTEGER PRIMARY KEY AUTOINCREMENT, certificat_path TEXT, "
             "dienstverzeichnis TEXT, mandanten_id TEXT, client_id TEXT, arbeitsplatz TEXT, ipaddress TEXT, "
             "certificat_password TEXT)");
        rows("INSERT INTO telematik (ipaddress, certificat_password) VALUES ('https://10.2.2.2', 'pw')");
        TelematikService service;
        const TelematikModel old = service.getLatest();
        QCOMPARE(old.ipaddress(), QString("https://10.2.2.2"));
        QVERIFY(!old.eccEncryptionAlgorithm());
        QCOMPARE(rows("SELECT count(*) FROM pragma_table_info('telematik') WHERE name = 'ecc_encryption_algorithm'"),
                 QList<QStringList>{{"1"}});
    }

    void columnInOtherLetterCaseIsLeftAlone()
    {
        // SQLite ignores letter case in column names, so adding the lower-case name would fail as
        // a duplicate. The nine columns made here must still be nine afterwards.
        rows("CREATE TABLE telematik (id INTEGER PRIMARY KEY AUTOINCREMENT, certificat_path TEXT, "
             "dienstverzeichnis TEXT, mandanten_id TEXT, client_id TEXT, arbeitsplatz TEXT, ipaddress TEXT, "
             "certificat_password TEXT, ECC_ENCRYPTION_ALGORITHM INTEGER DEFAULT 0)");
        TelematikService service;
        QCOMPARE(rows("SELECT count(*) FROM pragma_table_info('telematik')"), QList<QStringList>{{"9"}});
    }

    void overlappingHoldersShareTheConnection()
    {
        // The screen that replaces a screen is built before the old one goes.
        auto *first = new TelematikService;
        TelematikService second;
        // The second service must still be able to save and read after the first has gone.
        delete first;
        second.save(settings("pw"));
        QCOMPARE(second.getLatest().id(), 1);
    }

    void unreadableFileIsReported()
    {
        // A directory in place of the file, with another inside it, cannot be opened as a
        // database.
        QDir().mkpath(appDir() + "/tarv_system_settings.db/blocked");
        try {
            TelematikService service;
            QFAIL("no error");
        } catch (const std::runtime_error &e) {
            QVERIFY2(QString(e.what()).startsWith("Unable to open the database: "), e.what());
        }
        // The QFile::remove in init does not delete a directory, so the obstacle is cleared here;
        // left behind, it would block the next use of the file.
        QDir(appDir() + "/tarv_system_settings.db").removeRecursively();
    }
};

TARV_TEST_MAIN(TestTelematikStore)
#include "tst_telematikstore.moc"

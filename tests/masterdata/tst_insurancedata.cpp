/*
 * Checks InsuranceService against a practice database that starts with 134 insurers: reading by id
 * and name, the order of the list, the life of an added record, and the texts of errors. The
 * service does the work under test, while sharedColumn runs plain SQL to prepare a state or to see
 * what was stored. The database is started and finished around each test function and data row, so
 * a test may empty or drop the table without disturbing the next.
 */
#include "databaseconnection.h"
#include "insuranceservice.h"
#include "modaldriver.h"
#include "testenv.h"

using testenv::errorText;
using testenv::sharedColumn;

namespace {

// The creation time is set because save fails without one, as failuresCarryTheirText shows. The id
// is left at its default; the database gives the real one.
InsuranceModel newInsurance(const QString &ik, const QString &name)
{
    InsuranceModel insurance;
    insurance.setKassenNr(ik);
    insurance.setKrankenkasse(name);
    insurance.setSysCreated(QDateTime::currentDateTime());
    return insurance;
}

} // namespace

class TestInsuranceData : public QObject
{
    Q_OBJECT

    testenv::PracticeDatabase practice;
    ModalDriver unexpectedBoxes; // nothing here may open a box

private slots:
    void init() { practice.start(); }
    void cleanup() { practice.finish(); }

    // The rows take both ends of the id range and the entries easiest to mix up: 14 and 15 share
    // an IK, 41 and 42 share a name. Id 135 lies one past the last insurer.
    void seedRows_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("ik");
        QTest::addColumn<QString>("name");
        QTest::newRow("first") << 1 << "108018007" << "AOK Baden-Württemberg";
        QTest::newRow("shared IK, first") << 14 << "105998018" << "AOK PLUS (Thüringen)";
        QTest::newRow("shared IK, second") << 15 << "105998018" << "AOK Sachsen-Anhalt";
        QTest::newRow("asterisks") << 24 << "108031424" << "BKK Voralb HELLER*LEUZE*TRAUB";
        QTest::newRow("shared name, first") << 41 << "107310373" << "AOK Rheinland-Pfalz/Saarland";
        QTest::newRow("shared name, second") << 42 << "109319309" << "AOK Rheinland-Pfalz/Saarland";
        QTest::newRow("underscore") << 49 << "103724249" << "BKK_DürkoppAdler";
        QTest::newRow("Barmer") << 92 << "104940005" << "BARMER";
        QTest::newRow("last") << 134 << "104526376" << "Viactiv Krankenkasse";
        QTest::newRow("none") << 135 << "" << "";
    }

    void seedRows()
    {
        QFETCH(int, id);
        QFETCH(QString, ik);
        QFETCH(QString, name);
        InsuranceService service;
        const InsuranceModel insurance = service.getById(id);
        // An empty name marks the row that has no insurer: asked for 135, the service must answer
        // with id 0 and empty texts, not with an error.
        QCOMPARE(insurance.id(), name.isEmpty() ? 0 : id);
        QCOMPARE(insurance.kassenNr(), ik);
        QCOMPARE(insurance.krankenkasse(), name);
    }

    void listInDatabaseOrder()
    {
        InsuranceService service;
        const QList<InsuranceModel> all = service.getAll();
        QCOMPARE(all.size(), 134);
        QStringList names;
        for (const InsuranceModel &insurance : all) {
            QVERIFY(insurance.system());
            QCOMPARE(insurance.kassenNr().size(), 9);
            QVERIFY(insurance.kassenNr().startsWith("10"));
            names.append(insurance.krankenkasse());
        }
        // The expected order comes from the server, because its collation decides where umlauts
        // and capitals sort, and QString's own comparison could differ. Names are compared and not
        // ids, since two insurers share a name and their order among themselves is open.
        QStringList databaseOrder;
        for (const QVariant &v : sharedColumn("SELECT krankenkasse FROM insurances ORDER BY krankenkasse"))
            databaseOrder.append(v.toString());
        QCOMPARE(names, databaseOrder);

        // An empty table must give an empty list and no error.
        sharedColumn("DELETE FROM insurances");
        QVERIFY(service.getAll().isEmpty());
    }

    // Case is ignored, for umlauts too, but otherwise the whole name has to match: a trailing
    // blank finds nothing, and % is an ordinary character. Id 0 stands for no match.
    void getByName_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<int>("id");
        QTest::newRow("exact") << "Techniker Krankenkasse" << 38;
        QTest::newRow("lower case") << "techniker krankenkasse" << 38;
        QTest::newRow("upper case umlaut") << "BKK_DÜRKOPPADLER" << 49;
        QTest::newRow("trailing blank") << "Techniker Krankenkasse " << 0;
        QTest::newRow("no pattern") << "Techniker%" << 0;
        QTest::newRow("empty") << "" << 0;
    }

    void getByName()
    {
        QFETCH(QString, asked);
        QFETCH(int, id);
        InsuranceService service;
        const InsuranceModel insurance = service.getByName(asked);
        QCOMPARE(insurance.id(), id);
        if (id == 0) {
            QVERIFY(insurance.kassenNr().isEmpty());
            QVERIFY(insurance.krankenkasse().isEmpty());
        }
    }

    void saveUpdateRemove()
    {
        InsuranceService service;
        service.save(newInsurance("109999999", "Praxis-Kasse"));
        InsuranceModel saved = service.getByName("praxis-kasse");
        // The first id after the 134 existing rows. The SQL below relies on this number, so it
        // holds only on a freshly started database.
        QCOMPARE(saved.id(), 135);
        QCOMPARE(saved.kassenNr(), QString("109999999"));
        // An added insurer has NULL in the system column, which the model must read as false in
        // the list below.
        QCOMPARE(sharedColumn("SELECT system IS NULL FROM insurances WHERE id = 135"), QVariantList{true});
        bool listed = false;
        for (const InsuranceModel &insurance : service.getAll()) {
            if (insurance.id() == 135) {
                listed = true;
                QVERIFY(!insurance.system());
            }
        }
        QVERIFY(listed);

        // An edited seed row stays a system row; only IK, name and the change time move.
        InsuranceModel seed = service.getById(1);
        seed.setKassenNr("108018008");
        seed.setKrankenkasse("AOK BW");
        // A fixed time lets the stored value be compared as text, here to the minute.
        seed.setSysUpdated(QDateTime(QDate(2025, 3, 1), QTime(10, 0)));
        service.update(seed);
        QCOMPARE(service.getById(1).krankenkasse(), QString("AOK BW"));
        QCOMPARE(service.getById(1).kassenNr(), QString("108018008"));
        QCOMPARE(sharedColumn("SELECT system FROM insurances WHERE id = 1"), QVariantList{true});
        QCOMPARE(sharedColumn("SELECT to_char(sys_updated, 'YYYY-MM-DD HH24:MI') FROM insurances WHERE id = 1"),
                 QVariantList{"2025-03-01 10:00"});
        // The update must leave alone the columns it is not meant to change: vknr stays NULL and
        // sys_created keeps a value.
        QCOMPARE(sharedColumn("SELECT vknr IS NULL AND sys_created IS NOT NULL FROM insurances WHERE id = 1"),
                 QVariantList{true});

        // Patients of a deleted insurer lose only their insurer.
        sharedColumn("INSERT INTO patients (vorname, insurance_id, sys_created) VALUES ('Lena', 135, NOW())");
        // The patient inserted above is the only one in the table, so the query below needs no
        // WHERE and returns one value.
        service.remove(135);
        QCOMPARE(service.getById(135).id(), 0);
        QCOMPARE(sharedColumn("SELECT insurance_id IS NULL FROM patients"), QVariantList{true});

        // Gone already: nothing happens, nothing is reported.
        service.remove(135);
        // The record is fully filled and only its id has no row, so this also shows that update
        // does not insert.
        seed.setId(135);
        service.update(seed);
        QCOMPARE(service.getById(135).id(), 0);
    }

    void failuresCarryTheirText()
    {
        InsuranceService service;
        InsuranceModel noTime = newInsurance("109999999", "Ohne Zeit");
        // A null creation time makes the save fail; the lookup by name afterwards shows that no
        // part of the record was kept.
        noTime.setSysCreated(QDateTime());
        const QString saveError = errorText([&] { service.save(noTime); });
        QVERIFY2(saveError.startsWith("Error when saving insurance: "), qPrintable(saveError));
        QCOMPARE(service.getByName("Ohne Zeit").id(), 0);

        // CASCADE lets the drop succeed even when other tables refer to this one. From here on
        // each call must fail with its own prefix.
        sharedColumn("DROP TABLE insurances CASCADE");
        const QString listError = errorText([&] { service.getAll(); });
        QVERIFY2(listError.startsWith("Error when getting insurance list: "), qPrintable(listError));
        const QString removeError = errorText([&] { service.remove(1); });
        QVERIFY2(removeError.startsWith("Error when deleting insurance: "), qPrintable(removeError));
    }
};

TARV_TEST_MAIN(TestInsuranceData)
#include "tst_insurancedata.moc"

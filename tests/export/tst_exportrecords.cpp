// The export run record (table export), the software data and the version
// counter that every module run advances.
#include "datenexport.h"
#include "exportservice.h"
#include "exporttestsupport.h"
#include "softwaredatarepository.h"
#include "appsettings.h"
#include "testenv.h"

#include <QRegularExpression>

using testenv::practiceColumn;

class TestExportRecords : public QObject
{
    Q_OBJECT

    testenv::PracticeDatabase practice;

private slots:
    void init() { practice.start(); }
    void cleanup() { practice.finish(); }

    void emptyTable()
    {
        ExportService service;
        const ExportModel latest = service.getLatest();
        QCOMPARE(latest.id(), 0);
        QCOMPARE(latest.vorgangVersion(), QString());
        QCOMPARE(latest.guid(), QString());
        QCOMPARE(service.getFieldValue("guid"), QString());
    }

    void saveUpdateAndLatest()
    {
        ExportService service;
        ExportModel record;
        record.setVorgangVersion("1");
        record.setGuid("{0f8fad5b-d9cb-469f-a165-70867728950e}");
        service.save(record);
        ExportModel latest = service.getLatest();
        QVERIFY(latest.id() > 0);
        QCOMPARE(latest.vorgangVersion(), QString("1"));
        QCOMPARE(latest.guid(), QString("{0f8fad5b-d9cb-469f-a165-70867728950e}"));

        latest.setVorgangVersion("2");
        latest.setGuid("{11111111-2222-3333-4444-555555555555}");
        service.update(latest);
        QCOMPARE(practiceColumn("SELECT vorgang_version || ' ' || guid FROM export"),
                 QVariantList{"2 {11111111-2222-3333-4444-555555555555}"});
        QCOMPARE(service.getFieldValue("vorgang_version"), QString("2"));
    }

    void fieldValueTakesOnlyColumnsOfTheTable_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("expected");
        QTest::newRow("guid") << "guid" << "{abc}";
        QTest::newRow("vorgang_version") << "vorgang_version" << "7";
        QTest::newRow("not a column") << "software_name" << "";
        QTest::newRow("other case") << "GUID" << "";
        QTest::newRow("statement text") << "guid FROM export; DELETE FROM export; --" << "";
        QTest::newRow("expression") << "1" << "";
    }

    void fieldValueTakesOnlyColumnsOfTheTable()
    {
        QFETCH(QString, column);
        QFETCH(QString, expected);
        testenv::execAdmin("INSERT INTO export (vorgang_version, guid) VALUES ('7', '{abc}')",
                           AppSettings::value("database_selected").toString());
        ExportService service;
        QCOMPARE(service.getFieldValue(column), expected);
        QCOMPARE(practiceColumn("SELECT count(*) FROM export").value(0).toInt(), 1);
    }

    void nullValueReadsEmpty()
    {
        testenv::execAdmin("INSERT INTO export (vorgang_version, guid) VALUES (NULL, NULL)",
                           AppSettings::value("database_selected").toString());
        ExportService service;
        QCOMPARE(service.getFieldValue("guid"), QString());
        QCOMPARE(service.getLatest().vorgangVersion(), QString());
    }

    void databaseFailureNamesTheStatement()
    {
        ExportService service;
        SoftwareDataRepository software;
        testenv::execAdmin("DROP TABLE export; DROP TABLE software_data",
                           AppSettings::value("database_selected").toString());
        using testenv::errorText;
        QVERIFY(errorText([&] { service.getLatest(); }).startsWith("Error when getting export datas: "));
        QVERIFY(errorText([&] { service.getFieldValue("guid"); }).startsWith("Error when getting export: "));
        QVERIFY(errorText([&] { service.save(ExportModel()); }).startsWith("Error when saving export data: "));
        QVERIFY(errorText([&] { service.update(ExportModel()); }).startsWith("Error when saving export: "));
        QVERIFY(errorText([&] { software.getFieldValue("software_name"); })
                    .startsWith("Error when getting software_data: "));
        // A name that is not a column runs no statement, so nothing fails.
        QCOMPARE(errorText([&] { service.getFieldValue("nope"); }), QString());
    }

    void softwareData_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("expected");
        QTest::newRow("software_name") << "software_name" << "TARV";
        QTest::newRow("software_version") << "software_version" << "1.01";
        QTest::newRow("software_release") << "software_release" << "2024-08-28";
        QTest::newRow("iqtig_spec_version") << "iqtig_spec_version" << "2025 V04";
        QTest::newRow("not a column") << "guid" << "";
    }

    void softwareData()
    {
        QFETCH(QString, column);
        QFETCH(QString, expected);
        SoftwareDataRepository repository;
        QCOMPARE(repository.getFieldValue(column), expected);
    }

    void versionCounter_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("runs");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty table, one run") << QString() << 1 << "1";
        QTest::newRow("empty table, three runs") << QString() << 3 << "3";
        QTest::newRow("stored 41") << "41" << 1 << "42";
        QTest::newRow("not a number") << "abc" << 1 << "1";
        QTest::newRow("outside the int range") << "99999999999" << 1 << "1";
        QTest::newRow("largest int") << "2147483647" << 1 << "2147483648";
    }

    void versionCounter()
    {
        QFETCH(QString, stored);
        QFETCH(int, runs);
        QFETCH(QString, expected);
        if (!stored.isNull())
            testenv::execAdmin(QString("INSERT INTO export (vorgang_version, guid) VALUES ('%1', 'old')").arg(stored),
                               AppSettings::value("database_selected").toString());
        DatenExport screen;
        QStringList guids;
        for (int i = 0; i < runs; ++i) {
            screen.createExportVorgang();
            guids.append(practiceColumn("SELECT guid FROM export").value(0).toString());
        }
        QCOMPARE(practiceColumn("SELECT vorgang_version FROM export"), QVariantList{expected});
        static const QRegularExpression form("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$");
        for (const QString &guid : guids)
            QVERIFY2(form.match(guid).hasMatch(), qPrintable(guid));
        QCOMPARE(QSet<QString>(guids.begin(), guids.end()).size(), runs);
    }
};

TARV_TEST_MAIN(TestExportRecords)
#include "tst_exportrecords.moc"

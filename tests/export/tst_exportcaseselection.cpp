// Which documentations an export run takes: the selection of the documentation
// data filtered by the export's diagnosis and survey rules, over the seed
// practice on the real server.
#include "appsettings.h"
#include "datenexport.h"
#include "exporttestsupport.h"
#include "modaldriver.h"
#include "icdcatalog.h"
#include "testenv.h"

#include <QPushButton>

#include <QFileInfo>
#include <QRegularExpression>

using exporttest::day;

namespace {

// The ids in the order of the cases, so a comparison also checks how the selection sorts them. A
// variant that holds no such list and cannot be converted to one gives an empty list here, not an
// error.
QList<int> documentationIds(const QVariant &cases)
{
    QList<int> ids;
    for (const QVariantMap &exportCase : cases.value<QList<QVariantMap>>())
        ids.append(exportCase.value("documentation_id").toInt());
    return ids;
}

// Fills the pattern's %1 with 1 to 20: "abschlussdiagnosen_%1" becomes abschlussdiagnosen_1 up to
// abschlussdiagnosen_20. A key numbered 21 is therefore never handed to the diagnosis check.
QStringList keys(const QString &pattern)
{
    QStringList list;
    for (int i = 1; i <= 20; ++i)
        list.append(pattern.arg(i));
    return list;
}

} // namespace

// All tests share one screen and its seeded database, so what a test sets on the form or in
// service.module stays for the next one. Each test sets what it depends on, and the one that
// renames a table must put it back.
class TestExportCaseSelection : public QObject
{
    Q_OBJECT

    exporttest::PracticeScreen screen;

private slots:
    void initTestCase()
    {
        screen.start(/*seeded=*/ true);
    }

    void cleanupTestCase() { screen.finish(); }

    void selection_data()
    {
        // Module 0 is the institution's export ("tarv"), 1 the patient survey ("ptarv"). Year 0
        // means no year chosen, quarter 0 the whole year. The expected ids stand in the order the
        // selection must return them, here from the highest down.
        QTest::addColumn<int>("module");
        QTest::addColumn<QString>("billing");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("quarter");
        QTest::addColumn<QList<int>>("expected");
        // The four quarters below split this list without overlap: 1, then 2, then 19, 14 and 3,
        // then 4.
        QTest::newRow("institution 2025") << 0 << "kv" << 2025 << 0 << QList<int>{19, 14, 4, 3, 2, 1};
        QTest::newRow("institution 2025 Q1") << 0 << "kv" << 2025 << 1 << QList<int>{1};
        QTest::newRow("institution 2025 Q2") << 0 << "kv" << 2025 << 2 << QList<int>{2};
        QTest::newRow("institution 2025 Q3") << 0 << "kv" << 2025 << 3 << QList<int>{19, 14, 3};
        QTest::newRow("institution 2025 Q4") << 0 << "kv" << 2025 << 4 << QList<int>{4};
        // Documentation 8 appears under "sv" only; the "kv" rows must not contain it.
        QTest::newRow("institution 2025 selective") << 0 << "sv" << 2025 << 0 << QList<int>{8};
        QTest::newRow("institution 2026") << 0 << "kv" << 2026 << 0 << QList<int>{22, 21, 20};
        QTest::newRow("institution 2026 Q3") << 0 << "kv" << 2026 << 3 << QList<int>();
        // Without a year the result is the 2026 list followed by the 2025 list.
        QTest::newRow("institution, no year chosen") << 0 << "kv" << 0 << 0
                                                     << QList<int>{22, 21, 20, 19, 14, 4, 3, 2, 1};
        // The survey takes a part of the institution's cases: of the six for 2025, the ids 4, 3
        // and 2 drop out.
        QTest::newRow("survey 2025") << 1 << "kv" << 2025 << 0 << QList<int>{19, 14, 1};
        QTest::newRow("survey 2025 selective") << 1 << "sv" << 2025 << 0 << QList<int>{8};
        QTest::newRow("survey 2026") << 1 << "kv" << 2026 << 0 << QList<int>{20};
    }

    void selection()
    {
        QFETCH(int, module);
        QFETCH(QString, billing);
        QFETCH(int, year);
        QFETCH(int, quarter);
        QFETCH(QList<int>, expected);
        exporttest::choose(*screen, module == 0 ? "tarv" : "ptarv", billing, year, quarter);
        // The selection is called directly instead of through a whole run, so the module is set on
        // the service by hand.
        screen->service.module = module;
        const QVariant cases = screen->service.GetDocumentationByFilter();
        // Checked before the ids are read: a result of another type could come out of
        // documentationIds() as an empty list and pass the row that expects no cases.
        QCOMPARE(cases.metaType(), QMetaType::fromType<QList<QVariantMap>>());
        QCOMPARE(documentationIds(cases), expected);
    }

    void diagnoses_data()
    {
        QTest::addColumn<QVariantMap>("diagnoses");
        QTest::addColumn<bool>("valid");
        // Key 20 is the last one looked at, so a final diagnosis there still counts.
        QTest::newRow("inclusion and final") << QVariantMap{{"einschlussdiagnosen_1", "F32.1"},
                                                            {"abschlussdiagnosen_20", "F41.0"}}
                                             << true;
        QTest::newRow("final all empty") << QVariantMap{{"einschlussdiagnosen_1", "F32.1"},
                                                        {"abschlussdiagnosen_1", ""}}
                                         << false;
        QTest::newRow("final outside the catalog") << QVariantMap{{"einschlussdiagnosen_1", "F32.1"},
                                                                  {"abschlussdiagnosen_1", "X99.9"}}
                                                   << false;
        QTest::newRow("inclusion missing") << QVariantMap{{"abschlussdiagnosen_1", "F32.1"}} << false;
        // One excluded code is enough to drop the case, although both groups also hold a valid
        // F32.1.
        QTest::newRow("exclusion besides valid ones")
            << QVariantMap{{"einschlussdiagnosen_1", "F32.1"}, {"abschlussdiagnosen_1", "F32.1"},
                           {"abschlussdiagnosen_7", "F03"}}
            << false;
        QTest::newRow("exclusion in an inclusion key")
            << QVariantMap{{"einschlussdiagnosen_1", "F32.1"}, {"einschlussdiagnosen_2", "F79.9"},
                           {"abschlussdiagnosen_1", "F32.1"}}
            << false;
        // The unknown text is passed over; F32.1 in the second key is what satisfies the inclusion
        // side.
        QTest::newRow("unknown text neither drops nor qualifies")
            << QVariantMap{{"einschlussdiagnosen_1", "irgendwas"}, {"einschlussdiagnosen_2", "F32.1"},
                           {"abschlussdiagnosen_1", "F43.1"}}
            << true;
        // The lower-case code matches no catalog entry, which leaves the inclusion side without a
        // diagnosis.
        QTest::newRow("codes are compared exactly") << QVariantMap{{"einschlussdiagnosen_1", "f32.1"},
                                                                   {"abschlussdiagnosen_1", "F32.1"}}
                                                    << false;
        QTest::newRow("diagnosis beyond key 20 is no diagnosis")
            << QVariantMap{{"einschlussdiagnosen_21", "F32.1"}, {"abschlussdiagnosen_1", "F32.1"}} << false;
    }

    void diagnoses()
    {
        QFETCH(QVariantMap, diagnoses);
        QFETCH(bool, valid);
        QVariantMap exportCase = diagnoses;
        // An excluded code in a field outside the two key lists. If the check looked at every
        // value of the case, the rows expecting true would fail.
        exportCase.insert("vorname", "F03");
        QCOMPARE(screen->service.hasValidDiagnoses(exportCase, keys("einschlussdiagnosen_%1"),
                                                   keys("abschlussdiagnosen_%1"), getIcdCatalog().keys(),
                                                   getIcdExclusionCatalog().keys()),
                 valid);
    }

    void survey_data()
    {
        // Each row names only what differs from the qualifying case built in survey(), so a single
        // rule decides the result.
        QTest::addColumn<QVariantMap>("changes");
        QTest::addColumn<bool>("surveyCase");
        QTest::newRow("adult, began after the start") << QVariantMap() << true;
        QTest::newRow("group therapy") << QVariantMap{{"gruppentherapie", 1}} << false;
        QTest::newRow("children and adolescents") << QVariantMap{{"behandlung_kinder_jugend", 1}} << false;
        // This row and the next enclose the limit: a therapy counts from 1 September 2024 on, that
        // day included.
        QTest::newRow("began 31 August 2024") << QVariantMap{{"therapie_beginn", day(2024, 8, 31)}} << false;
        QTest::newRow("began 1 September 2024") << QVariantMap{{"therapie_beginn", day(2024, 9, 1)}} << true;
        QTest::newRow("no therapy begin") << QVariantMap{{"therapie_beginn", QDateTime()}} << false;
        // Age is taken on the day the therapy begins: born 1 October 2006, the patient turns 18 on
        // 1 October 2024 and counts. Born one day later, as in the next row, the patient is still
        // 17.
        QTest::newRow("18th birthday on the first day")
            << QVariantMap{{"geburtsdatum", day(2006, 10, 1)}, {"therapie_beginn", day(2024, 10, 1)}} << true;
        QTest::newRow("17 on the first day")
            << QVariantMap{{"geburtsdatum", day(2006, 10, 2)}, {"therapie_beginn", day(2024, 10, 1)}} << false;
        QTest::newRow("no birth date") << QVariantMap{{"geburtsdatum", QVariant()}} << false;
        QTest::newRow("reason 5") << QVariantMap{{"grund_beendigung_dieser_richttherapie", 5}} << false;
        QTest::newRow("reason 6") << QVariantMap{{"grund_beendigung_dieser_richttherapie", 6}} << false;
        QTest::newRow("reason 8") << QVariantMap{{"grund_beendigung_dieser_richttherapie", 8}} << false;
        QTest::newRow("reason 7") << QVariantMap{{"grund_beendigung_dieser_richttherapie", 7}} << true;
        QTest::newRow("no reason") << QVariantMap{{"grund_beendigung_dieser_richttherapie", ""}} << true;
    }

    void survey()
    {
        QFETCH(QVariantMap, changes);
        QFETCH(bool, surveyCase);
        // Qualifies as it stands: single therapy, begun after the limit, patient aged 39 at the
        // start, reason 1.
        QVariantMap exportCase{{"gruppentherapie", 0},
                               {"behandlung_kinder_jugend", 0},
                               {"therapie_beginn", day(2025, 1, 6)},
                               {"geburtsdatum", day(1985, 4, 2)},
                               {"grund_beendigung_dieser_richttherapie", 1}};
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            exportCase[it.key()] = it.value();
        screen->service.module = 1;
        QCOMPARE(screen->service.isPatientSurveyCase(exportCase), surveyCase);
        // The institution module takes every case.
        screen->service.module = 0;
        // Holds for every row, including those the survey has just refused.
        QVERIFY(screen->service.isPatientSurveyCase(exportCase));
    }

    void failedSelectionFailsTheModule()
    {
        // A database failure while selecting: the box titled "Export", then
        // the module fails instead of sending an export without cases.
        exporttest::makeExportFolders();
        // The fakes log each start, so the empty log at the end shows that no tool ran.
        exporttest::installFakeTools();
        exporttest::choose(*screen, "tarv", "kv", 2025);
        // With the table renamed, the selection's query fails on the server while the connection
        // itself stays usable.
        testenv::execAdmin("ALTER TABLE documentations RENAME TO documentations_away",
                           AppSettings::value("database_selected").toString());
        // Removes what an earlier run may have left, so that the check below speaks about this run
        // only.
        QFile::remove(testenv::appDir() + "/export/input/INTERN.nicht_einsenden.xml");
        ModalDriver driver;
        // One press for each of the two boxes expected, queued before the click because the boxes
        // open while it is handled.
        driver.press().press();
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^The export cases could not be selected"));
        screen->findChild<QPushButton *>("btn_export")->click();
        // Restored before the first check: a failing QCOMPARE leaves the function at once and
        // would otherwise leave the shared database without its table.
        testenv::execAdmin("ALTER TABLE documentations_away RENAME TO documentations",
                           AppSettings::value("database_selected").toString());

        // The count comes first, as the checks below index into the boxes.
        QCOMPARE(driver.boxes.size(), 2);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(driver.boxes[0].title, QString("Export"));
        // Only the beginning is compared, since the rest of the text varies with the error
        // reported.
        QVERIFY2(driver.boxes[0].text.startsWith("Error when getting documentation list: "),
                 qPrintable(driver.boxes[0].text));
        QCOMPARE(driver.boxes[1].text, QString("Der Export ist fehlgeschlagen."));
        QVERIFY(!QFileInfo::exists(testenv::appDir() + "/export/input/INTERN.nicht_einsenden.xml"));
        QCOMPARE(exporttest::takeToolLog(), QStringList());
    }
};

TARV_TEST_MAIN(TestExportCaseSelection)
#include "tst_exportcaseselection.moc"

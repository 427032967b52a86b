/*
 * Tests the rules that decide how much of a therapy documentation has to be filled in, along with
 * the helpers for age, procedure codes, exclusion diagnoses, completeness and case numbers. Most
 * tests are table driven: a slot ending in _data fills rows, and its partner fetches one row,
 * calls the functions under test and compares the results. The expected German notes are constants
 * shared by the rows, and they must match the produced text exactly. Many rows sit on either side
 * of a limit, such as the day before and the day of a birthday or a change of year.
 */
#include "casenumbers.h"
#include "documentationmodel.h"
#include "documentedyears.h"
#include "headerrules.h"
#include "testenv.h"

#include <QRegularExpression>

namespace {

// Must stay above the notes that append it, because namespace-scope objects in one file are
// initialised from top to bottom. It starts with the comma, so each note ends without punctuation
// of its own.
const QString shortened = ", Sie müssen nur eine verkürzte Dokumentation anlegen";
const QString ageNote = "Die Patientin/ der Patient ist bei Therapiebeginn jünger als 18 Jahre" + shortened;
const QString groupNote =
    "Die Patientin/ der Patient erhielt eine Gruppentherapie als Kombinationstherapie" + shortened;
const QString kjpNote = "Sie führen diese Behandlung als Kinder-und Jugendpsychotherapie durch" + shortened;
const QString earlyNote = "Der Therapiebeginn liegt vor dem 01.09.2024" + shortened;
// This note and birthNote do without the shortened ending: they report a missing entry, not a
// reason why less is enough. isFullDocumentation still returns false along with them.
const QString verfahrenNote = "Sie müssen mindestens ein Feld unter „Verfahren“ oder „Abschluss-EBM“ ausfüllen";
const QString birthNote = "Das Geburtsdatum des Patienten fehlt.";

} // namespace

// Qt Test runs the private slots by name. It calls fullOrShortened_data() before fullOrShortened()
// and then runs the latter once per row, so a renamed test needs its _data slot renamed too.
class TestHeaderRules : public QObject
{
    Q_OBJECT

private slots:
    // The rows also fix which note wins when several reasons apply: age first, then group therapy,
    // then KJP, and the early begin last.
    void fullOrShortened_data()
    {
        // Each row streams its values in exactly this column order. The four flags in the middle
        // have the same type, so swapping two of them still runs but tests another case.
        QTest::addColumn<QDate>("beginn");
        QTest::addColumn<QDate>("ende");
        QTest::addColumn<QDate>("geburt");
        QTest::addColumn<bool>("gruppe");
        QTest::addColumn<bool>("kjp");
        QTest::addColumn<bool>("verfahren");
        QTest::addColumn<bool>("ausschluss");
        QTest::addColumn<bool>("full");
        QTest::addColumn<QString>("note");

        const QDate adult(1980, 5, 5);
        QTest::newRow("adult, begin after the change") << QDate(2024, 10, 15) << QDate() << adult << false << false
                                                       << true << false << true << "";
        // Born on 20.10.2006 and beginning on 15.10.2024, the patient is five days short of 18, so
        // the age note is expected.
        QTest::newRow("17 at the begin") << QDate(2024, 10, 15) << QDate() << QDate(2006, 10, 20) << false << false
                                         << true << false << false << ageNote;
        QTest::newRow("18 on the day of the begin") << QDate(2024, 10, 15) << QDate() << QDate(2006, 10, 15) << false
                                                    << false << true << false << true << "";
        // Born on 29 February: 18 on 28 February of a common year.
        QTest::newRow("29 February, day before 18") << QDate(2026, 2, 27) << QDate() << QDate(2008, 2, 29) << false
                                                    << false << true << false << false << ageNote;
        // Comparing month and day alone would give 17 here, because 28 is less than 29 and the
        // birthday would not count as reached. The rule has to treat the last day of February as
        // the birthday in a common year.
        QTest::newRow("29 February, 18 on 28 February") << QDate(2026, 2, 28) << QDate() << QDate(2008, 2, 29)
                                                        << false << false << true << false << true << "";
        // Without a birth date the age can't be checked, so the answer is false even though
        // nothing else speaks against the full form.
        QTest::newRow("no birth date") << QDate(2024, 10, 15) << QDate() << QDate() << false << false << true << false
                                       << false << birthNote;
        // This row and the next enclose the limit: 31.08.2024 still counts as early, 01.09.2024 no
        // longer does.
        QTest::newRow("begin 31.08.2024") << QDate(2024, 8, 31) << QDate() << adult << false << false << true << false
                                          << false << earlyNote;
        QTest::newRow("begin 01.09.2024") << QDate(2024, 9, 1) << QDate() << adult << false << false << true << false
                                          << true << "";
        QTest::newRow("early begin and group therapy") << QDate(2024, 8, 31) << QDate() << adult << true << false
                                                       << true << false << false << groupNote;
        QTest::newRow("early begin and KJP") << QDate(2024, 8, 31) << QDate() << adult << false << true << true
                                             << false << false << kjpNote;
        // Three reasons apply at once, and the group note alone is expected. Notes are not
        // collected.
        QTest::newRow("early begin, group therapy and KJP") << QDate(2024, 8, 31) << QDate() << adult << true << true
                                                            << true << false << false << groupNote;
        QTest::newRow("KJP after the change") << QDate(2024, 10, 1) << QDate() << adult << false << true << true
                                              << false << false << kjpNote;
        QTest::newRow("group therapy after the change") << QDate(2024, 10, 1) << QDate() << adult << true << false
                                                        << true << false << false << groupNote;
        // The patient is 14 at the begin. Group therapy and the early begin apply as well, but the
        // age note is the one reported.
        QTest::newRow("age goes before group therapy") << QDate(2024, 8, 31) << QDate() << QDate(2010, 1, 1) << true
                                                       << false << true << false << false << ageNote;
        // With no begin, the missing birth date isn't reported either, and the full form stays the
        // default.
        QTest::newRow("no begin saved") << QDate() << QDate() << QDate() << false << false << false << false << true
                                        << "";
        // An end in 2026 is enough to demand a code, even with no begin. The next row ends one day
        // before 2026 and demands none.
        QTest::newRow("no begin, end 2026 without codes") << QDate() << QDate(2026, 1, 10) << adult << false << false
                                                          << false << false << false << verfahrenNote;
        QTest::newRow("no begin, end 2025 without codes") << QDate() << QDate(2025, 12, 31) << adult << false
                                                          << false << false << false << true << "";
        QTest::newRow("begin 2026 without codes") << QDate(2026, 1, 2) << QDate() << adult << false << false << false
                                                  << false << false << verfahrenNote;
        // Either kind of code satisfies the rule: here the closing EBM alone, in the next row the
        // procedure alone.
        QTest::newRow("begin 2026, closing EBM only") << QDate(2026, 1, 2) << QDate() << adult << false << false
                                                      << false << true << true << "";
        QTest::newRow("begin 2026, procedure only") << QDate(2026, 1, 2) << QDate() << adult << false << false << true
                                                    << false << true << "";
        // The begin in 2025 doesn't exempt the case, because the later end already falls in 2026.
        QTest::newRow("begin 2025, end 2026 without codes") << QDate(2025, 3, 1) << QDate(2026, 2, 1) << adult
                                                            << false << false << false << false << false
                                                            << verfahrenNote;
    }

    void fullOrShortened()
    {
        QFETCH(QDate, beginn);
        QFETCH(QDate, ende);
        QFETCH(QDate, geburt);
        QFETCH(bool, gruppe);
        QFETCH(bool, kjp);
        QFETCH(bool, verfahren);
        QFETCH(bool, ausschluss);
        QFETCH(bool, full);
        QFETCH(QString, note);

        HeaderFacts facts;
        facts.beginn = beginn;
        facts.ende = ende;
        facts.geburt = geburt;
        facts.gruppentherapie = gruppe;
        facts.kinderJugend = kjp;
        facts.verfahrenChosen = verfahren;
        facts.ausschlussChosen = ausschluss;

        // The preset text shows what happens to the caller's string: it stays untouched when the
        // answer is full, and otherwise it is replaced, not appended to.
        QString notes = "earlier run";
        QCOMPARE(isFullDocumentation(facts, &notes), full);
        QCOMPARE(notes, full ? QString("earlier run") : note);
        // Without notes only the answer comes back.
        QCOMPARE(isFullDocumentation(facts, nullptr), full);
    }

    // Whether the wizard looks at the dates for its second and third
    // procedure combos at all, and whether it offers them.
    void procedureYears_data()
    {
        QTest::addColumn<QDate>("beginn");
        QTest::addColumn<QDate>("ende");
        QTest::addColumn<bool>("decides");
        QTest::addColumn<bool>("required");

        // Stands for a date edit nobody has filled in. It lies one day before 2024, so it must not
        // count as a date that decides anything.
        const QDate emptyEdit(2023, 12, 31);
        QTest::newRow("no dates") << QDate() << QDate() << false << false;
        QTest::newRow("both edits empty") << emptyEdit << emptyEdit << false << false;
        QTest::newRow("dates of 2020 and 2023") << QDate(2020, 3, 1) << QDate(2023, 6, 30) << false << false;
        QTest::newRow("begin 01.01.2024") << QDate(2024, 1, 1) << QDate() << true << false;
        // An end alone can decide, and 01.01.2024 is the first day that does so.
        QTest::newRow("end 01.01.2024") << emptyEdit << QDate(2024, 1, 1) << true << false;
        QTest::newRow("begin and end 2025") << QDate(2025, 1, 2) << QDate(2025, 12, 31) << true << false;
        QTest::newRow("begin 01.01.2026") << QDate(2026, 1, 1) << QDate() << true << true;
        QTest::newRow("begin 2025, end 2026") << QDate(2025, 3, 1) << QDate(2026, 1, 1) << true << true;
        // One date in range is enough: the begin in 2022 is too old for both rules, yet the end in
        // 2026 makes both true.
        QTest::newRow("old begin, end 2026") << QDate(2022, 5, 5) << QDate(2026, 2, 1) << true << true;
    }

    void procedureYears()
    {
        QFETCH(QDate, beginn);
        QFETCH(QDate, ende);
        QFETCH(bool, decides);
        QFETCH(bool, required);
        QCOMPARE(datesDecideExtraVerfahren(beginn, ende), decides);
        QCOMPARE(procedureCodeRequired(beginn, ende), required);
    }

    void age_data()
    {
        QTest::addColumn<QDate>("beginn");
        QTest::addColumn<QDate>("geburt");
        QTest::addColumn<int>("years");
        QTest::addColumn<QString>("label");
        QTest::newRow("birthday passed") << QDate(2024, 10, 15) << QDate(1980, 5, 5) << 44 << "44";
        QTest::newRow("day before the birthday") << QDate(2024, 10, 14) << QDate(2006, 10, 15) << 17 << "17";
        QTest::newRow("on the birthday") << QDate(2024, 10, 15) << QDate(2006, 10, 15) << 18 << "18";
        // The years differ by 24, but March comes before the birthday in April, so one is taken
        // off and 23 remains.
        QTest::newRow("earlier month") << QDate(2024, 3, 20) << QDate(2000, 4, 1) << 23 << "23";
        // The year difference is 0, less one for the birthday not yet reached. The label stays
        // empty for a negative age.
        QTest::newRow("begin before birth") << QDate(2024, 1, 1) << QDate(2024, 6, 1) << -1 << "";
        // A null QDate has year 0, so the plain number is 2024 - 0 = 2024. yearsBetween passes
        // such values on, and ageText turns them into an empty label.
        QTest::newRow("no birth date") << QDate(2024, 10, 15) << QDate() << 2024 << "";
        // Year 0 minus 1980 is -1980, and month 0 lies before May, which takes off one more.
        QTest::newRow("no begin") << QDate() << QDate(1980, 5, 5) << -1981 << "";
        // The empty date edit holds 31.12.2023, which is no begin.
        QTest::newRow("empty date edit") << QDate(2023, 12, 31) << QDate(1980, 5, 5) << 43 << "";
    }

    void age()
    {
        QFETCH(QDate, beginn);
        QFETCH(QDate, geburt);
        QFETCH(int, years);
        QFETCH(QString, label);
        QCOMPARE(yearsBetween(beginn, geburt), years);
        QCOMPARE(ageText(beginn, geburt), label);
    }

    void verfahrenCatalog()
    {
        const VerfahrenCatalog catalog = getVerfahrenCatalog();
        // The size and both end keys are pinned, so a code added to or removed from the catalog
        // needs a change here as well.
        QCOMPARE(catalog.size(), 12);
        QCOMPARE(catalog.firstKey(), 35401);
        QCOMPARE(catalog.lastKey(), 35435);
        QCOMPARE(getVerfahrenLabel(35421), QString("35421   Verhaltenstherapie, Kurzzeittherapie 1, Einzeltherapie"));
        QCOMPARE(getVerfahrenLabel(35405), QString("35405   Tiefenpsychologisch fundierte Langzeittherapie, Einzeltherapie"));
        QCOMPARE(getVerfahrenLabel(35435), QString("35435   Systemische Therapie, Langzeittherapie, Einzeltherapie"));
        // An unknown code gives an empty label. 35400 lies just below the first key.
        QVERIFY(getVerfahrenLabel(35400).isEmpty());
        QVERIFY(getVerfahrenLabel(0).isEmpty());

        // Empty entries are dropped on joining, so the saved text doesn't tell which combo was
        // left blank. Duplicates stay, as the next check shows.
        QCOMPARE(joinVerfahren({"35401", "", "35421"}), QString("35401,35421"));
        QCOMPARE(joinVerfahren({"35401", "35401", ""}), QString("35401,35401"));
        QCOMPARE(joinVerfahren({"", "", ""}), QString(""));
        // Splitting gives three entries whatever the input holds: missing ones are filled with
        // empty strings at the end, and a fourth is cut off.
        QCOMPARE(splitVerfahren("35402"), QStringList({"35402", "", ""}));
        QCOMPARE(splitVerfahren("1,2,3,4"), QStringList({"1", "2", "3"}));
        QCOMPARE(splitVerfahren(""), QStringList({"", "", ""}));
    }

    void exclusion_data()
    {
        // Numbers 1 to 5 mean the begin diagnoses, and the final ones follow, so 8 is the third
        // final diagnosis (5 + 3).
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("excluded");
        QTest::newRow("F70.0 as third final diagnosis") << 8 << "F70.0" << true;
        // The comparison is case sensitive: the same code in capitals is excluded in the row
        // above.
        QTest::newRow("small letters") << 8 << "f70.0" << false;
        QTest::newRow("F03 at begin") << 1 << "F03" << true;
        QTest::newRow("F79.9 as fifth begin diagnosis") << 5 << "F79.9" << true;
        QTest::newRow("depression") << 2 << "F32.1" << false;
        QTest::newRow("F04 just after the dementias") << 3 << "F04" << false;
    }

    void exclusion()
    {
        QFETCH(int, slot);
        QFETCH(QString, code);
        QFETCH(bool, excluded);
        DocumentationModel documentation;
        QCOMPARE(hasExclusionDiagnosis(documentation), false);
        // Two harmless codes are set first, so an excluded code has to be found next to others.
        // For slot 1 the switch overwrites the first of them.
        documentation.setEinschlussdiagnosen1("F32.1");
        documentation.setAbschlussdiagnosen1("F41.0");
        // A row with a new slot number needs its own case here. Otherwise its code is never set
        // and the check sees just the two harmless ones.
        switch (slot) {
        case 1: documentation.setEinschlussdiagnosen1(code); break;
        case 2: documentation.setEinschlussdiagnosen2(code); break;
        case 3: documentation.setEinschlussdiagnosen3(code); break;
        case 5: documentation.setEinschlussdiagnosen5(code); break;
        case 8: documentation.setAbschlussdiagnosen3(code); break;
        }
        QCOMPARE(hasExclusionDiagnosis(documentation), excluded);
    }

    void complete_data()
    {
        // One state per page in the order of the setters in complete(), seven in total. A 2 means
        // complete; 1 and 0 don't count.
        QTest::addColumn<QList<int>>("states");
        QTest::addColumn<bool>("full");
        QTest::addColumn<bool>("complete");
        QTest::newRow("full, all complete") << QList<int>{2, 2, 2, 2, 2, 2, 2} << true << true;
        QTest::newRow("full, one partly") << QList<int>{2, 2, 2, 1, 2, 2, 2} << true << false;
        QTest::newRow("full, first and last only") << QList<int>{2, 0, 0, 0, 0, 0, 2} << true << false;
        // The same states fail for the full form in the row above. The shortened form looks at
        // just the first and last page.
        QTest::newRow("shortened, first and last") << QList<int>{2, 0, 0, 0, 0, 0, 2} << false << true;
        QTest::newRow("shortened, last partly") << QList<int>{2, 2, 2, 2, 2, 2, 1} << false << false;
    }

    void complete()
    {
        QFETCH(QList<int>, states);
        QFETCH(bool, full);
        QFETCH(bool, complete);
        DocumentationModel d;
        d.setTherapieComplete(states[0]);
        d.setAnfangsphase1Complete(states[1]);
        d.setAnfangsphase2Complete(states[2]);
        d.setTherapieverauf1Complete(states[3]);
        d.setTherapieverauf2Complete(states[4]);
        d.setAbschlussphaseComplete(states[5]);
        d.setTherapieendeComplete(states[6]);
        QCOMPARE(isCaseComplete(d, full), complete);
    }

    void caseIdentifiers()
    {
        const QString guid = newVorgangGuid();
        // Expects lower-case hex digits in groups of 8-4-4-4-12, braces included. On a mismatch
        // the message shows the generated value.
        QVERIFY2(QRegularExpression("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$")
                     .match(guid)
                     .hasMatch(),
                 qPrintable(guid));
        QVERIFY(newVorgangGuid() != guid);

        // The number is built from the case number, year and quarter of the date, and the counter.
        // August gives quarter 3.
        QCOMPARE(buildInternVorgangNr(42, QDate(2025, 8, 14), "2"), QString("42_2025Q3_2"));
        // The counter is read from an existing number and carried over, while the case number and
        // quarter are new.
        QCOMPARE(buildInternVorgangNr(43, QDate(2026, 1, 2), internVorgangCounter("42_2025Q3_2")),
                 QString("43_2026Q1_2"));
        QCOMPARE(buildInternVorgangNr(7, QDate(2025, 12, 31), "1"), QString("7_2025Q4_1"));
        QCOMPARE(buildInternVorgangNr(7, QDate(2025, 4, 1), "3"), QString("7_2025Q2_3"));
        // Before the therapy has ended only the counter is settled.
        QCOMPARE(buildInternVorgangNr(7, QDate(), "3"), QString("7__3"));
        // The counter is the part after the last underscore, even when the quarter is empty. Text
        // without an underscore is returned whole.
        QCOMPARE(internVorgangCounter("7__3"), QString("3"));
        QCOMPARE(internVorgangCounter("5"), QString("5"));
    }
};

// The moc include below has to come after the class, since Q_OBJECT is used in a .cpp file and the
// generated code needs the full definition. Without it the test doesn't link.
TARV_TEST_MAIN(TestHeaderRules)
#include "tst_headerrules.moc"

/*
 * Checks which documentation cases the export selection lets through, in which order, and what
 * each exported case holds. Fixture writes an insurer, a doctor and patients with one case each
 * straight into the test database. DocumentationService then reads them back through a filter, and
 * idsOf reduces the result to ids so that membership and order are compared in one step. The key
 * lists at the top add up to the full set of keys, which is compared both with finished cases and,
 * after a few renames, with the columns of the repository's statement. The database has to be
 * started before a Fixture is built, which init() ensures for each test.
 */
#include "databaseconnection.h"
#include "docdatatest.h"
#include "documentationservice.h"
#include "testenv.h"

#include <QSqlRecord>
#include <QTimeZone>

#include <stdexcept>

// The export selection: which documentations an export run may send, and
// the values each case carries under its fixed keys.

using namespace docdatatest;
using testenv::errorText;

namespace {

// Reason codes are exported as the code itself, or as an empty text when the column holds 0 or
// NULL. They are kept apart from the answers below, where 0 and NULL stay distinct.
const QStringList reasonKeys = {
    "grund_beendigung_dieser_richttherapie", "anfangsphase_grund_kein_psychodiagnostisches_testverfahren",
    "anfangsphase_grund_kein_standardisiertes_klinisches_interview",
    "thp_verlf_grund_kein_standardisiertestest_durchgefuhrt",
    "thp_verlf_grund_kein_standard_klinisches_interview_durch",
    "thp_verlf_grund_kein_austausch_statt_hausarztin", "thp_verlf_grund_kein_austausch_statt_gemeinsam",
    "thp_verlf_grund_kein_austausch_statt_odr_klinik", "thp_verlf_grund_kein_austausch_statt_psychopharmaka",
    "thp_verlf_grund_kein_austausch_statt_mitbehand", "thp_verlf_grund_kein_entsprech_institut",
    "thp_verlf_grund_kein_ergebnis_dokumentiert", "abschluss_grund_pat_indiv_therap",
};

// A date without a value keeps its key and its date-time type but is invalid. The column
// abschluss_erf_uberpruf_pat_indiv_therap_datum is left out on purpose: caseKeysAndValues fills it
// and expects it not to be exported.
const QStringList dateKeys = {
    "anfangsphase_standardisiertes_testverfahren_datum_durchfuhrung",
    "anfangsphase_psychometrisches_testverfahren_datum_durchfuhrung",
    "anfangsphase_standard_klinisches_interview_datum_durchfuhrung", "thp_verlf_dimensionen_uberpruft_datum",
    "thp_verlf_therapieziele_uberpruft_datum", "thp_verlf_therapieziele_angepasst_datum",
    "thp_verlf_standardisiertestest_durchgefuhrt_datum", "thp_verlf_psychometrischestest_durchgefuhrt_datum",
    "thp_verlf_standard_klinisches_interview_durch_datum", "abschluss_indiv_behand_relev_datum",
    "abschluss_pat_indiv_therap_erreicht_datum", "abschluss_sofern_pat_therap_angepasst_datum",
    "erhebung_indiv_behand_dimen_durch_datum", "erhebung_inwieweit_pat_indiv_therap_datum",
};

// Answers are passed on as read, so NULL (not answered) must not turn into 0 (no). The spelling of
// each key is binding, including "sychodiagnostischestest", because selectionColumns compares
// these names with the column names of the statement.
const QStringList answerKeys = {
    "anfangsphase_symptomatik_erfasst", "anfangsphase_biographische_erfasst",
    "anfangsphase_komorbiditaten_psychische", "anfangsphase_komorbiditaten_somatische",
    "anfangsphase_medikamentenanamnese_erfasst", "anfangsphase_behandlungsgeschichte_erfasst",
    "anfangsphase_einschrankungen_funktionale", "anfangsphase_gesundheitsbezogene_erfasst",
    "anfangsphase_substanzmissbrauch_vorliegt", "anfangsphase_suizidalitat_vorliegt",
    "anfangsphase_therapiemotivation_abgeklart", "anfangsphase_passung_abgeklart",
    "anfangsphase_diagnostik_durchgefuhrt", "anfangsphase_psychodiagnostisches_testverfahren",
    "anfangsphase_standardisiertes_testverfahren", "anfangsphase_psychometrisches_testverfahren",
    "anfangsphase_standardisiertes_klinisches_interview", "anfangsphase_therapieziele_anfangsphase",
    "anfangsphase_patienten_therapieziele_dokumentiert", "thp_verlf_dimensionen_uberpruft",
    "thp_verlf_therapieziele_uberpruft", "thp_verlf_therapieziele_angepasst",
    "thp_verlf_sychodiagnostischestest_durchgefuhrt", "thp_verlf_standardisiertestest_durchgefuhrt",
    "thp_verlf_psychometrischestest_durchgefuhrt", "thp_verlf_standard_klinisches_interview_durch",
    "thp_verlf_andere_arztliche_behandlung", "thp_verlf_hausarztlich_psychotherapie",
    "thp_verlf_austausch_mit_hausarztin", "thp_verlf_dokumentiert_ergebnis",
    "thp_verlf_patient_gemeinsam_behandelt", "thp_verlf_austausch_facharztin",
    "thp_verlf_ergebnis_dokumentiert_gemeinsam", "thp_verlf_pat_behand_von_odr_wahr_anderer_klinik",
    "thp_verlf_austausch_entsprechenden_klinik", "thp_verlf_dokumentiert_ergebnis_odr_klinik",
    "thp_verlf_anderen_medikation_mit_psychopharmaka", "thp_verlf_austausch_mit_verordnenden_arztin",
    "thp_verlf_dokumentiert_ergebnis_psychopharmaka", "thp_verlf_nicht_arztliche_therapie_erhalten",
    "thp_verlf_austausch_mit_nicht_arztlich_mitbehand", "thp_verlf_dokumentiert_ergebnis_mitbehand",
    "thp_verlf_patient_sozialpsychiatrische_institut", "thp_verlf_austausch_mit_entsprech_institut",
    "thp_verlf_ergebnis_dokument_entsprech_institut", "thp_verlf_psychiatrische_hausliche",
    "thp_verlf_psychiatrischen_hausliche_krankenpfleg", "thp_verlf_ergebnis_dokument_hausliche_krankenpfleg",
    "abschluss_pat_indiv_therap_verlf", "abschluss_indiv_behand_relev", "abschluss_pat_indiv_therap_erreicht",
    "abschluss_sofern_pat_therap_angepasst", "abschluss_individ_behand_notwend_ansch",
    "abschluss_erf_psypeut_gesprch", "abschluss_erf_ansch_rezidivprophylaxe",
    "abschluss_erf_ansch_weiterbehand_fach", "abschluss_erf_ansch_nichtarzt_ehandelnde",
    "abschluss_erf_ansch_vers_sozialpsy", "abschluss_erf_ansch_stat_leistbring",
    "erhebung_indiv_behand_dimen_durch", "erhebung_inwieweit_pat_indiv_therap",
};

// Every key of an export case.
QStringList exportCaseKeys()
{
    // These 11 keys, 20 + 20 diagnoses, 13 reasons, 14 dates, 61 answers and 15 keys of patient,
    // insurer and psychotherapist make 154. Adding or dropping a key changes that total, which
    // caseKeysAndValues checks, and the 153 in selectionColumns.
    QStringList keys = {"documentation_id", "therapie_beginn", "enddatum_richtlinientherapie", "therapieende",
                        "gruppentherapie", "behandlung_kinder_jugend", "ausschluss", "verfahren", "vorgang_nr",
                        "vorgang_guid", "intern_vorgang_nr"};
    // The numbering starts at 1 and has no leading zero: einschlussdiagnosen_1 to
    // einschlussdiagnosen_20.
    for (int i = 1; i <= 20; ++i)
        keys << QString("einschlussdiagnosen_%1").arg(i);
    for (int i = 1; i <= 20; ++i)
        keys << QString("abschlussdiagnosen_%1").arg(i);
    keys << reasonKeys << dateKeys << answerKeys;
    keys << "geburtsdatum" << "geschlecht" << "titel" << "namensvorsatz" << "namenszusatz" << "familienname"
         << "vorname" << "strasse" << "plz" << "stadt" << "land" << "status" << "nr_of_documentations"
         << "krankenkassenummer" << "profile";
    // The comparison with exportCase.keys() is a list comparison, so the order counts as well.
    // Sorting lets the keys above stay grouped by meaning.
    keys.sort();
    return keys;
}

// Rows that the cases of one test share. Building it already writes to the database, so it belongs
// inside a test body, after init() has run.
struct Fixture
{
    int insurance = 0;
    int doctor = 0;
    // Counts the patients made so far, so that each one gets an insured number of its own.
    int patients = 0;

    Fixture()
    {
        // Nine digits starting with 101 pass the insurer condition. eachConditionSelects shows
        // that a tenth digit or another prefix does not.
        insurance = insertInsurance("101234567");
        // The 5 comes back as "profile" in the exported case, see caseKeysAndValues.
        doctor = insertDoctor(5);
    }

    // A case that every condition of the selection lets through; the
    // statement afterwards changes one thing of its patient or of itself.
    int exportableCase(const QString &patientChange = QString(), const QString &caseChange = QString(),
                       const QString &endDate = "2025-03-31")
    {
        // Pads the counter to nine digits after the letter: the first patient gets A000000001, the
        // second A000000002. One capital letter and nine digits is the form that the selection
        // accepts.
        const int patient = insertPatient(insurance, QString("A%1").arg(++patients, 9, 10, QChar('0')));
        // RETURNING id makes the INSERT yield a value, so cell() can deliver the new id without a
        // second query.
        const int id = cell("INSERT INTO documentations (patient_id, psychotherapeut_id, enddatum_richtlinientherapie, "
                            "complete, sys_created) VALUES (:patient, :doctor, :end, true, NOW()) RETURNING id",
                            {{"patient", patient}, {"doctor", doctor}, {"end", endDate}})
                           .toInt();
        // The text is pasted in as the SET part, so it may hold several assignments separated by
        // commas. It must not contain a marker such as %2, which the second arg() would replace.
        // An empty text has to be skipped, since SET without an assignment is not valid SQL.
        if (!patientChange.isEmpty())
            sql(QString("UPDATE patients SET %1 WHERE id = %2").arg(patientChange).arg(patient));
        // Runs after the insert, so it can also overwrite what the insert has just set, such as
        // patient_id, complete or the end date.
        if (!caseChange.isEmpty())
            sql(QString("UPDATE documentations SET %1 WHERE id = %2").arg(caseChange).arg(id));
        return id;
    }
};

// Keeps the order of the result, so comparing the ids also checks the sorting. A case without the
// key "documentation_id" would appear as 0 and fail the comparison.
QList<int> idsOf(const ExportCaseList &cases)
{
    QList<int> ids;
    for (const ExportCase &exportCase : cases)
        ids << exportCase.value("documentation_id").toInt();
    return ids;
}

// A quarter or year of 0 means no restriction by that part. filter(2, 0) therefore asks for the
// second quarter of any year, and filter(0, 0) gives the same cases as an empty ExportFilter.
ExportFilter filter(int quarter, int year, bool selective = false)
{
    return {{"quartal", quarter}, {"zeitraum", year}, {"isSelectivChecked", selective}};
}

} // namespace

// The tests compare complete result lists, so they depend on a database that holds no cases from
// an earlier test.
class TestExportSelection : public QObject
{
    Q_OBJECT

    testenv::PracticeDatabase practice;

private slots:
    // Qt Test calls init() before and cleanup() after each test function, also when that function
    // has failed. This matters for failingSelectionKeepsTheText, which renames a table and does
    // not rename it back.
    void init() { practice.start(); }
    void cleanup() { practice.finish(); }

    void emptyPeriodGivesNoCases()
    {
        DocumentationService service;
        Fixture fixture;
        fixture.exportableCase();
        // The case ends on 2025-03-31, so the year 2024 finds nothing, and that has to be an empty
        // list instead of an error. The next check finds the same case without a filter, which
        // proves that only the period kept it out.
        QVERIFY(service.getExportDocumentations(filter(0, 2024)).isEmpty());
        QCOMPARE(service.getExportDocumentations(ExportFilter()).size(), 1);
    }

    // Each case but the listed ones breaks exactly one condition.
    void eachConditionSelects()
    {
        DocumentationService service;
        Fixture f;
        // The unchanged case is the control: if it were not selected, the absence of the others
        // would prove nothing.
        const int adult = f.exportableCase();
        f.exportableCase({}, "psychotherapeut_id = NULL");
        f.exportableCase({}, "patient_id = NULL");
        f.exportableCase("insurance_id = NULL");
        f.exportableCase({}, "enddatum_richtlinientherapie = NULL");
        f.exportableCase("versicherten_nr = NULL");
        // The lower-case letter and, in the next case, two letters with eight digits both keep the
        // length of ten. A check of the length alone would let them through.
        f.exportableCase("versicherten_nr = 'a123456789'");
        f.exportableCase("versicherten_nr = 'AB12345678'");
        f.exportableCase("privat_patient = true");
        // NULL counts as not private, so this case is selected. Compare status and complete, where
        // NULL keeps the case out.
        const int privateUnknown = f.exportableCase("privat_patient = NULL");
        f.exportableCase("status = NULL");
        f.exportableCase("status = 1");
        // 18 tomorrow: still 17, also where months and days add up to 18 years.
        f.exportableCase("geburtsdatum = CURRENT_DATE - INTERVAL '18 years' + INTERVAL '1 day'");
        // The limit is inclusive: on the 18th birthday itself the case is exported.
        const int eighteenToday = f.exportableCase("geburtsdatum = CURRENT_DATE - INTERVAL '18 years'");
        // 17 when the therapy began, 18 now: the age counts on the day of the run.
        const int grownUp = f.exportableCase("geburtsdatum = CURRENT_DATE - INTERVAL '18 years 1 month'",
                                             "therapie_beginn = CURRENT_DATE - INTERVAL '2 months'");
        // Ten digits with the right prefix 101, so only the length is wrong. The next insurer has
        // nine digits and only the wrong prefix.
        const int longNumber = insertInsurance("1012345678");
        f.exportableCase(QString("insurance_id = %1").arg(longNumber));
        const int otherPrefix = insertInsurance("201234567");
        f.exportableCase(QString("insurance_id = %1").arg(otherPrefix));
        f.exportableCase({}, "complete = false");
        f.exportableCase({}, "complete = NULL");
        // A selective contract does not rule the case out for good. It moves the case to the run
        // with isSelectivChecked set, while NULL counts as no selective contract.
        const int selective = f.exportableCase("selektiv_vertrag = true");
        const int selectiveUnknown = f.exportableCase("selektiv_vertrag = NULL");

        // All cases here share one end date, and they come back with the last inserted first.
        QCOMPARE(idsOf(service.getExportDocumentations(ExportFilter())),
                 (QList<int>{selectiveUnknown, grownUp, eighteenToday, privateUnknown, adult}));
        QCOMPARE(idsOf(service.getExportDocumentations(filter(0, 0, false))),
                 (QList<int>{selectiveUnknown, grownUp, eighteenToday, privateUnknown, adult}));
        // The switch replaces the ordinary cases and does not add to them: only the selective case
        // is left.
        QCOMPARE(idsOf(service.getExportDocumentations(filter(0, 0, true))), (QList<int>{selective}));
    }

    void yearAndQuarter()
    {
        DocumentationService service;
        Fixture f;
        // The dates lie directly on both sides of the quarter limits, so a limit that is off by
        // one day changes at least one of the lists below.
        const int lastOfQ1 = f.exportableCase({}, {}, "2025-03-31");
        const int firstOfQ2 = f.exportableCase({}, {}, "2025-04-01");
        const int lastOfQ2 = f.exportableCase({}, {}, "2025-06-30");
        const int firstOfQ3 = f.exportableCase({}, {}, "2025-07-01");
        const int nextYearQ2 = f.exportableCase({}, {}, "2026-05-01");
        const int previousYear = f.exportableCase({}, {}, "2024-12-31");

        // Both ends belong to the quarter: 1 April and 30 June are in, 31 March and 1 July are
        // out.
        QCOMPARE(idsOf(service.getExportDocumentations(filter(2, 2025))), (QList<int>{lastOfQ2, firstOfQ2}));
        QCOMPARE(idsOf(service.getExportDocumentations(filter(1, 2025))), (QList<int>{lastOfQ1}));
        QCOMPARE(idsOf(service.getExportDocumentations(filter(0, 2025))),
                 (QList<int>{firstOfQ3, lastOfQ2, firstOfQ2, lastOfQ1}));
        // Without a year the quarter matches in each year, so May 2026 joins the two dates of
        // 2025.
        QCOMPARE(idsOf(service.getExportDocumentations(filter(2, 0))), (QList<int>{nextYearQ2, lastOfQ2, firstOfQ2}));
        QCOMPARE(idsOf(service.getExportDocumentations(filter(4, 0))), (QList<int>{previousYear}));
        QCOMPARE(service.getExportDocumentations(filter(0, 0)).size(), 6);
    }

    void caseKeysAndValues()
    {
        DocumentationService service;
        Fixture f;
        // Sets at least one value of each kind that is checked below. It also fills two columns
        // that must not be exported, so their absence later cannot be put down to NULL.
        const int id = f.exportableCase(
            "titel = NULL, plz = NULL, geschlecht = 2, stadt = 'Köln', geburtsdatum = '1980-05-17 00:00'",
            "therapie_beginn = '2025-01-15', verfahren = '1,2', gruppentherapie = NULL, behandlung_kinder_jugend = "
            "true, ausschluss = '88131', thp_verlf_grund_kein_entsprech_institut = 2, "
            "grund_beendigung_dieser_richttherapie = 0, anfangsphase_symptomatik_erfasst = 1, "
            "anfangsphase_biographische_erfasst = 0, thp_verlf_dimensionen_uberpruft_datum = '2025-02-10', "
            "abschluss_erf_uberpruf_pat_indiv_therap_datum = '2025-02-11', einschlussdiagnosen_1 = 'F32.1', "
            "abschlussdiagnosen_1 = 'F33.0', vorgang_nr = 'V-1', therapie_complete = 2");
        // Inserted second, so it comes first in the result: cases.at(0) is the plain case and
        // cases.at(1) the one with the values.
        const int plain = f.exportableCase();

        const ExportCaseList cases = service.getExportDocumentations(ExportFilter());
        QCOMPARE(idsOf(cases), (QList<int>{plain, id}));
        const QStringList expectedKeys = exportCaseKeys();
        QCOMPARE(expectedKeys.size(), 154);
        // Both cases must have the full set of keys, although most columns of the plain one are
        // unset. A column without a value still keeps its key.
        for (const ExportCase &exportCase : cases)
            QCOMPARE(exportCase.keys(), expectedKeys);

        const ExportCase c = cases.at(1);
        QCOMPARE(c.value("documentation_id").toInt(), id);
        QCOMPARE(c.value("verfahren").toString(), QString("1,2"));
        QCOMPARE(c.value("vorgang_nr").toString(), QString("V-1"));
        // The first inclusion and the first final diagnosis differ on purpose, so mixing up the
        // two groups would be noticed.
        QCOMPARE(c.value("einschlussdiagnosen_1").toString(), QString("F32.1"));
        QCOMPARE(c.value("abschlussdiagnosen_1").toString(), QString("F33.0"));
        QVERIFY(c.value("einschlussdiagnosen_2").isNull());

        // Integers.
        QCOMPARE(c.value("gruppentherapie").typeId(), QMetaType::Int);
        // The column was set to NULL, yet the export carries the integer 0. The flag set to true
        // becomes the integer 1.
        QCOMPARE(c.value("gruppentherapie").toInt(), 0);
        QCOMPARE(c.value("behandlung_kinder_jugend").typeId(), QMetaType::Int);
        QCOMPARE(c.value("behandlung_kinder_jugend").toInt(), 1);
        QCOMPARE(c.value("ausschluss").typeId(), QMetaType::Int);
        // The text '88131' is delivered as a number. In the plain case, which sets nothing here,
        // the value is the integer 0; an empty text would not equal QVariant(0).
        QCOMPARE(c.value("ausschluss").toInt(), 88131);
        QCOMPARE(cases.at(0).value("ausschluss"), QVariant(0));

        // Reason codes: the code, or an empty text for none.
        QCOMPARE(c.value("thp_verlf_grund_kein_entsprech_institut").toInt(), 2);
        // The column holds 0, which stands for no reason and so becomes an empty text. The type is
        // checked too, because toString() alone would not reveal another type.
        QCOMPARE(c.value("grund_beendigung_dieser_richttherapie").typeId(), QMetaType::QString);
        QCOMPARE(c.value("grund_beendigung_dieser_richttherapie").toString(), QString(""));
        QCOMPARE(c.value("anfangsphase_grund_kein_psychodiagnostisches_testverfahren").typeId(), QMetaType::QString);
        // QCOMPARE treats a null and an empty QString as equal, so only isNull() shows that an
        // unset reason arrives as a real empty text.
        QVERIFY(!c.value("anfangsphase_grund_kein_psychodiagnostisches_testverfahren").isNull());

        // Answers as read: 1, 0, or NULL.
        QCOMPARE(c.value("anfangsphase_symptomatik_erfasst").toInt(), 1);
        // toInt() gives 0 for NULL as well, so the answer 0 is only proven together with this
        // check.
        QVERIFY(!c.value("anfangsphase_biographische_erfasst").isNull());
        QCOMPARE(c.value("anfangsphase_biographische_erfasst").toInt(), 0);
        QVERIFY(c.value("thp_verlf_andere_arztliche_behandlung").isNull());

        // End date: the text, and the same date and clock time labelled UTC.
        QCOMPARE(c.value("therapieende").toString(), QString("31.03.2025"));
        const QDateTime end = c.value("enddatum_richtlinientherapie").toDateTime();
        QCOMPARE(end.date(), QDate(2025, 3, 31));
        // Shows that the value is relabelled and not converted. Converting a midnight that is two
        // hours ahead of UTC would give 22:00 on 30 March and shift the end date by a day.
        QCOMPARE(end.time(), QTime(0, 0));
        QCOMPARE(end.timeZone(), QTimeZone::utc());
        const QDateTime begin = c.value("therapie_beginn").toDateTime();
        QCOMPARE(begin.date(), QDate(2025, 1, 15));
        QCOMPARE(begin.time(), QTime(0, 0));
        QCOMPARE(begin.timeZone(), QTimeZone::utc());

        // Birth date and the step dates stay in the zone they arrived in.
        const QDateTime born = c.value("geburtsdatum").toDateTime();
        QCOMPARE(born.date(), QDate(1980, 5, 17));
        QCOMPARE(born.time(), QTime(0, 0));
        // 7200 seconds are the two hours of summer time in May 1980. The February date below has
        // 3600, so the offset follows the date and is not a fixed one.
        QCOMPARE(born.offsetFromUtc(), 7200);
        QCOMPARE(c.value("thp_verlf_dimensionen_uberpruft_datum").typeId(), QMetaType::QDateTime);
        const QDateTime reviewed = c.value("thp_verlf_dimensionen_uberpruft_datum").toDateTime();
        QCOMPARE(reviewed.date(), QDate(2025, 2, 10));
        QCOMPARE(reviewed.offsetFromUtc(), 3600);
        // An unset date keeps its type, so a reader can rely on QDateTime and has to ask
        // isValid().
        QCOMPARE(c.value("erhebung_inwieweit_pat_indiv_therap_datum").typeId(), QMetaType::QDateTime);
        QVERIFY(!c.value("erhebung_inwieweit_pat_indiv_therap_datum").toDateTime().isValid());

        // Patient, insurer and psychotherapist.
        QVERIFY(c.value("titel").isNull());
        QVERIFY(c.value("plz").isNull());
        QCOMPARE(c.value("stadt").toString(), QString("Köln"));
        QCOMPARE(c.value("geschlecht").toInt(), 2);
        QCOMPARE(c.value("familienname").toString(), QString("Muster"));
        QCOMPARE(c.value("status").toInt(), 0);
        QVERIFY(c.value("nr_of_documentations").isNull());
        QCOMPARE(c.value("krankenkassenummer").toString(), QString("101234567"));
        QCOMPARE(c.value("profile").toInt(), 5);
        // The columns id and kassen_nr go out as documentation_id and krankenkassenummer, so the
        // plain names must not appear next to them.
        QVERIFY(!c.contains("id"));
        QVERIFY(!c.contains("kassen_nr"));
        QVERIFY(!c.contains("abschluss_erf_uberpruf_pat_indiv_therap_datum"));
        QVERIFY(!c.contains("therapie_complete"));
    }

    // The statement names each source column under its plain name.
    void selectionColumns()
    {
        DocumentationRepository repository;
        // Only the column names are needed, so no Fixture is built and the result may be empty.
        const QSqlRecord row = repository.getExportSelection(ExportFilter()).record();
        QStringList names;
        for (int i = 0; i < row.count(); ++i)
            names << row.fieldName(i);
        // The order of the columns in the statement is free; only the set of names counts. A
        // column selected twice would still show up as an extra entry.
        names.sort();
        QStringList expected = exportCaseKeys();
        // Turns the case keys back into column names. Two of the removed keys are renamed columns,
        // put back below as id and kassen_nr, and therapieende is the text form of the end date
        // and has no column of its own. That gives 154 - 3 + 2 = 153.
        expected.removeOne("documentation_id");
        expected.removeOne("therapieende");
        expected.removeOne("krankenkassenummer");
        expected << "id" << "kassen_nr";
        expected.sort();
        QCOMPARE(expected.size(), 153);
        QCOMPARE(names, expected);
    }

    void failingSelectionKeepsTheText()
    {
        DocumentationService service;
        // Without its table the statement fails in the database, whatever rows there are, so no
        // Fixture is needed.
        sql("ALTER TABLE insurances RENAME TO insurances_gone");
        const QString error = errorText([&] { service.getExportDocumentations(ExportFilter()); });
        // The message has to start with the fixed text and still carry the database's own words,
        // here recognised by the table name. Losing either part would hide where or why the export
        // failed.
        QVERIFY2(error.startsWith("Error when getting documentation list: "), qPrintable(error));
        QVERIFY2(error.contains("insurances"), qPrintable(error));
    }
};

// The moc output is included below because the class with Q_OBJECT is declared in a source file
// and not in a header.
DOCDATA_TEST_MAIN(TestExportSelection)
#include "tst_exportselection.moc"

/*
 * Drives seven questionnaire pages the way a user does and checks what ends up in the
 * documentations table. A typical test opens a new case on a page, answers through the widgets,
 * lets the page write into a DocumentationModel, stores that step through the service and compares
 * columns or a reopened page. Much of the work lies in tables: page() links widget names, columns
 * and visibility, while data methods spell out actions and expectations as small strings that
 * helpers parse. The database must be started before the service exists and finished after it is
 * gone.
 */
#include "documentationformstapeabschlussphase.h"
#include "documentationformstapeanfangsphase1.h"
#include "documentationformstapeanfangsphase2.h"
#include "documentationformstapetherapie.h"
#include "documentationformstapetherapieende.h"
#include "documentationformstapetherapieverlauf1.h"
#include "documentationformstapetherapieverlauf2.h"
#include "databaseconnection.h"
#include "dateedits.h"
#include "documentationservice.h"
#include "screendriver.h"
#include "testenv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>

#include <memory>
#include <stdexcept>

// The seven questionnaire pages on screen, filled in like a user would,
// written into the case, stored through the documentation service in a real
// practice database and read back.

namespace {

// An input of a page, the column it is stored in, and the scenarios in
// which it is shown: j every question answered "Ja", n every question
// answered "Nein", x (step 5) "Ja" except the exchange questions.
struct Input
{
    // The object name findChild() looks for. For a radio pair it is the shared stem:
    // "symptomatik_erfasst" stands for the buttons "symptomatik_erfasst_yes" and
    // "symptomatik_erfasst_no".
    QString object;
    // Written out for each input because it can't be derived from the object name:
    // grund_psychodiagnostisches_testverfahren is stored in
    // anfangsphase_grund_kein_psychodiagnostisches_testverfahren, for example.
    QString column;
    // Tested by looking for the scenario's letter in it, so "jx" means shown in j and x and hidden
    // in n.
    QString shownIn;
};

// One page as the tests expect it. The order of the inputs matters: everyInputStoredInItsColumn()
// answers them from first to last and checks the visibility of an input when it reaches it, so a
// question has to stand before the inputs its answer opens.
struct PageTable
{
    // The column with the fill state of the page: the tests expect 1 for partly filled, 2 for
    // complete and NULL as long as the page has never been stored.
    QString stateColumn;
    // One letter for each scenario the page is run through; every letter becomes a data row of its
    // own.
    QString scenarios;
    // How a reason left empty is stored: NULL, or 0.
    bool emptyReasonIsNull = true;
    // The pairs answered "Nein" in scenario x while the others get "Ja". It stays empty for pages
    // that have no x among their scenarios.
    QStringList noInMixed;
    QList<Input> inputs;
};

// Step 5 hands this list over as noInMixed. With these seven pairs on "Nein" the reason boxes open
// and the result questions close, which neither j nor n can reach: j answers the exchange "Ja" and
// n never gets past the first question.
const QStringList exchangePairs = {
    "austausch_mit_hausarztin",          "austausch_facharztin",
    "austausch_entsprechenden_klinik",   "austausch_mit_verordnenden_arztin",
    "austausch_mit_nicht_arztlich_mitbehand", "austausch_mit_entsprech_institut",
    "psychiatrischen_hausliche_krankenpfleg",
};

// Builds the inputs of step 5: the leading question plus four inputs for each of seven providers,
// 29 in all. Within a group the involvement comes before the exchange, and the exchange before the
// result and the reason, in the order in which answers open them.
QList<Input> providerInputs()
{
    // involvement, exchange, result, reason of the seven providers
    const QList<QStringList> groups = {
        {"hausarztlich_psychotherapie", "thp_verlf_hausarztlich_psychotherapie", "austausch_mit_hausarztin",
         "thp_verlf_austausch_mit_hausarztin", "dokumentiert_ergebnis", "thp_verlf_dokumentiert_ergebnis",
         "grund_kein_austausch_statt_hausarztin", "thp_verlf_grund_kein_austausch_statt_hausarztin"},
        {"patient_gemeinsam_behandelt", "thp_verlf_patient_gemeinsam_behandelt", "austausch_facharztin",
         "thp_verlf_austausch_facharztin", "ergebnis_dokument_hausliche_krankenpfleg_gemeinsam",
         "thp_verlf_ergebnis_dokumentiert_gemeinsam", "grund_kein_austausch_statt_gemeinsam",
         "thp_verlf_grund_kein_austausch_statt_gemeinsam"},
        {"pat_behand_von_odr_wahr_anderer_klinik", "thp_verlf_pat_behand_von_odr_wahr_anderer_klinik",
         "austausch_entsprechenden_klinik", "thp_verlf_austausch_entsprechenden_klinik",
         "dokumentiert_ergebnis_odr_klinik", "thp_verlf_dokumentiert_ergebnis_odr_klinik",
         "grund_kein_austausch_statt_odr_klinik", "thp_verlf_grund_kein_austausch_statt_odr_klinik"},
        {"anderen_medikation_mit_psychopharmaka", "thp_verlf_anderen_medikation_mit_psychopharmaka",
         "austausch_mit_verordnenden_arztin", "thp_verlf_austausch_mit_verordnenden_arztin",
         "dokumentiert_ergebnis_psychopharmaka", "thp_verlf_dokumentiert_ergebnis_psychopharmaka",
         "grund_kein_austausch_statt_psychopharmaka", "thp_verlf_grund_kein_austausch_statt_psychopharmaka"},
        {"nicht_arztliche_therapie_erhalten", "thp_verlf_nicht_arztliche_therapie_erhalten",
         "austausch_mit_nicht_arztlich_mitbehand", "thp_verlf_austausch_mit_nicht_arztlich_mitbehand",
         "dokumentiert_ergebnis_mitbehand", "thp_verlf_dokumentiert_ergebnis_mitbehand",
         "grund_kein_austausch_statt_mitbehand", "thp_verlf_grund_kein_austausch_statt_mitbehand"},
        {"patient_sozialpsychiatrische_institut", "thp_verlf_patient_sozialpsychiatrische_institut",
         "austausch_mit_entsprech_institut", "thp_verlf_austausch_mit_entsprech_institut",
         "ergebnis_dokument_entsprech_institut", "thp_verlf_ergebnis_dokument_entsprech_institut",
         "grund_kein_entsprech_institut", "thp_verlf_grund_kein_entsprech_institut"},
        {"psychiatrische_hausliche", "thp_verlf_psychiatrische_hausliche", "psychiatrischen_hausliche_krankenpfleg",
         "thp_verlf_psychiatrischen_hausliche_krankenpfleg", "ergebnis_dokument_hausliche_krankenpfleg",
         "thp_verlf_ergebnis_dokument_hausliche_krankenpfleg", "grund_kein_ergebnis_dokumentiert",
         "thp_verlf_grund_kein_ergebnis_dokumentiert"},
    };
    // The leading question is on screen in every scenario. Answered "Nein" in n it keeps the
    // provider groups closed, so it is the one input of this page marked with an n.
    QList<Input> inputs = {{"andere_arztliche_behandlung", "thp_verlf_andere_arztliche_behandlung", "jnx"}};
    // Each group is a flat list of object and column by turns, so g[0] goes with g[1], g[2] with
    // g[3] and so on. The result is shown after an exchange took place (j) and the reason after it
    // did not (x), so the two are never open together.
    for (const QStringList &g : groups) {
        inputs.append({g[0], g[1], "jx"});
        inputs.append({g[2], g[3], "jx"});
        inputs.append({g[4], g[5], "j"});
        inputs.append({g[6], g[7], "x"});
    }
    return inputs;
}

// By step number.
const PageTable &page(int step)
{
    // Built on the first call and kept until the program ends, so the returned references stay
    // valid. The entries are positional: state column, scenarios, whether an empty reason is NULL,
    // the pairs answered "Nein" in x, then the inputs. Steps 5 and 7 pass false for the third
    // value, because their reasons left empty are stored as 0.
    static const QList<PageTable> tables = {
        {"therapie_complete", "j", true, {},
         {{"behandlung_kinder_jugend_field", "behandlung_kinder_jugend", "j"},
          {"einschlussdiagnosen_1", "einschlussdiagnosen_1", "j"},
          {"einschlussdiagnosen_2", "einschlussdiagnosen_2", "j"},
          {"einschlussdiagnosen_3", "einschlussdiagnosen_3", "j"},
          {"einschlussdiagnosen_4", "einschlussdiagnosen_4", "j"},
          {"einschlussdiagnosen_5", "einschlussdiagnosen_5", "j"}}},
        {"anfangsphase1_complete", "jn", true, {},
         {{"symptomatik_erfasst", "anfangsphase_symptomatik_erfasst", "jn"},
          {"biographische_erfasst", "anfangsphase_biographische_erfasst", "jn"},
          {"komorbiditaten_psychische", "anfangsphase_komorbiditaten_psychische", "jn"},
          {"komorbiditaten_somatische", "anfangsphase_komorbiditaten_somatische", "jn"},
          {"medikamentenanamnese_erfasst", "anfangsphase_medikamentenanamnese_erfasst", "jn"},
          {"behandlungsgeschichte_erfasst", "anfangsphase_behandlungsgeschichte_erfasst", "jn"},
          {"einschrankungen_funktionale", "anfangsphase_einschrankungen_funktionale", "jn"},
          {"gesundheitsbezogene_erfasst", "anfangsphase_gesundheitsbezogene_erfasst", "jn"},
          {"substanzmissbrauch_vorliegt", "anfangsphase_substanzmissbrauch_vorliegt", "jn"},
          {"suizidalitat_vorliegt", "anfangsphase_suizidalitat_vorliegt", "jn"},
          {"therapiemotivation_abgeklart", "anfangsphase_therapiemotivation_abgeklart", "jn"},
          {"passung_abgeklart", "anfangsphase_passung_abgeklart", "jn"},
          {"diagnostik_durchgefuhrt", "anfangsphase_diagnostik_durchgefuhrt", "jn"}}},
        {"anfangsphase2_complete", "jn", true, {},
         {{"psychodiagnostisches_testverfahren", "anfangsphase_psychodiagnostisches_testverfahren", "jn"},
          {"grund_psychodiagnostisches_testverfahren", "anfangsphase_grund_kein_psychodiagnostisches_testverfahren",
           "n"},
          {"standardisiertes_testverfahren", "anfangsphase_standardisiertes_testverfahren", "j"},
          {"standardisiertes_testverfahren_datum_durchfuhrung",
           "anfangsphase_standardisiertes_testverfahren_datum_durchfuhrung", "j"},
          {"psychometrisches_testverfahren", "anfangsphase_psychometrisches_testverfahren", "j"},
          {"psychometrisches_testverfahren_datum_durchfuhrung",
           "anfangsphase_psychometrisches_testverfahren_datum_durchfuhrung", "j"},
          {"standardisiertes_klinisches_interview", "anfangsphase_standardisiertes_klinisches_interview", "jn"},
          {"standardisiertes_klinisches_interview_datum_durchfuhrung",
           "anfangsphase_standard_klinisches_interview_datum_durchfuhrung", "j"},
          {"grund_standardisiertes_klinisches_interview",
           "anfangsphase_grund_kein_standardisiertes_klinisches_interview", "n"},
          {"therapieziele_anfangsphase", "anfangsphase_therapieziele_anfangsphase", "jn"},
          {"patienten_therapieziele_dokumentiert", "anfangsphase_patienten_therapieziele_dokumentiert", "j"}}},
        {"therapieverauf1_complete", "jn", true, {},
         {{"dimensionen_uberpruft", "thp_verlf_dimensionen_uberpruft", "jn"},
          {"dimensionen_uberpruft_datum", "thp_verlf_dimensionen_uberpruft_datum", "j"},
          {"therapieziele_uberpruft", "thp_verlf_therapieziele_uberpruft", "jn"},
          {"therapieziele_uberpruft_datum", "thp_verlf_therapieziele_uberpruft_datum", "j"},
          {"therapieziele_angepasst", "thp_verlf_therapieziele_angepasst", "jn"},
          {"therapieziele_angepasst_datum", "thp_verlf_therapieziele_angepasst_datum", "j"},
          {"psychodiagnostischestest_durchgefuhrt", "thp_verlf_sychodiagnostischestest_durchgefuhrt", "jn"},
          {"grund_kein_standardisiertestest_durchgefuhrt", "thp_verlf_grund_kein_standardisiertestest_durchgefuhrt",
           "n"},
          {"standardisiertestest_durchgefuhrt", "thp_verlf_standardisiertestest_durchgefuhrt", "j"},
          {"standardisiertestest_durchgefuhrt_datum", "thp_verlf_standardisiertestest_durchgefuhrt_datum", "j"},
          {"psychometrischestest_durchgefuhrt", "thp_verlf_psychometrischestest_durchgefuhrt", "j"},
          {"psychometrischestest_durchgefuhrt_datum", "thp_verlf_psychometrischestest_durchgefuhrt_datum", "j"},
          {"standard_klinisches_interview_durch", "thp_verlf_standard_klinisches_interview_durch", "jn"},
          {"standard_klinisches_interview_durch_datum", "thp_verlf_standard_klinisches_interview_durch_datum", "j"},
          {"grund_kein_standard_klinisches_interview_durch",
           "thp_verlf_grund_kein_standard_klinisches_interview_durch", "n"}}},
        {"therapieverauf2_complete", "jnx", false, exchangePairs, providerInputs()},
        {"abschlussphase_complete", "jn", true, {},
         {{"abschluss_pat_indiv_therap_verlf", "abschluss_pat_indiv_therap_verlf", "jn"},
          {"abschluss_indiv_behand_relev", "abschluss_indiv_behand_relev", "j"},
          {"abschluss_indiv_behand_relev_datum", "abschluss_indiv_behand_relev_datum", "j"},
          {"abschluss_grund_pat_indiv_therap", "abschluss_grund_pat_indiv_therap", "n"},
          {"abschluss_pat_indiv_therap_erreicht", "abschluss_pat_indiv_therap_erreicht", "j"},
          {"abschluss_pat_indiv_therap_erreicht_datum", "abschluss_pat_indiv_therap_erreicht_datum", "j"},
          {"abschluss_sofern_pat_therap_angepasst", "abschluss_sofern_pat_therap_angepasst", "j"},
          {"abschluss_sofern_pat_therap_angepasst_datum", "abschluss_sofern_pat_therap_angepasst_datum", "j"},
          {"abschluss_individ_behand_notwend_ansch", "abschluss_individ_behand_notwend_ansch", "jn"},
          {"abschluss_erf_psypeut_gesprch", "abschluss_erf_psypeut_gesprch", "j"},
          {"abschluss_erf_ansch_rezidivprophylaxe", "abschluss_erf_ansch_rezidivprophylaxe", "j"},
          {"abschluss_erf_ansch_weiterbehand_fach", "abschluss_erf_ansch_weiterbehand_fach", "j"},
          {"abschluss_erf_ansch_nichtarzt_ehandelnde", "abschluss_erf_ansch_nichtarzt_ehandelnde", "j"},
          {"abschluss_erf_ansch_vers_sozialpsy", "abschluss_erf_ansch_vers_sozialpsy", "j"},
          {"abschluss_erf_ansch_stat_leistbring", "abschluss_erf_ansch_stat_leistbring", "j"},
          {"abschluss_erf_uberpruf_pat_indiv_therap_datum", "abschluss_erf_uberpruf_pat_indiv_therap_datum", "jn"}}},
        {"therapieende_complete", "jn", false, {},
         {{"enddatum_richtlinientherapie", "enddatum_richtlinientherapie", "jn"},
          {"ausschluss_field", "ausschluss", "jn"},
          {"grund_beendigung_dieser_richttherapie", "grund_beendigung_dieser_richttherapie", "jn"},
          {"erhebung_indiv_behand_dimen_durch", "erhebung_indiv_behand_dimen_durch", "jn"},
          {"erhebung_indiv_behand_dimen_durch_datum", "erhebung_indiv_behand_dimen_durch_datum", "j"},
          {"erhebung_inwieweit_pat_indiv_therap", "erhebung_inwieweit_pat_indiv_therap", "jn"},
          {"erhebung_inwieweit_pat_indiv_therap_datum", "erhebung_inwieweit_pat_indiv_therap_datum", "j"},
          {"abschlussdiagnosen_1", "abschlussdiagnosen_1", "jn"},
          {"abschlussdiagnosen_2", "abschlussdiagnosen_2", "jn"},
          {"abschlussdiagnosen_3", "abschlussdiagnosen_3", "jn"},
          {"abschlussdiagnosen_4", "abschlussdiagnosen_4", "jn"},
          {"abschlussdiagnosen_5", "abschlussdiagnosen_5", "jn"}}},
    };
    // Steps count from 1 and the list from 0, so step 1 is tables[0] and step 7 is tables[6].
    // Other step numbers have no entry and must not be passed.
    return tables[step - 1];
}

// The full text is compared with the exception's message, so a changed word or blank shows up as a
// failure. refusal("Anfangsphase-1") puts "(#Anfangsphase-1#)" into the sentence, with the number
// signs kept around the page name.
QString refusal(const QString &pageName)
{
    return QString("Sie müssen mindestens ein Feld in der aktuellen Seite (#%1#) ausfüllen, um das Bogen "
                   "speichern zu können.")
        .arg(pageName);
}

// Like the two helpers below it returns null when no widget has both this name and this type. The
// tests rely on that: they try the kinds in turn and the first one that isn't null decides how the
// input is handled.
QComboBox *combo(QWidget *page, const QString &name)
{
    return page->findChild<QComboBox *>(name);
}

QDateEdit *dateEdit(QWidget *page, const QString &name)
{
    return page->findChild<QDateEdit *>(name);
}

QRadioButton *radio(QWidget *page, const QString &name)
{
    return page->findChild<QRadioButton *>(name);
}

// Whether an input (a radio pair by its name) is shown.
bool shown(QWidget *page, const QString &name)
{
    // The pair is tried first, through its "_yes" button, and that button answers for both. A name
    // that matches no widget at all counts as not shown.
    if (QRadioButton *yes = radio(page, name + "_yes"))
        return yes->isVisible();
    auto *widget = page->findChild<QWidget *>(name);
    return widget && widget->isVisible();
}

// Finds an entry by the data behind it, not by its text, and returns -1 if there is none. Data is
// compared as text, so a numeric reason code 8 matches "8" just as "F32.1" matches a diagnosis.
int indexOfCode(QComboBox *box, const QString &code)
{
    for (int i = 0; i < box->count(); ++i) {
        // Without the validity check an entry that has no data would turn into an empty string and
        // match an empty code.
        if (box->itemData(i).isValid() && box->itemData(i).toString() == code)
            return i;
    }
    return -1;
}

// What a cell of documentations holds, for comparing: NULL, a date, or text.
QString cellText(const QVariant &value)
{
    // NULL comes first because toString() would make it an empty text, which could not be told
    // from an empty string in the column.
    if (value.isNull())
        return "null";
    // The day must be taken in local time. Midnight of 2024-03-05 in Berlin is 23:00 UTC on
    // 2024-03-04, so a value held in UTC would give the day before without toLocalTime().
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toLocalTime().date().toString(Qt::ISODate);
    return value.toString();
}

} // namespace

// The database and the service are shared by all tests of the class, while each test works on
// cases of its own from newCase(). The private helpers open a page, act on it, save it and compare
// columns; the slots combine them.
class TestStepPages : public QObject
{
    Q_OBJECT

private:
    testenv::PracticeDatabase practice;
    // A pointer, so that the service can be created after the database has started and dropped
    // before it is finished. The pages for steps 2, 5, 6 and 7 get the bare pointer and must not
    // be used after the reset.
    std::unique_ptr<DocumentationService> service;

    // Creates the empty page of a step and shows it. The step has to lie between 1 and 7, since
    // for other numbers no page is made and the calls after the switch would have nothing to work
    // on.
    std::unique_ptr<DocumentationStepPage> makePage(int step)
    {
        std::unique_ptr<DocumentationStepPage> made;
        switch (step) {
        case 1: made.reset(new DocumentationFormStapeTherapie); break;
        case 2: made.reset(new DocumentationFormStapeAnfangsphase1(service.get())); break;
        case 3: made.reset(new DocumentationFormStapeAnfangsphase2); break;
        case 4: made.reset(new DocumentationFormStapeTherapieVerlauf1); break;
        case 5: made.reset(new DocumentationFormStapeTherapieVerlauf2(service.get())); break;
        case 6: made.reset(new DocumentationFormStapeAbschlussphase(service.get())); break;
        case 7: made.reset(new DocumentationFormStapeTherapieEnde(service.get())); break;
        }
        // The tests ask isVisible() and send mouse clicks, and both need a page that is really on
        // screen. Showing it here, before the case is loaded, lets the loading open and close
        // inputs on a visible page.
        made->resize(1300, 900);
        made->show();
        return made;
    }

    // A page shown with a case read back from the database.
    std::unique_ptr<DocumentationStepPage> openPage(int step, int caseId)
    {
        // The unique_ptr goes to the caller, so a page closes at the end of the test that opened
        // it. Its contents come from a fresh read of the database, which makes a second call a
        // true check of what was stored.
        auto shownPage = makePage(step);
        shownPage->loadFromModel(service->getById(caseId));
        // Lay the page out as the event loop would before the user acts.
        QCoreApplication::processEvents();
        return shownPage;
    }

    // Stores an otherwise untouched header and returns the id that saveHeader() has put into the
    // record. Since every call makes another row, answers of one test or data row can't show up in
    // the next.
    int newCase()
    {
        DocumentationModel record;
        service->saveHeader(record);
        return record.id();
    }

    void setColumns(int caseId, const QString &assignments)
    {
        // Rows for a new case pass an empty text, and "SET" with nothing behind it would not be
        // valid SQL.
        if (assignments.isEmpty())
            return;
        // Writes past the pages and the service, so a test can set up stored values a page would
        // not produce itself, such as an unknown reason code. The assignments go into the
        // statement as they stand, hence the quotes around text and dates in the data rows.
        QSqlQuery query;
        QVERIFY2(query.exec(QString("UPDATE documentations SET %1 WHERE id = %2").arg(assignments).arg(caseId)),
                 qPrintable(query.lastError().text()));
    }

    QMap<QString, QString> columns(int caseId, const QStringList &names)
    {
        QMap<QString, QString> values;
        QSqlQuery query;
        // Column names can't be bound as parameters, so they are joined into the statement, while
        // the id is bound. The result is read by position, in the order of names.
        query.prepare(QString("SELECT %1 FROM documentations WHERE id = :id").arg(names.join(", ")));
        query.bindValue(":id", caseId);
        // QVERIFY leaves the function without a value and so can't be used in one that returns a
        // map. qFatal() ends the whole run instead, also when the case has no row.
        if (!query.exec() || !query.next())
            qFatal("reading documentations: %s", qPrintable(query.lastError().text()));
        for (int i = 0; i < names.size(); ++i)
            values.insert(names[i], cellText(query.value(i)));
        return values;
    }

    // "name=j" or "name=n" clicks a radio, "name=2024-03-05" sets a date,
    // "name=8" or "name=F32.1" chooses the item with that code, "name=x"
    // clicks a check box; steps separated by ";".
    void act(QWidget *onPage, const QString &steps)
    {
        // The steps run strictly in order, which lets a row answer a question and then change the
        // answer: "a=j;b=2024-03-05;a=n" would enter a date and then hide it again.
        for (const QString &step : steps.split(';', Qt::SkipEmptyParts)) {
            // The name is what stands before the first "=" and the value everything after it. Both
            // are trimmed, so blanks around the signs do no harm.
            const QString name = step.section('=', 0, 0).trimmed();
            const QString value = step.section('=', 1).trimmed();
            // Decided by the value before the kind of widget is looked up, so "j" and "n" are
            // reserved for radio pairs and can't serve as codes of a combo box.
            if (value == "j" || value == "n") {
                QRadioButton *button = radio(onPage, name + (value == "j" ? "_yes" : "_no"));
                QVERIFY2(button && button->isVisible(), qPrintable(step));
                // A real click, so the page reacts as it would to a user. The events are handled
                // at once, because an answer may open further inputs and the next step insists
                // that its input is visible.
                QTest::mouseClick(button, Qt::LeftButton);
                QCoreApplication::processEvents();
            } else if (QDateEdit *edit = dateEdit(onPage, name)) {
                // A failed check leaves act() but not the test that called it. A caller that wants
                // to stop there has to ask QTest::currentTestFailed() afterwards.
                QVERIFY2(edit->isVisible(), qPrintable(step));
                edit->setDate(QDate::fromString(value, Qt::ISODate));
            } else if (QComboBox *box = combo(onPage, name)) {
                // The code must exist in the list as well. Otherwise indexOfCode() would give -1,
                // which setCurrentIndex() takes as a request to select nothing, and the step would
                // pass unnoticed.
                QVERIFY2(box->isVisible() && indexOfCode(box, value) >= 0, qPrintable(step));
                box->setCurrentIndex(indexOfCode(box, value));
            } else if (auto *check = onPage->findChild<QCheckBox *>(name)) {
                // A click toggles the box, so one such step ticks a box that was empty and a
                // second would clear it again. The value after "=" plays no part here.
                check->click();
            } else {
                QFAIL(qPrintable("no input " + step));
            }
        }
    }

    // Saves the page into the case and stores the step; the refusal text,
    // or empty when the page was saved.
    QString saveStep(DocumentationStepPage *onPage, int step, int caseId)
    {
        // Starts from the case as it is stored now, not from the one the page was opened with.
        // Columns the page does not write therefore keep their current values.
        DocumentationModel record = service->getById(caseId);
        try {
            // A page refuses by throwing std::runtime_error, and the catch returns before
            // saveStape(), so after a refusal nothing is written to the database. Exceptions of
            // other types are not caught here and end the test.
            onPage->saveToModel(record);
        } catch (const std::runtime_error &error) {
            return QString::fromStdString(error.what());
        }
        service->saveStape(record, step);
        // A null QString equals an empty one in a comparison, so data rows can write "" for a save
        // that goes through.
        return QString();
    }

    // Every "column=value" holds in the stored case ("null" for NULL).
    void expectColumns(int caseId, const QString &expected)
    {
        // Splits a text such as "a=1;b=null" into names, kept in their written order, and a map of
        // wanted values. The words are those of cellText(): "null", a date like 2024-03-05, "true"
        // or "false", or the plain text of the value.
        QStringList names;
        QMap<QString, QString> wanted;
        for (const QString &pair : expected.split(';', Qt::SkipEmptyParts)) {
            names.append(pair.section('=', 0, 0).trimmed());
            wanted.insert(names.last(), pair.section('=', 1).trimmed());
        }
        // Rows for a refused save expect no values. Without this return the query would have an
        // empty column list.
        if (names.isEmpty())
            return;
        // One query fetches all the columns, so the values compared belong to the same state of
        // the row. The message names the column, what is stored and what was wanted, since a row
        // may check many of them.
        const QMap<QString, QString> stored = columns(caseId, names);
        for (const QString &name : names)
            QVERIFY2(stored[name] == wanted[name],
                     qPrintable(QString("%1: stored %2, expected %3").arg(name, stored[name], wanted[name])));
    }

private slots:
    // Runs once before the first test. The database has to be up before the service is made, and
    // from then on the helpers can use both.
    void initTestCase()
    {
        practice.start();
        service = std::make_unique<DocumentationService>();
    }

    // The reverse order of the setup: the service goes first, while the database it works on is
    // still there.
    void cleanupTestCase()
    {
        service.reset();
        practice.finish();
    }

    // A date of the page that holds a day, given anew: clicked anywhere (here
    // on the year) and typed, with dots, or pasted. The date given is the
    // one stored and read back; a day that does not exist is refused and
    // leaves the date held, which the page stores.
    void performedOnGivenOverTheHeldOne_data()
    {
        // A leading "|" in given marks the rows that click into the field before typing. The
        // column stored is what must come out in the end, so in refused rows it repeats the held
        // date 2024-04-01 instead of the date given.
        QTest::addColumn<QString>("way"); // "type", or how it is pasted
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("refused");
        QTest::newRow("typed after a click") << "type"
                                             << "|15032025"
                                             << "2025-03-15" << false;
        QTest::newRow("typed with dots after a click") << "type"
                                                       << "|15.03.2025"
                                                       << "2025-03-15" << false;
        // 2024 is a leap year, so this day exists and has to be taken. In another year the same
        // digits would belong among the refused rows.
        QTest::newRow("typed with dots") << "type"
                                         << "29.02.2024"
                                         << "2024-02-29" << false;
        QTest::newRow("pasted") << "ctrl+v"
                                << "10.01.2026"
                                << "2026-01-10" << false;
        QTest::newRow("pasted with Shift+Ins") << "shift+ins"
                                               << "29.02.2024"
                                               << "2024-02-29" << false;
        QTest::newRow("pasted from the context menu") << "menu"
                                                      << "10.01.2026"
                                                      << "2026-01-10" << false;
        // April has 30 days, so the pasted text has the right form but names no day. It must
        // neither be moved to a neighbouring day nor empty the field.
        QTest::newRow("pasted, a day that does not exist") << "ctrl+v"
                                                           << "31.04.2025"
                                                           << "2024-04-01" << true;
        QTest::newRow("pasted, month 13") << "ctrl+v"
                                          << "32.13.2024"
                                          << "2024-04-01" << true;
        QTest::newRow("pasted from the context menu, no date") << "menu"
                                                               << "gestern"
                                                               << "2024-04-01" << true;
        QTest::newRow("typed after a click, month 13") << "type"
                                                       << "|32.13.2024"
                                                       << "2024-04-01" << true;
        // Typed digit by digit without dots, the text looks reasonable until the month is known:
        // 31 is a fine day by itself and becomes impossible only with the 04 after it.
        QTest::newRow("typed, 31 April") << "type"
                                         << "31042025"
                                         << "2024-04-01" << true;
    }

    void performedOnGivenOverTheHeldOne()
    {
        QFETCH(QString, way);
        QFETCH(QString, given);
        QFETCH(QString, stored);
        QFETCH(bool, refused);
        const int caseId = newCase();
        // The answer has to be set together with the date. The date field is open only after a
        // "Ja", and a hidden field could not take the focus or the typed text.
        setColumns(caseId, "thp_verlf_dimensionen_uberpruft = 1, "
                           "thp_verlf_dimensionen_uberpruft_datum = '2024-04-01'");
        auto shownPage = openPage(4, caseId);
        QDateEdit *edit = dateEdit(shownPage.get(), "dimensionen_uberpruft_datum");
        QVERIFY(edit->isVisible());
        QCOMPARE(edit->text(), QString("01.04.2024"));

        // Focus comes before typing or pasting, because keys and shortcuts go to the widget that
        // has it.
        edit->setFocus();
        if (way == "type")
            typeIntoDate(edit, given);
        else
            QVERIFY(pasteInto(edit, given, way));
        // The expected date is kept in ISO form for the column and turned into the form of the
        // field here, so "2025-03-15" is looked for as "15.03.2025".
        const QString shown = QDate::fromString(stored, Qt::ISODate).toString("dd.MM.yyyy");
        // Checked before saving, so that what the user sees and what is stored are compared with
        // the same date.
        QCOMPARE(edit->text(), shown);
        QCOMPARE(isTypedDateRefused(edit), refused);
        // The save must go through in the refused rows too: the field still holds a proper date,
        // so the page has no reason to turn the user away.
        QCOMPARE(saveStep(shownPage.get(), 4, caseId), QString());
        expectColumns(caseId, "thp_verlf_dimensionen_uberpruft_datum=" + stored);

        // A page built anew and filled from the database, so the text can't come from the widget
        // that was typed into.
        auto reopened = openPage(4, caseId);
        QCOMPARE(dateEdit(reopened.get(), "dimensionen_uberpruft_datum")->text(), shown);
    }

    // Every input filled wherever it is shown, stored, and read back into a
    // fresh page; inputs the scenario hides must be hidden and stored empty.
    void everyInputStoredInItsColumn_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QChar>("scenario");
        // Makes 14 rows: one for step 1, three for step 5 and two for each of the other five
        // steps.
        for (int step = 1; step <= 7; ++step) {
            for (QChar scenario : page(step).scenarios)
                QTest::addRow("step %d, scenario %c", step, scenario.toLatin1()) << step << scenario;
        }
    }

    void everyInputStoredInItsColumn()
    {
        QFETCH(int, step);
        QFETCH(QChar, scenario);
        const PageTable &table = page(step);
        const int caseId = newCase();
        auto shownPage = openPage(step, caseId);

        QMap<QString, QString> expected;
        // The index i is used below to vary dates and list entries, so that values ending up in
        // each other's columns would be noticed.
        for (int i = 0; i < table.inputs.size(); ++i) {
            const Input &input = table.inputs[i];
            const bool visible = input.shownIn.contains(scenario);
            // Asked at the moment the input is reached, after the ones before it have been
            // answered. In scenario n of step 3 the first question has just got its "Nein", so the
            // reason behind it must be open and the two test questions must stay closed.
            QVERIFY2(shown(shownPage.get(), input.object) == visible, qPrintable(input.object));
            if (QRadioButton *yes = radio(shownPage.get(), input.object + "_yes")) {
                // In x the answer depends on the question: on step 5 the involvement gets "Ja" and
                // is stored as 1, the exchange is listed in noInMixed, gets "Nein" and is stored
                // as 0. A hidden pair has no answer and must be NULL in every scenario.
                const bool no = scenario == 'n' || (scenario == 'x' && table.noInMixed.contains(input.object));
                expected[input.column] = !visible ? "null" : no ? "0" : "1";
                if (visible) {
                    // A click instead of setChecked(), followed by the event loop, so the inputs
                    // that depend on this answer are opened or closed before the loop looks at the
                    // next one.
                    QTest::mouseClick(no ? radio(shownPage.get(), input.object + "_no") : yes, Qt::LeftButton);
                    QCoreApplication::processEvents();
                }
            } else if (QDateEdit *edit = dateEdit(shownPage.get(), input.object)) {
                // Every date input gets its own day. On step 3 the date at index 3 becomes
                // 2024-02-04 and the one at index 5 becomes 2024-02-06, so two swapped date
                // columns would not match.
                const QDate date = QDate(2024, 2, 1).addDays(i);
                expected[input.column] = visible ? date.toString(Qt::ISODate) : "null";
                if (visible)
                    edit->setDate(date);
            } else if (QComboBox *box = combo(shownPage.get(), input.object)) {
                // A different entry in every combo box, never the empty one.
                const int index = box->count() - 1 - i % (box->count() - 1);
                // The index lies between 1 and count() - 1 and so avoids entry 0; the list needs
                // at least two entries. With 378 diagnoses, i = 1 gives 377 - 1 = 376. A reason
                // list of three entries at i = 4 gives 2 - 4 % 2 = 2.
                if (visible)
                    box->setCurrentIndex(index);
                // A box the scenario hides is expected empty in the form its page uses, NULL or 0.
                // The boxes concerned are the reason lists, as the tables show the diagnosis lists
                // and the other boxes in each scenario of their page.
                expected[input.column] = visible ? box->itemData(index).toString()
                                         : table.emptyReasonIsNull ? "null"
                                                                  : "0";
            } else if (auto *check = shownPage->findChild<QCheckBox *>(input.object)) {
                // Needs no look at visible, since the single check box in the tables is shown in
                // the one scenario of its page. The column is a boolean and reads as "true".
                check->setChecked(true);
                expected[input.column] = "true";
            } else {
                // Reached when the name belongs to none of the four kinds, so a misspelt or
                // renamed input in the tables ends the test instead of being passed over.
                QFAIL(qPrintable("no input " + input.object));
            }
        }

        // With every open input filled the page may not refuse, and the state must be complete,
        // also in scenarios that keep many inputs closed: hidden inputs don't count as missing.
        QCOMPARE(saveStep(shownPage.get(), step, caseId), QString());
        expected[table.stateColumn] = "2";
        // Put into the same small notation the data rows use, so that one comparison serves both.
        QStringList pairs;
        for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
            pairs.append(it.key() + "=" + it.value());
        expectColumns(caseId, pairs.join(';'));

        // Read back, the page shows what was entered.
        auto reopened = openPage(step, caseId);
        // Visibility is checked again because this time it comes from loaded answers and not from
        // clicks. Both ways have to open the same inputs.
        for (const Input &input : table.inputs) {
            QCOMPARE(shown(reopened.get(), input.object), input.shownIn.contains(scenario));
            const QString stored = expected[input.column];
            if (QRadioButton *yes = radio(reopened.get(), input.object + "_yes")) {
                // Both buttons are compared, so a stored NULL requires that neither is checked and
                // not merely that "Ja" is off.
                QCOMPARE(yes->isChecked(), stored == "1");
                QCOMPARE(radio(reopened.get(), input.object + "_no")->isChecked(), stored == "0");
            } else if (QDateEdit *edit = dateEdit(reopened.get(), input.object)) {
                // An empty date is recognised by its text, because a date edit always holds some
                // date, even when it looks empty.
                if (stored != "null")
                    QCOMPARE(edit->date().toString(Qt::ISODate), stored);
                else
                    QCOMPARE(edit->text(), QString("--/--/----"));
            } else if (QComboBox *box = combo(reopened.get(), input.object)) {
                // NULL and 0 both mean that no reason was given, and both must leave the box
                // without a selection.
                if (stored == "null" || stored == "0")
                    QCOMPARE(box->currentIndex(), -1);
                else
                    QCOMPARE(box->currentData().toString(), stored);
            } else if (auto *check = reopened->findChild<QCheckBox *>(input.object)) {
                QVERIFY(check->isChecked());
            }
        }
    }

    // Partly filled pages, answers switched before saving, and pages with
    // nothing filled.
    void fillStateAndHiddenAnswers_data()
    {
        // Each row gives the step, what the user does in the notation of act(), the refusal text
        // or "" when saving is allowed, and the columns expected afterwards. The state in the
        // expected columns tells how the page judged itself: 1 for partial, 2 for complete.
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("actions");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("stored");

        // This page accepts being saved empty and records itself as partial, whereas the other six
        // refuse. The check box has no unanswered state, so its column holds false and not NULL.
        QTest::newRow("Therapie: nothing chosen")
            << 1 << "" << ""
            << "therapie_complete=1;behandlung_kinder_jugend=false;einschlussdiagnosen_1=null;"
               "einschlussdiagnosen_5=null";
        // One diagnosis makes the page complete, and it doesn't have to be in the first box. It
        // must stay in the box it was chosen in and not move up.
        QTest::newRow("Therapie: one diagnosis in the third box")
            << 1 << "einschlussdiagnosen_3=F32.1" << ""
            << "therapie_complete=2;einschlussdiagnosen_3=F32.1;einschlussdiagnosen_1=null;einschlussdiagnosen_2=null;"
               "einschlussdiagnosen_4=null;einschlussdiagnosen_5=null";

        QTest::newRow("Anfangsphase1: nothing answered") << 2 << "" << refusal("Anfangsphase-1") << "";
        // A "Nein" is an answer like any other: it lifts the refusal and is stored as 0, while the
        // untouched questions stay NULL.
        QTest::newRow("Anfangsphase1: only one Nein")
            << 2 << "symptomatik_erfasst=n" << ""
            << "anfangsphase1_complete=1;anfangsphase_symptomatik_erfasst=0;anfangsphase_biographische_erfasst=null;"
               "anfangsphase_diagnostik_durchgefuhrt=null";
        // The last question is left out, so that a single gap is enough to keep the page partial.
        // The one "Nein" among the answers must not be taken for a gap.
        QTest::newRow("Anfangsphase1: twelve of thirteen")
            << 2
            << "symptomatik_erfasst=j;biographische_erfasst=j;komorbiditaten_psychische=n;komorbiditaten_somatische=j;"
               "medikamentenanamnese_erfasst=j;behandlungsgeschichte_erfasst=j;einschrankungen_funktionale=j;"
               "gesundheitsbezogene_erfasst=j;substanzmissbrauch_vorliegt=j;suizidalitat_vorliegt=j;"
               "therapiemotivation_abgeklart=j;passung_abgeklart=j"
            << "" << "anfangsphase1_complete=1;anfangsphase_komorbiditaten_psychische=0;"
                     "anfangsphase_diagnostik_durchgefuhrt=null";

        QTest::newRow("Anfangsphase2: nothing answered") << 3 << "" << refusal("Anfangsphase-2") << "";
        // "Nein" opens the reason, and an open reason without a choice is stored as NULL. The
        // interview has not been answered either, so its reason is still hidden and NULL as well.
        QTest::newRow("Anfangsphase2: test Nein without reason")
            << 3 << "psychodiagnostisches_testverfahren=n" << ""
            << "anfangsphase2_complete=1;anfangsphase_psychodiagnostisches_testverfahren=0;"
               "anfangsphase_standardisiertes_testverfahren=null;anfangsphase_psychometrisches_testverfahren=null;"
               "anfangsphase_grund_kein_psychodiagnostisches_testverfahren=null;"
               "anfangsphase_grund_kein_standardisiertes_klinisches_interview=null";
        // Five inputs are enough for a complete page here. The goals answered "Nein" keep their
        // follow-up question closed, so it is NULL without being counted as missing.
        QTest::newRow("Anfangsphase2: every Nein with its reason")
            << 3
            << "psychodiagnostisches_testverfahren=n;grund_psychodiagnostisches_testverfahren=1;"
               "standardisiertes_klinisches_interview=n;grund_standardisiertes_klinisches_interview=8;"
               "therapieziele_anfangsphase=n"
            << ""
            << "anfangsphase2_complete=2;anfangsphase_grund_kein_psychodiagnostisches_testverfahren=1;"
               "anfangsphase_grund_kein_standardisiertes_klinisches_interview=8;"
               "anfangsphase_patienten_therapieziele_dokumentiert=null";
        // A full set of answers on the "Ja" side that the rows below vary. The psychometric test
        // is deliberately "Nein", so its date stays closed beside two dates that are open and
        // filled.
        const QString a2Yes = "psychodiagnostisches_testverfahren=j;standardisiertes_testverfahren=j;"
                              "standardisiertes_testverfahren_datum_durchfuhrung=2024-03-05;"
                              "psychometrisches_testverfahren=n;standardisiertes_klinisches_interview=j;"
                              "standardisiertes_klinisches_interview_datum_durchfuhrung=2024-03-06;"
                              "therapieziele_anfangsphase=j;patienten_therapieziele_dokumentiert=j";
        QTest::newRow("Anfangsphase2: Ja with dates")
            << 3 << a2Yes << ""
            << "anfangsphase2_complete=2;anfangsphase_standardisiertes_testverfahren_datum_durchfuhrung=2024-03-05;"
               "anfangsphase_psychometrisches_testverfahren=0;"
               "anfangsphase_psychometrisches_testverfahren_datum_durchfuhrung=null;"
               "anfangsphase_standard_klinisches_interview_datum_durchfuhrung=2024-03-06;"
               "anfangsphase_grund_kein_psychodiagnostisches_testverfahren=null;"
               "anfangsphase_grund_kein_standardisiertes_klinisches_interview=null";
        // Takes one step out of the full set, including its semicolon. The question still says
        // "Ja", so the date is open and empty, and that one gap turns the state from 2 to 1.
        QTest::newRow("Anfangsphase2: a shown date left empty")
            << 3 << QString(a2Yes).replace("standardisiertes_testverfahren_datum_durchfuhrung=2024-03-05;", "")
            << "" << "anfangsphase2_complete=1;anfangsphase_standardisiertes_testverfahren_datum_durchfuhrung=null";
        // Going back to "Nein" hides two tests and two dates that had already been filled in.
        // Their values must not reach the database, so all four are expected as NULL. The state is
        // partial because the reason that has now opened is empty and the interview is unanswered.
        QTest::newRow("Anfangsphase2: test switched from Ja to Nein")
            << 3
            << "psychodiagnostisches_testverfahren=j;standardisiertes_testverfahren=j;"
               "standardisiertes_testverfahren_datum_durchfuhrung=2024-03-05;psychometrisches_testverfahren=j;"
               "psychometrisches_testverfahren_datum_durchfuhrung=2024-03-07;psychodiagnostisches_testverfahren=n;"
               "therapieziele_anfangsphase=j;patienten_therapieziele_dokumentiert=n;therapieziele_anfangsphase=n"
            << ""
            << "anfangsphase2_complete=1;anfangsphase_psychodiagnostisches_testverfahren=0;"
               "anfangsphase_standardisiertes_testverfahren=null;"
               "anfangsphase_standardisiertes_testverfahren_datum_durchfuhrung=null;"
               "anfangsphase_psychometrisches_testverfahren=null;"
               "anfangsphase_psychometrisches_testverfahren_datum_durchfuhrung=null;"
               "anfangsphase_therapieziele_anfangsphase=0;anfangsphase_patienten_therapieziele_dokumentiert=null";

        QTest::newRow("Therapieverlauf1: nothing answered") << 4 << "" << refusal("Therapieverlauf-1") << "";
        // The answer alone allows the save. The date it opened is missing, and the other questions
        // are open too, so the page is partial.
        QTest::newRow("Therapieverlauf1: Ja without its date")
            << 4 << "dimensionen_uberpruft=j" << ""
            << "therapieverauf1_complete=1;thp_verlf_dimensionen_uberpruft=1;thp_verlf_dimensionen_uberpruft_datum=null";
        // Five questions on "Nein" open just two reasons, and with both chosen nothing visible is
        // left to fill. Dates and the two single tests are never opened and stay NULL.
        QTest::newRow("Therapieverlauf1: every Nein with its reason")
            << 4
            << "dimensionen_uberpruft=n;therapieziele_uberpruft=n;therapieziele_angepasst=n;"
               "psychodiagnostischestest_durchgefuhrt=n;grund_kein_standardisiertestest_durchgefuhrt=8;"
               "standard_klinisches_interview_durch=n;grund_kein_standard_klinisches_interview_durch=1"
            << ""
            << "therapieverauf1_complete=2;thp_verlf_sychodiagnostischestest_durchgefuhrt=0;"
               "thp_verlf_grund_kein_standardisiertestest_durchgefuhrt=8;"
               "thp_verlf_grund_kein_standard_klinisches_interview_durch=1;thp_verlf_dimensionen_uberpruft_datum=null;"
               "thp_verlf_standardisiertestest_durchgefuhrt=null;thp_verlf_psychometrischestest_durchgefuhrt=null";
        // The counterpart of a2Yes for step 4: dates differ from question to question, and one
        // test is "Nein" so that its date has to stay empty.
        const QString tv1Yes = "dimensionen_uberpruft=j;dimensionen_uberpruft_datum=2024-04-01;"
                               "therapieziele_uberpruft=j;therapieziele_uberpruft_datum=2024-04-02;"
                               "therapieziele_angepasst=j;therapieziele_angepasst_datum=2024-04-03;"
                               "psychodiagnostischestest_durchgefuhrt=j;standardisiertestest_durchgefuhrt=j;"
                               "standardisiertestest_durchgefuhrt_datum=2024-04-04;"
                               "psychometrischestest_durchgefuhrt=n;standard_klinisches_interview_durch=j;"
                               "standard_klinisches_interview_durch_datum=2024-04-05";
        QTest::newRow("Therapieverlauf1: Ja with dates")
            << 4 << tv1Yes << ""
            << "therapieverauf1_complete=2;thp_verlf_therapieziele_angepasst_datum=2024-04-03;"
               "thp_verlf_standardisiertestest_durchgefuhrt_datum=2024-04-04;"
               "thp_verlf_psychometrischestest_durchgefuhrt=0;thp_verlf_psychometrischestest_durchgefuhrt_datum=null;"
               "thp_verlf_grund_kein_standardisiertestest_durchgefuhrt=null;"
               "thp_verlf_grund_kein_standard_klinisches_interview_durch=null";
        // The date is the last step of the text, so here the semicolon in front of it is removed
        // with it.
        QTest::newRow("Therapieverlauf1: interview date left empty")
            << 4 << QString(tv1Yes).remove(";standard_klinisches_interview_durch_datum=2024-04-05") << ""
            << "therapieverauf1_complete=1;thp_verlf_standard_klinisches_interview_durch_datum=null";
        // The test answers given under "Ja" vanish after the switch, while the reason chosen
        // afterwards is kept. The four questions not touched by the row keep the page partial.
        QTest::newRow("Therapieverlauf1: test switched from Ja to Nein")
            << 4
            << "psychodiagnostischestest_durchgefuhrt=j;standardisiertestest_durchgefuhrt=j;"
               "standardisiertestest_durchgefuhrt_datum=2024-04-04;psychometrischestest_durchgefuhrt=j;"
               "psychometrischestest_durchgefuhrt_datum=2024-04-06;psychodiagnostischestest_durchgefuhrt=n;"
               "grund_kein_standardisiertestest_durchgefuhrt=1"
            << ""
            << "therapieverauf1_complete=1;thp_verlf_standardisiertestest_durchgefuhrt=null;"
               "thp_verlf_standardisiertestest_durchgefuhrt_datum=null;thp_verlf_psychometrischestest_durchgefuhrt=null;"
               "thp_verlf_psychometrischestest_durchgefuhrt_datum=null;"
               "thp_verlf_grund_kein_standardisiertestest_durchgefuhrt=1";

        QTest::newRow("Therapieverlauf2: nothing answered") << 5 << "" << refusal("Therapieverlauf-2") << "";
        // Starts to answer the first provider and then takes the leading "Ja" back. Everything
        // below it is hidden and cleared, and since the leading question is then the sole input
        // left on screen, the page is complete. The reasons are stored as 0 here, the answers as
        // NULL.
        QTest::newRow("Therapieverlauf2: lead Nein after answering a group")
            << 5
            << "andere_arztliche_behandlung=j;hausarztlich_psychotherapie=j;austausch_mit_hausarztin=j;"
               "dokumentiert_ergebnis=j;andere_arztliche_behandlung=n"
            << ""
            << "therapieverauf2_complete=2;thp_verlf_andere_arztliche_behandlung=0;"
               "thp_verlf_hausarztlich_psychotherapie=null;thp_verlf_austausch_mit_hausarztin=null;"
               "thp_verlf_dokumentiert_ergebnis=null;thp_verlf_grund_kein_austausch_statt_hausarztin=0;"
               "thp_verlf_grund_kein_ergebnis_dokumentiert=0";
        // The opposite of the row above: "Ja" opens the seven questions about the providers, and
        // as long as they are unanswered one answer can't complete the page.
        QTest::newRow("Therapieverlauf2: lead Ja alone")
            << 5 << "andere_arztliche_behandlung=j" << "" << "therapieverauf2_complete=1";
        // The shortest complete set of answers after a leading "Ja": no provider involved, so no
        // exchange question opens. The rows below change one provider in it by text replacement.
        const QString noneInvolved = "andere_arztliche_behandlung=j;hausarztlich_psychotherapie=n;"
                                     "patient_gemeinsam_behandelt=n;pat_behand_von_odr_wahr_anderer_klinik=n;"
                                     "anderen_medikation_mit_psychopharmaka=n;nicht_arztliche_therapie_erhalten=n;"
                                     "patient_sozialpsychiatrische_institut=n;psychiatrische_hausliche=n";
        QTest::newRow("Therapieverlauf2: no provider involved")
            << 5 << noneInvolved << ""
            << "therapieverauf2_complete=2;thp_verlf_psychiatrische_hausliche=0;"
               "thp_verlf_psychiatrischen_hausliche_krankenpfleg=null;thp_verlf_austausch_facharztin=null;"
               "thp_verlf_grund_kein_austausch_statt_gemeinsam=0";
        // Replaces the "Nein" of one provider with "Ja", an exchange answered "Nein" and a reason.
        // The exchange must be answered before the reason, which is hidden until then. The result
        // question stays closed and is NULL.
        QTest::newRow("Therapieverlauf2: no exchange, with its reason")
            << 5
            << QString(noneInvolved).replace("patient_gemeinsam_behandelt=n", "patient_gemeinsam_behandelt=j;"
                                                                              "austausch_facharztin=n;"
                                                                              "grund_kein_austausch_statt_gemeinsam=8")
            << ""
            << "therapieverauf2_complete=2;thp_verlf_patient_gemeinsam_behandelt=1;thp_verlf_austausch_facharztin=0;"
               "thp_verlf_ergebnis_dokumentiert_gemeinsam=null;thp_verlf_grund_kein_austausch_statt_gemeinsam=8";
        // The same path without the last choice. The open reason is stored as 0, as a hidden one
        // would be, so only the state of 1 shows that something is missing.
        QTest::newRow("Therapieverlauf2: no exchange, reason missing")
            << 5
            << QString(noneInvolved).replace("patient_gemeinsam_behandelt=n",
                                             "patient_gemeinsam_behandelt=j;austausch_facharztin=n")
            << "" << "therapieverauf2_complete=1;thp_verlf_grund_kein_austausch_statt_gemeinsam=0";
        // The result is entered under "Ja" and then hidden by the change to "Nein", so it must be
        // stored as NULL and not as 1. The reason opened by the change is chosen last and makes
        // the page complete again.
        QTest::newRow("Therapieverlauf2: exchange switched from Ja to Nein")
            << 5
            << QString(noneInvolved).replace("psychiatrische_hausliche=n",
                                             "psychiatrische_hausliche=j;psychiatrischen_hausliche_krankenpfleg=j;"
                                             "ergebnis_dokument_hausliche_krankenpfleg=j;"
                                             "psychiatrischen_hausliche_krankenpfleg=n;"
                                             "grund_kein_ergebnis_dokumentiert=2")
            << ""
            << "therapieverauf2_complete=2;thp_verlf_psychiatrischen_hausliche_krankenpfleg=0;"
               "thp_verlf_ergebnis_dokument_hausliche_krankenpfleg=null;thp_verlf_grund_kein_ergebnis_dokumentiert=2";

        QTest::newRow("Abschlussphase: nothing answered") << 6 << "" << refusal("Abschlussphase") << "";
        // A date counts as an input like the questions do, so it alone is enough to avoid the
        // refusal. The two open questions are left NULL.
        QTest::newRow("Abschlussphase: only the survey date")
            << 6 << "abschluss_erf_uberpruf_pat_indiv_therap_datum=2024-05-02" << ""
            << "abschlussphase_complete=1;abschluss_erf_uberpruf_pat_indiv_therap_datum=2024-05-02;"
               "abschluss_pat_indiv_therap_verlf=null;abschluss_individ_behand_notwend_ansch=null";
        // With both questions on "Nein" the visible inputs are the reason and the survey date, and
        // both are filled, so the page is complete although most of its columns are empty.
        QTest::newRow("Abschlussphase: Nein with reason")
            << 6
            << "abschluss_pat_indiv_therap_verlf=n;abschluss_grund_pat_indiv_therap=2;"
               "abschluss_individ_behand_notwend_ansch=n;abschluss_erf_uberpruf_pat_indiv_therap_datum=2024-05-02"
            << ""
            << "abschlussphase_complete=2;abschluss_grund_pat_indiv_therap=2;abschluss_indiv_behand_relev=null;"
               "abschluss_indiv_behand_relev_datum=null;abschluss_erf_psypeut_gesprch=null";
        // Answers the follow-up questions with "Ja" and "Nein" by turns, so a column that received
        // its neighbour's answer would be noticed. The adjustment is "Nein", which keeps its date
        // closed.
        const QString closingYes = "abschluss_pat_indiv_therap_verlf=j;abschluss_indiv_behand_relev=j;"
                                   "abschluss_indiv_behand_relev_datum=2024-05-03;"
                                   "abschluss_pat_indiv_therap_erreicht=j;"
                                   "abschluss_pat_indiv_therap_erreicht_datum=2024-05-04;"
                                   "abschluss_sofern_pat_therap_angepasst=n;"
                                   "abschluss_individ_behand_notwend_ansch=j;abschluss_erf_psypeut_gesprch=j;"
                                   "abschluss_erf_ansch_rezidivprophylaxe=n;abschluss_erf_ansch_weiterbehand_fach=j;"
                                   "abschluss_erf_ansch_nichtarzt_ehandelnde=n;abschluss_erf_ansch_vers_sozialpsy=j;"
                                   "abschluss_erf_ansch_stat_leistbring=n;"
                                   "abschluss_erf_uberpruf_pat_indiv_therap_datum=2024-05-05";
        QTest::newRow("Abschlussphase: Ja with dates")
            << 6 << closingYes << ""
            << "abschlussphase_complete=2;abschluss_sofern_pat_therap_angepasst=0;"
               "abschluss_sofern_pat_therap_angepasst_datum=null;abschluss_grund_pat_indiv_therap=null;"
               "abschluss_erf_ansch_stat_leistbring=0";
        // Cuts one date from the middle of the set. Its question still stands on "Ja", so the
        // field is visible and empty and the page falls back to partial.
        QTest::newRow("Abschlussphase: a shown date left empty")
            << 6 << QString(closingYes).remove("abschluss_pat_indiv_therap_erreicht_datum=2024-05-04;") << ""
            << "abschlussphase_complete=1;abschluss_pat_indiv_therap_erreicht_datum=null";
        // Two switches in opposite directions: "Nein" to "Ja" hides a chosen reason, and "Ja" to
        // "Nein" hides an entered date. Both hidden values have to be gone, while the final answer
        // of the inner question is kept as 0.
        QTest::newRow("Abschlussphase: Nein with reason switched to Ja")
            << 6
            << "abschluss_pat_indiv_therap_verlf=n;abschluss_grund_pat_indiv_therap=8;abschluss_pat_indiv_therap_verlf=j;"
               "abschluss_indiv_behand_relev=j;abschluss_indiv_behand_relev_datum=2024-05-03;"
               "abschluss_indiv_behand_relev=n"
            << ""
            << "abschlussphase_complete=1;abschluss_grund_pat_indiv_therap=null;abschluss_indiv_behand_relev=0;"
               "abschluss_indiv_behand_relev_datum=null";

        // The end of therapy and the final diagnoses are judged apart.
        const QString endPart = "enddatum_richtlinientherapie=2024-06-28;ausschluss_field=88131;"
                                "grund_beendigung_dieser_richttherapie=2;erhebung_indiv_behand_dimen_durch=n;"
                                "erhebung_inwieweit_pat_indiv_therap=n";
        QTest::newRow("TherapieEnde: nothing filled") << 7 << "" << refusal("Therapieende") << "";
        // One diagnosis is enough to save, but the part about the end of therapy is empty, so the
        // page is partial. The missing reason is stored as 0 and the missing date as NULL.
        QTest::newRow("TherapieEnde: one final diagnosis only")
            << 7 << "abschlussdiagnosen_2=F41.1" << ""
            << "therapieende_complete=1;abschlussdiagnosen_2=F41.1;abschlussdiagnosen_1=null;"
               "enddatum_richtlinientherapie=null;grund_beendigung_dieser_richttherapie=0";
        // The other half alone: every visible input of the end part is filled and the page is
        // still partial, because no final diagnosis has been chosen.
        QTest::newRow("TherapieEnde: end part without diagnosis")
            << 7 << endPart << ""
            << "therapieende_complete=1;enddatum_richtlinientherapie=2024-06-28;ausschluss=88131;"
               "grund_beendigung_dieser_richttherapie=2;erhebung_indiv_behand_dimen_durch=0;"
               "erhebung_inwieweit_pat_indiv_therap=0";
        // Both parts together give 2. As with the first page, one diagnosis out of five boxes is
        // enough.
        QTest::newRow("TherapieEnde: end part and one diagnosis")
            << 7 << endPart + ";abschlussdiagnosen_1=F32.1" << "" << "therapieende_complete=2;abschlussdiagnosen_1=F32.1";
        // Changing one survey to "Ja" opens its date. Left empty, it spoils the end part and with
        // it the whole page, although a diagnosis is there.
        QTest::newRow("TherapieEnde: survey Ja without its date")
            << 7
            << QString(endPart).replace("erhebung_indiv_behand_dimen_durch=n", "erhebung_indiv_behand_dimen_durch=j")
                   + ";abschlussdiagnosen_1=F32.1"
            << ""
            << "therapieende_complete=1;erhebung_indiv_behand_dimen_durch=1;"
               "erhebung_indiv_behand_dimen_durch_datum=null";
        // Enters the date under "Ja" and then answers "Nein". The hidden date is dropped, and
        // because hidden inputs aren't judged the page is complete, unlike in the row above.
        QTest::newRow("TherapieEnde: survey date entered, then Nein")
            << 7
            << QString(endPart).replace("erhebung_inwieweit_pat_indiv_therap=n",
                                        "erhebung_inwieweit_pat_indiv_therap=j;"
                                        "erhebung_inwieweit_pat_indiv_therap_datum=2024-06-20;"
                                        "erhebung_inwieweit_pat_indiv_therap=n")
                   + ";abschlussdiagnosen_1=F32.1"
            << ""
            << "therapieende_complete=2;erhebung_inwieweit_pat_indiv_therap=0;"
               "erhebung_inwieweit_pat_indiv_therap_datum=null";
        // 2023-12-31 is the value that stands for "no date" in these fields. Setting it must
        // therefore be stored as NULL and counted as missing, not as a therapy that ended on that
        // day.
        QTest::newRow("TherapieEnde: end date on the empty day")
            << 7 << QString(endPart).replace("2024-06-28", "2023-12-31") + ";abschlussdiagnosen_1=F32.1" << ""
            << "therapieende_complete=1;enddatum_richtlinientherapie=null";
    }

    void fillStateAndHiddenAnswers()
    {
        QFETCH(int, step);
        QFETCH(QString, actions);
        // This local text hides the function refusal() inside the method. The function has already
        // been used to build the rows.
        QFETCH(QString, refusal);
        QFETCH(QString, stored);

        const int caseId = newCase();
        auto shownPage = openPage(step, caseId);
        // act() can fail halfway and merely return. Saving a half-answered page would then add a
        // second, misleading failure, so the test stops here.
        act(shownPage.get(), actions);
        if (QTest::currentTestFailed())
            return;
        // Compares in both directions: a row with a text needs exactly that refusal, and a row
        // with "" fails if the page refuses.
        QCOMPARE(saveStep(shownPage.get(), step, caseId), refusal);
        // After a refusal the state column must still be NULL, which shows that the step was not
        // stored. For these rows the list of expected columns is empty and the call below does
        // nothing.
        if (!refusal.isEmpty())
            QCOMPARE(columns(caseId, {page(step).stateColumn}).first(), QString("null"));
        expectColumns(caseId, stored);
    }

    // What a page shows for a stored case: which inputs are open, and what
    // they hold. Checks: "name=j|n|-" radio pair, "name@N" current index,
    // "name#N" number of entries, "name:text" text shown.
    void loadingShowsStoredCase_data()
    {
        // The column stored holds SQL assignments for setColumns(), and visible names the inputs
        // of page() that must be open. Inputs of that table which are not named must be hidden.
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("visible");
        QTest::addColumn<QString>("checks");

        // The diagnosis boxes start on the empty entry 0 of 378. The fields about the end of
        // therapy are copies from another page: with nothing stored they show no text, and their
        // boxes have a single entry.
        QTest::newRow("Therapie: new case")
            << 1 << "" << "behandlung_kinder_jugend_field,einschlussdiagnosen_1,einschlussdiagnosen_2,"
                         "einschlussdiagnosen_3,einschlussdiagnosen_4,einschlussdiagnosen_5"
            << "einschlussdiagnosen_1@0;einschlussdiagnosen_1#378;therapie_enddatum_field:;"
               "grund_beendigung_therapie_field:;grund_beendigung_therapie_field#1;abschlussdiagnosen_1#1;"
               "abschlussdiagnosen_1:";
        // A code that isn't in the list, such as X99.9, leaves the box on its empty entry. The
        // copies show the stored reason and diagnosis as text, each in its own box, so the fourth
        // is filled while the third stays empty.
        QTest::newRow("Therapie: stored diagnoses and end of therapy")
            << 1
            << "einschlussdiagnosen_1 = 'F32.1', einschlussdiagnosen_2 = 'X99.9', behandlung_kinder_jugend = true, "
               "enddatum_richtlinientherapie = '2024-06-28', grund_beendigung_dieser_richttherapie = 3, "
               "abschlussdiagnosen_4 = 'F32.1'"
            << "behandlung_kinder_jugend_field,einschlussdiagnosen_1,einschlussdiagnosen_2,"
               "einschlussdiagnosen_3,einschlussdiagnosen_4,einschlussdiagnosen_5"
            << "einschlussdiagnosen_1:F32.1   Mittelgradige depressive Episode;einschlussdiagnosen_2@0;"
               "therapie_enddatum_field:28.06.2024;"
               "grund_beendigung_therapie_field:Stundenkontingent entsprechend der Psychotherapie-Richtlinie erschöpft;"
               "abschlussdiagnosen_4:F32.1   Mittelgradige depressive Episode;abschlussdiagnosen_3:";

        // A stored 2 is shown as "Nein", just as 0 is elsewhere, while NULL leaves both buttons
        // unchecked. The three checks cover one case each.
        QTest::newRow("Anfangsphase1: stored answers")
            << 2 << "anfangsphase_symptomatik_erfasst = 1, anfangsphase_passung_abgeklart = 2"
            << "symptomatik_erfasst,biographische_erfasst,komorbiditaten_psychische,komorbiditaten_somatische,"
               "medikamentenanamnese_erfasst,behandlungsgeschichte_erfasst,einschrankungen_funktionale,"
               "gesundheitsbezogene_erfasst,substanzmissbrauch_vorliegt,suizidalitat_vorliegt,"
               "therapiemotivation_abgeklart,passung_abgeklart,diagnostik_durchgefuhrt"
            << "symptomatik_erfasst=j;passung_abgeklart=n;biographische_erfasst=-";

        // Before the leading questions are answered their follow-ups are hidden, yet already
        // prepared: reason lists have two entries with none selected, and dates show the empty
        // mask.
        QTest::newRow("Anfangsphase2: new case")
            << 3 << "" << "psychodiagnostisches_testverfahren,standardisiertes_klinisches_interview,therapieziele_anfangsphase"
            << "psychodiagnostisches_testverfahren=-;grund_psychodiagnostisches_testverfahren@-1;"
               "grund_psychodiagnostisches_testverfahren#2;grund_standardisiertes_klinisches_interview@-1;"
               "standardisiertes_testverfahren_datum_durchfuhrung:--/--/----";
        // Two tests side by side with opposite answers. The date belongs to its own test, so the
        // psychometric one opens and the standardised one does not.
        QTest::newRow("Anfangsphase2: test Ja, standardised Nein, psychometric Ja")
            << 3
            << "anfangsphase_psychodiagnostisches_testverfahren = 1, anfangsphase_standardisiertes_testverfahren = 0, "
               "anfangsphase_psychometrisches_testverfahren = 1, "
               "anfangsphase_psychometrisches_testverfahren_datum_durchfuhrung = '2024-03-01'"
            << "psychodiagnostisches_testverfahren,standardisiertes_testverfahren,psychometrisches_testverfahren,"
               "psychometrisches_testverfahren_datum_durchfuhrung,standardisiertes_klinisches_interview,"
               "therapieziele_anfangsphase"
            << "standardisiertes_testverfahren=n;psychometrisches_testverfahren=j;"
               "psychometrisches_testverfahren_datum_durchfuhrung:01.03.2024";
        // The value 2 has to behave like 0 beyond the button as well: it opens the reason. The
        // second half checks that a stored goal answer of 1 opens its follow-up question.
        QTest::newRow("Anfangsphase2: interview Nein with reason, goals Ja")
            << 3
            << "anfangsphase_standardisiertes_klinisches_interview = 0, "
               "anfangsphase_grund_kein_standardisiertes_klinisches_interview = 8, "
               "anfangsphase_therapieziele_anfangsphase = 1, anfangsphase_psychodiagnostisches_testverfahren = 2"
            << "psychodiagnostisches_testverfahren,grund_psychodiagnostisches_testverfahren,"
               "standardisiertes_klinisches_interview,grund_standardisiertes_klinisches_interview,"
               "therapieziele_anfangsphase,patienten_therapieziele_dokumentiert"
            << "grund_standardisiertes_klinisches_interview:anderer Grund;psychodiagnostisches_testverfahren=n";
        // Code 5 isn't among the reasons. The box is open because the answer is "Nein", but
        // nothing is selected, so the user sees that a choice is missing.
        QTest::newRow("Anfangsphase2: unknown reason")
            << 3
            << "anfangsphase_standardisiertes_klinisches_interview = 0, "
               "anfangsphase_grund_kein_standardisiertes_klinisches_interview = 5"
            << "psychodiagnostisches_testverfahren,standardisiertes_klinisches_interview,"
               "grund_standardisiertes_klinisches_interview,therapieziele_anfangsphase"
            << "grund_standardisiertes_klinisches_interview@-1";

        QTest::newRow("Therapieverlauf1: new case")
            << 4 << ""
            << "dimensionen_uberpruft,therapieziele_uberpruft,therapieziele_angepasst,"
               "psychodiagnostischestest_durchgefuhrt,standard_klinisches_interview_durch"
            << "grund_kein_standardisiertestest_durchgefuhrt@-1;grund_kein_standard_klinisches_interview_durch#2;"
               "dimensionen_uberpruft_datum:--/--/----";
        // The first question is stored as "Ja" without a date, which is a state a partial save can
        // leave behind. The date field must be open so that it can be filled in now.
        QTest::newRow("Therapieverlauf1: test Ja, standardised Nein, psychometric Ja")
            << 4
            << "thp_verlf_sychodiagnostischestest_durchgefuhrt = 1, thp_verlf_standardisiertestest_durchgefuhrt = 0, "
               "thp_verlf_psychometrischestest_durchgefuhrt = 1, thp_verlf_dimensionen_uberpruft = 1"
            << "dimensionen_uberpruft,dimensionen_uberpruft_datum,therapieziele_uberpruft,therapieziele_angepasst,"
               "psychodiagnostischestest_durchgefuhrt,standardisiertestest_durchgefuhrt,"
               "psychometrischestest_durchgefuhrt,psychometrischestest_durchgefuhrt_datum,"
               "standard_klinisches_interview_durch"
            << "standardisiertestest_durchgefuhrt=n;psychometrischestest_durchgefuhrt=j";
        QTest::newRow("Therapieverlauf1: interview Nein with reason")
            << 4
            << "thp_verlf_standard_klinisches_interview_durch = 0, "
               "thp_verlf_grund_kein_standard_klinisches_interview_durch = 1"
            << "dimensionen_uberpruft,therapieziele_uberpruft,therapieziele_angepasst,"
               "psychodiagnostischestest_durchgefuhrt,standard_klinisches_interview_durch,"
               "grund_kein_standard_klinisches_interview_durch"
            << "grund_kein_standard_klinisches_interview_durch:Patientin/Patient lehnte ab";
        // The reason list of this step has just two entries as well, and 3 is none of their codes,
        // so the open box stays without a selection.
        QTest::newRow("Therapieverlauf1: unknown reason")
            << 4
            << "thp_verlf_standard_klinisches_interview_durch = 0, "
               "thp_verlf_grund_kein_standard_klinisches_interview_durch = 3"
            << "dimensionen_uberpruft,therapieziele_uberpruft,therapieziele_angepasst,"
               "psychodiagnostischestest_durchgefuhrt,standard_klinisches_interview_durch,"
               "grund_kein_standard_klinisches_interview_durch"
            << "grund_kein_standard_klinisches_interview_durch@-1";

        // What is open as soon as the leading question says "Ja": that question and the
        // involvement of the seven providers. Rows add the inputs their own answers open.
        const QString involvement = "andere_arztliche_behandlung,hausarztlich_psychotherapie,"
                                    "patient_gemeinsam_behandelt,pat_behand_von_odr_wahr_anderer_klinik,"
                                    "anderen_medikation_mit_psychopharmaka,nicht_arztliche_therapie_erhalten,"
                                    "patient_sozialpsychiatrische_institut,psychiatrische_hausliche";
        QTest::newRow("Therapieverlauf2: new case")
            << 5 << "" << "andere_arztliche_behandlung"
            << "grund_kein_austausch_statt_hausarztin#3;grund_kein_entsprech_institut@-1";
        // The stored 1 for the first provider must not open anything, because the leading "Nein"
        // outranks the answers below it.
        QTest::newRow("Therapieverlauf2: lead Nein")
            << 5 << "thp_verlf_andere_arztliche_behandlung = 0, thp_verlf_hausarztlich_psychotherapie = 1"
            << "andere_arztliche_behandlung" << "andere_arztliche_behandlung=n";
        // Shows the order of opening: involvement brings up the exchange question of that provider
        // alone, and neither result nor reason appears before the exchange is answered.
        QTest::newRow("Therapieverlauf2: involved, exchange unanswered")
            << 5 << "thp_verlf_andere_arztliche_behandlung = 1, thp_verlf_hausarztlich_psychotherapie = 1"
            << involvement + ",austausch_mit_hausarztin" << "austausch_mit_hausarztin=-";
        QTest::newRow("Therapieverlauf2: no exchange, stored reason")
            << 5
            << "thp_verlf_andere_arztliche_behandlung = 1, thp_verlf_anderen_medikation_mit_psychopharmaka = 1, "
               "thp_verlf_austausch_mit_verordnenden_arztin = 0, thp_verlf_grund_kein_austausch_statt_psychopharmaka = 2"
            << involvement + ",austausch_mit_verordnenden_arztin,grund_kein_austausch_statt_psychopharmaka"
            << "grund_kein_austausch_statt_psychopharmaka:Patientin/Patient lehnte ab";
        // Two providers on different branches at once: one shows the result, the other the reason.
        // The unknown code 5 empties its own box and has no effect on the other group.
        QTest::newRow("Therapieverlauf2: exchange with result, unknown reason elsewhere")
            << 5
            << "thp_verlf_andere_arztliche_behandlung = 1, thp_verlf_psychiatrische_hausliche = 1, "
               "thp_verlf_psychiatrischen_hausliche_krankenpfleg = 1, "
               "thp_verlf_ergebnis_dokument_hausliche_krankenpfleg = 0, thp_verlf_patient_gemeinsam_behandelt = 1, "
               "thp_verlf_austausch_facharztin = 0, thp_verlf_grund_kein_austausch_statt_gemeinsam = 5"
            << involvement + ",psychiatrischen_hausliche_krankenpfleg,ergebnis_dokument_hausliche_krankenpfleg,"
                             "austausch_facharztin,grund_kein_austausch_statt_gemeinsam"
            << "ergebnis_dokument_hausliche_krankenpfleg=n;grund_kein_austausch_statt_gemeinsam@-1";

        QTest::newRow("Abschlussphase: new case")
            << 6 << ""
            << "abschluss_pat_indiv_therap_verlf,abschluss_individ_behand_notwend_ansch,"
               "abschluss_erf_uberpruf_pat_indiv_therap_datum"
            << "abschluss_grund_pat_indiv_therap@-1;abschluss_grund_pat_indiv_therap#3;"
               "abschluss_erf_uberpruf_pat_indiv_therap_datum:--/--/----";
        // The reason is open beside the questions that are always shown, and the stored code 8
        // appears as its text.
        QTest::newRow("Abschlussphase: not reviewed, with reason")
            << 6 << "abschluss_pat_indiv_therap_verlf = 0, abschluss_grund_pat_indiv_therap = 8"
            << "abschluss_pat_indiv_therap_verlf,abschluss_grund_pat_indiv_therap,abschluss_individ_behand_notwend_ansch,"
               "abschluss_erf_uberpruf_pat_indiv_therap_datum"
            << "abschluss_grund_pat_indiv_therap:anderer Grund";
        // Of the 16 inputs of this page 14 are open. The reason is closed because the review took
        // place, and the date of the second question because its answer is "Nein". The stored
        // reason 5 is unknown and selects nothing.
        QTest::newRow("Abschlussphase: reviewed, follow-up needed")
            << 6
            << "abschluss_pat_indiv_therap_verlf = 1, abschluss_indiv_behand_relev = 1, "
               "abschluss_pat_indiv_therap_erreicht = 0, abschluss_sofern_pat_therap_angepasst = 1, "
               "abschluss_individ_behand_notwend_ansch = 1, abschluss_grund_pat_indiv_therap = 5"
            << "abschluss_pat_indiv_therap_verlf,abschluss_indiv_behand_relev,abschluss_indiv_behand_relev_datum,"
               "abschluss_pat_indiv_therap_erreicht,abschluss_sofern_pat_therap_angepasst,"
               "abschluss_sofern_pat_therap_angepasst_datum,abschluss_individ_behand_notwend_ansch,"
               "abschluss_erf_psypeut_gesprch,abschluss_erf_ansch_rezidivprophylaxe,"
               "abschluss_erf_ansch_weiterbehand_fach,abschluss_erf_ansch_nichtarzt_ehandelnde,"
               "abschluss_erf_ansch_vers_sozialpsy,abschluss_erf_ansch_stat_leistbring,"
               "abschluss_erf_uberpruf_pat_indiv_therap_datum"
            << "abschluss_pat_indiv_therap_erreicht=n;abschluss_grund_pat_indiv_therap@-1";

        // The ten inputs of the last page that are open whatever is stored. The two survey dates
        // are left out, since they depend on an answer.
        const QString endInputs = "enddatum_richtlinientherapie,ausschluss_field,grund_beendigung_dieser_richttherapie,"
                                  "erhebung_indiv_behand_dimen_durch,erhebung_inwieweit_pat_indiv_therap,"
                                  "abschlussdiagnosen_1,abschlussdiagnosen_2,abschlussdiagnosen_3,"
                                  "abschlussdiagnosen_4,abschlussdiagnosen_5";
        // The final diagnoses can be chosen here and so have the full list of 378 entries. The
        // initial diagnoses are copies from step 1, so an empty one has a single entry without
        // text.
        QTest::newRow("TherapieEnde: new case")
            << 7 << "" << endInputs
            << "enddatum_richtlinientherapie:--/--/----;ausschluss_field@-1;ausschluss_field#2;"
               "grund_beendigung_dieser_richttherapie@-1;grund_beendigung_dieser_richttherapie#7;"
               "erhebung_indiv_behand_dimen_durch=-;erhebung_inwieweit_pat_indiv_therap=-;abschlussdiagnosen_1@0;"
               "abschlussdiagnosen_5#378;einschlussdiagnosen_1#1;einschlussdiagnosen_1:";
        // One survey is stored as 1 and opens its date. The other is stored as 2, which reads as
        // "Nein", so its date stays hidden. Codes are checked by the text the user sees, including
        // that of the copied diagnosis.
        QTest::newRow("TherapieEnde: stored end of therapy")
            << 7
            << "enddatum_richtlinientherapie = '2024-06-28', ausschluss = '88130', "
               "grund_beendigung_dieser_richttherapie = 8, erhebung_indiv_behand_dimen_durch = 1, "
               "erhebung_indiv_behand_dimen_durch_datum = '2024-06-01', erhebung_inwieweit_pat_indiv_therap = 2, "
               "abschlussdiagnosen_2 = 'F32.1', einschlussdiagnosen_3 = 'F32.1'"
            << endInputs + ",erhebung_indiv_behand_dimen_durch_datum"
            << "enddatum_richtlinientherapie:28.06.2024;"
               "ausschluss_field:Beendigung einer Psychotherapie ohne anschließende Rezidivprophylaxe;"
               "grund_beendigung_dieser_richttherapie:Sonstiger Grund;erhebung_indiv_behand_dimen_durch=j;"
               "erhebung_indiv_behand_dimen_durch_datum:01.06.2024;erhebung_inwieweit_pat_indiv_therap=n;"
               "abschlussdiagnosen_2:F32.1   Mittelgradige depressive Episode;"
               "einschlussdiagnosen_3:F32.1   Mittelgradige depressive Episode";
        // Each list shows an unknown code as its own empty state: the first two have no empty
        // entry and go to -1, while a diagnosis box has one and goes to 0. F32.9x must not be
        // matched to a similar code.
        QTest::newRow("TherapieEnde: unknown codes")
            << 7
            << "grund_beendigung_dieser_richttherapie = 7, ausschluss = '88132', abschlussdiagnosen_1 = 'F32.9x'"
            << endInputs << "grund_beendigung_dieser_richttherapie@-1;ausschluss_field@-1;abschlussdiagnosen_1@0";
    }

    void loadingShowsStoredCase()
    {
        QFETCH(int, step);
        QFETCH(QString, stored);
        QFETCH(QString, visible);
        QFETCH(QString, checks);

        const int caseId = newCase();
        // The case is changed before the page is opened, since openPage() reads it once.
        setColumns(caseId, stored);
        auto shownPage = openPage(step, caseId);

        // The comparison runs over the page's whole input table, so it catches inputs that are
        // open without being listed as well as listed ones that stay closed. Copied fields are not
        // in the table and are covered by the checks alone.
        const QStringList open = visible.split(',');
        for (const Input &input : page(step).inputs)
            QVERIFY2(shown(shownPage.get(), input.object) == open.contains(input.object), qPrintable(input.object));

        for (const QString &check : checks.split(';', Qt::SkipEmptyParts)) {
            // Splits at the first of the four signs: "einschlussdiagnosen_1#378" becomes the name,
            // the kind "#" and the value "378". An empty value is allowed, so
            // "abschlussdiagnosen_3:" asks for a field that shows nothing.
            const qsizetype at = check.indexOf(QRegularExpression("[=@#:]"));
            const QString name = check.left(at);
            const QChar kind = check.at(at);
            const QString value = check.mid(at + 1);
            if (kind == '=') {
                // Both buttons are read so that "-" can stand for a pair without an answer.
                const bool yes = radio(shownPage.get(), name + "_yes")->isChecked();
                const bool no = radio(shownPage.get(), name + "_no")->isChecked();
                QVERIFY2(value == (yes ? "j" : no ? "n" : "-"), qPrintable(check));
            } else if (kind == '@') {
                QVERIFY2(combo(shownPage.get(), name)->currentIndex() == value.toInt(), qPrintable(check));
            } else if (kind == '#') {
                QVERIFY2(combo(shownPage.get(), name)->count() == value.toInt(), qPrintable(check));
            } else {
                auto *widget = shownPage->findChild<QWidget *>(name);
                // Texts are checked on combo boxes and date fields alike. They are trimmed first,
                // so a field showing nothing but blanks counts as empty.
                const QString text = qobject_cast<QComboBox *>(widget) ? combo(shownPage.get(), name)->currentText()
                                                                       : dateEdit(shownPage.get(), name)->text();
                QVERIFY2(text.trimmed() == value, qPrintable(check + " shows " + text));
            }
        }
    }

    // Comment buttons: exactly the stored keys of each page, drawn from the
    // case's comments and reporting their key and comment when clicked.
    void commentButtonsByStoredKeys_data()
    {
        // The column opened holds SQL assignments that make the wanted questions visible, and keys
        // lists the comment keys the page must offer. The first and last key of a list also choose
        // the buttons that get a comment.
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QStringList>("keys");
        // Keys must match letter for letter, including kanfangsphase_omorbiditaten_somatische,
        // because a button is found by its key and comments are stored under it. A corrected
        // spelling would no longer find comments saved before.
        QTest::newRow("Anfangsphase1") << 2 << ""
                                       << QStringList{"anfangsphase_symptomatik_erfasst",
                                                      "anfangsphase_biographische_erfasst",
                                                      "anfangsphase_komorbiditaten_psychische",
                                                      "kanfangsphase_omorbiditaten_somatische",
                                                      "anfangsphase_medikamentenanamnese_erfasst",
                                                      "anfangsphase_behandlungsgeschichte_erfasst",
                                                      "anfangsphase_einschrankungen_funktionale",
                                                      "anfangsphase_gesundheitsbezogene_erfasst",
                                                      "anfangsphase_substanzmissbrauch_vorliegt",
                                                      "anfangsphase_suizidalitat_vorliegt",
                                                      "anfangsphase_therapiemotivation_abgeklart",
                                                      "anfangsphase_passung_abgeklart",
                                                      "anfangsphase_diagnostik_durchgefuhrt"};
        // The exchange questions open with their provider.
        QTest::newRow("Therapieverlauf2") << 5
                                          << "thp_verlf_andere_arztliche_behandlung = 1, "
                                             "thp_verlf_psychiatrische_hausliche = 1"
                                          << QStringList{"thp_verlf_austausch_mit_hausarztin",
                                                         "thp_verlf_austausch_facharztin",
                                                         "thp_verlf_austausch_entsprechenden_klinik",
                                                         "thp_verlf_austausch_mit_verordnenden_arztin",
                                                         "thp_verlf_austausch_mit_nicht_arztlich_mitbehand",
                                                         "thp_verlf_austausch_mit_entsprech_institut",
                                                         "thp_verlf_psychiatrischen_hausliche_krankenpfleg"};
        QTest::newRow("Abschlussphase") << 6 << ""
                                        << QStringList{"abschluss_pat_indiv_therap_verlf",
                                                       "abschluss_individ_behand_notwend_ansch"};
        // With a single key the first and the last are the same button, so it is checked with a
        // stored comment, with a new one handed over and with none.
        QTest::newRow("TherapieEnde") << 7 << "" << QStringList{"global_comment"};
    }

    void commentButtonsByStoredKeys()
    {
        QFETCH(int, step);
        QFETCH(QString, opened);
        QFETCH(QStringList, keys);
        const QString withText = QString(QChar(0xF15C));
        const QString withoutText = QString(QChar(0xF15B));

        // The comments are saved before the page is opened, because the glyphs are first drawn
        // from the case as it is loaded.
        const int caseId = newCase();
        setColumns(caseId, opened);
        DocumentationCommentModel stored;
        stored.setDocumentationId(caseId);
        stored.setDocumentationField(keys.last());
        stored.setComment("Rückruf vereinbart");
        stored.setSysCreated(QDateTime::currentDateTime());
        const int commentId = service->saveComment(stored);
        // A key of another page changes none of this page's buttons.
        stored.setDocumentationField("some_other_page_key");
        service->saveComment(stored);

        auto shownPage = openPage(step, caseId);
        // Collects the buttons by their ending and cuts off its ten characters, which leaves the
        // key. This way a button too many is found too, not just a missing one.
        QStringList found;
        for (QPushButton *button : shownPage->findChildren<QPushButton *>()) {
            if (button->objectName().endsWith("_cmt_field"))
                found.append(button->objectName().chopped(QString("_cmt_field").size()));
        }
        // The order in which findChildren() returns the buttons doesn't matter here, so both lists
        // are sorted. A copy is sorted instead of keys, since keys.first() and keys.last() are
        // needed again below.
        found.sort();
        QStringList expectedKeys = keys;
        expectedKeys.sort();
        QCOMPARE(found, expectedKeys);

        // One key has a comment, so exactly one button may show the glyph for text.
        for (const QString &key : keys) {
            auto *button = shownPage->findChild<QPushButton *>(key + "_cmt_field");
            QCOMPARE(button->text(), key == keys.last() ? withText : withoutText);
        }

        // The spy has to exist before the click, as it records just the signals sent after its
        // creation. The signal carries the key and the id that saveComment() returned.
        QSignalSpy clicked(service.get(), &DocumentationService::commentBtnClicked);
        QTest::mouseClick(shownPage->findChild<QPushButton *>(keys.last() + "_cmt_field"), Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked[0][0].toString(), keys.last());
        QCOMPARE(clicked[0][1].toInt(), commentId);

        // The glyphs follow the comments handed over, without reloading.
        DocumentationComments comments;
        // A comment that is in no database, with an id different from the stored one. Buttons that
        // changed because of a reload would still show the old comment on the last key.
        DocumentationCommentModel added;
        added.setId(commentId + 100);
        added.setDocumentationField(keys.first());
        added.setComment("neu");
        comments.insert(keys.first(), added);
        // The call is made on the concrete page class, so the step decides the cast. It must name
        // the class makePage() creates for that step; the steps that don't occur in the data rows
        // are left out.
        auto refresh = [&](DocumentationStepPage *p) {
            switch (step) {
            case 2: static_cast<DocumentationFormStapeAnfangsphase1 *>(p)->refreshCommentButtons(&comments); break;
            case 5: static_cast<DocumentationFormStapeTherapieVerlauf2 *>(p)->refreshCommentButtons(&comments); break;
            case 6: static_cast<DocumentationFormStapeAbschlussphase *>(p)->refreshCommentButtons(&comments); break;
            case 7: static_cast<DocumentationFormStapeTherapieEnde *>(p)->refreshCommentButtons(&comments); break;
            }
        };
        refresh(shownPage.get());
        // The map handed over replaces the earlier state: the first key now has the glyph for
        // text, and the last key loses it although its comment is still stored.
        for (const QString &key : keys) {
            QCOMPARE(shownPage->findChild<QPushButton *>(key + "_cmt_field")->text(),
                     key == keys.first() ? withText : withoutText);
        }
        // An empty map must clear the remaining glyph, not be taken as "nothing to do".
        comments.clear();
        refresh(shownPage.get());
        QCOMPARE(shownPage->findChild<QPushButton *>(keys.first() + "_cmt_field")->text(), withoutText);
    }

    // After step 7 was saved the wizard refreshes the copies on step 1, and
    // after step 1 those on step 7; what the user has entered on the other
    // page and not saved yet stays.
    void refreshingCopiesKeepsUnsavedInput()
    {
        // Both pages are opened on the same empty case before anything is stored, so what they
        // show later can come only from the user's input or from the refresh.
        const int caseId = newCase();
        auto therapie = openPage(1, caseId);
        auto ende = openPage(7, caseId);
        auto *therapiePage = static_cast<DocumentationFormStapeTherapie *>(therapie.get());
        auto *endePage = static_cast<DocumentationFormStapeTherapieEnde *>(ende.get());

        therapie->show();
        // Entries that exist only in the widgets. Their values differ from the ones stored below,
        // so an overwritten input can be told from a kept one.
        act(therapie.get(), "einschlussdiagnosen_2=F41.1;behandlung_kinder_jugend_field=x");
        ende->show();
        act(ende.get(), "enddatum_richtlinientherapie=2024-05-31;abschlussdiagnosen_1=F41.1;"
                        "erhebung_indiv_behand_dimen_durch=j");

        // Stands in for the other page having been saved. It deliberately sets values for inputs
        // as well as for copies: the initial diagnosis is an input on step 1 and a copy on step 7,
        // and the final diagnosis the other way round.
        setColumns(caseId, "enddatum_richtlinientherapie = '2024-06-28', grund_beendigung_dieser_richttherapie = 2, "
                           "abschlussdiagnosen_1 = 'F32.1', einschlussdiagnosen_1 = 'F32.1'");
        const DocumentationModel saved = service->getById(caseId);
        therapiePage->refreshReadOnlyCopies(saved);
        endePage->refreshReadOnlyCopies(saved);

        // The copies on step 1 must now show the stored end of therapy. In this check the final
        // diagnosis is a copy and follows the database.
        QCOMPARE(dateEdit(therapie.get(), "therapie_enddatum_field")->date(), QDate(2024, 6, 28));
        QCOMPARE(combo(therapie.get(), "grund_beendigung_therapie_field")->currentText(),
                 QString("Einvernehmliche Beendigung mit Rezidivprophylaxe"));
        QCOMPARE(combo(therapie.get(), "abschlussdiagnosen_1")->currentText(),
                 QString("F32.1   Mittelgradige depressive Episode"));
        // The unsaved F41.1 stays, and the first box stays on its empty entry although F32.1 is
        // now stored for it. On this page those boxes are inputs, so a refresh may not touch them.
        QCOMPARE(combo(therapie.get(), "einschlussdiagnosen_2")->currentData().toString(), QString("F41.1"));
        QCOMPARE(combo(therapie.get(), "einschlussdiagnosen_1")->currentIndex(), 0);
        QVERIFY(therapiePage->isBehandlungKinderJugendChecked());

        // On step 7 the roles are swapped: the initial diagnosis follows the stored case, while
        // the end date, the final diagnosis and the survey answer keep what the user entered.
        QCOMPARE(combo(ende.get(), "einschlussdiagnosen_1")->currentText(),
                 QString("F32.1   Mittelgradige depressive Episode"));
        QCOMPARE(endePage->enddatumField()->date(), QDate(2024, 5, 31));
        QCOMPARE(combo(ende.get(), "abschlussdiagnosen_1")->currentData().toString(), QString("F41.1"));
        QVERIFY(radio(ende.get(), "erhebung_indiv_behand_dimen_durch_yes")->isChecked());
        // The date opened by the unsaved "Ja" must stay open as well, so the refresh may not go
        // back to the visibility of the stored case.
        QVERIFY(shown(ende.get(), "erhebung_indiv_behand_dimen_durch_datum"));
    }

    // What the wizard's header rules read from the pages.
    void headerRulesReadThePages()
    {
        const int caseId = newCase();
        // The check box starts from a stored false, so the single click below has to turn it to
        // true, and the page has to report the state of the widget and not the loaded value.
        setColumns(caseId, "behandlung_kinder_jugend = false, ausschluss = '88131'");
        auto therapie = openPage(1, caseId);
        auto *therapiePage = static_cast<DocumentationFormStapeTherapie *>(therapie.get());
        QVERIFY(!therapiePage->isBehandlungKinderJugendChecked());
        therapie->findChild<QCheckBox *>("behandlung_kinder_jugend_field")->click();
        QVERIFY(therapiePage->isBehandlungKinderJugendChecked());

        auto ende = openPage(7, caseId);
        auto *endePage = static_cast<DocumentationFormStapeTherapieEnde *>(ende.get());
        // Compares the pointers: the page hands out the very widget the user edits, so a caller
        // sees each change at once.
        QCOMPARE(endePage->enddatumField(), dateEdit(ende.get(), "enddatum_richtlinientherapie"));
        QCOMPARE(endePage->ausschlussField()->currentData().toString(), QString("88131"));
        // The empty day is the lower limit, which leaves it reachable as the value for "no date".
        QCOMPARE(endePage->enddatumField()->minimumDate(), QDate(2023, 12, 31));
    }

    // Two pages leave an unanswered question's stored answer alone; the
    // others write it as unanswered.
    void unansweredQuestionsOnSave()
    {
        const int caseId = newCase();
        auto ende = openPage(7, caseId);
        // The diagnosis is there to get past the refusal. The survey question itself stays
        // unanswered on the page.
        act(ende.get(), "abschlussdiagnosen_1=F32.1");
        DocumentationModel record = service->getById(caseId);
        // Set in the record after the page was loaded, so the page doesn't know about the answer.
        // If it wrote its unanswered question, the 1 would be replaced.
        record.setErhebungIndivBehandDimenDurch(1);
        ende->saveToModel(record);
        QCOMPARE(record.erhebungIndivBehandDimenDurch(), QVariant(1));

        auto first = openPage(2, caseId);
        act(first.get(), "symptomatik_erfasst=n");
        // The same record goes on to the next page; it is never stored, so the database plays no
        // part from here on. The unanswered question must keep its 0, and the answered one must
        // arrive as 0.
        record.setAnfangsphaseBiographischeErfasst(0);
        first->saveToModel(record);
        QCOMPARE(record.anfangsphaseBiographischeErfasst(), QVariant(0));
        QCOMPARE(record.anfangsphaseSymptomatikErfasst(), QVariant(0));

        auto closing = openPage(6, caseId);
        act(closing.get(), "abschluss_erf_uberpruf_pat_indiv_therap_datum=2024-05-02");
        // Page 6 is the opposite case: its question is unanswered too, but here saving turns the 1
        // into NULL. Anyone who unifies the pages changes what is stored on one side or the other.
        record.setAbschlussPatIndivTherapVerlf(1);
        closing->saveToModel(record);
        QVERIFY(record.abschlussPatIndivTherapVerlf().isNull());
    }

    // A refused save writes nothing into the case.
    void refusalLeavesTheCaseAlone()
    {
        const int caseId = newCase();
        auto second = openPage(3, caseId);
        DocumentationModel record = service->getById(caseId);
        // Both values are put into the record after it was read and belong to columns this page
        // writes. A page that wrote first and judged afterwards would change the state or clear
        // the reason before it throws.
        record.setAnfangsphase2Complete(1);
        record.setAnfangsphaseGrundKeinPsychodiagnostischesTestverfahren(8);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, second->saveToModel(record));
        QCOMPARE(record.anfangsphase2Complete(), 1);
        QCOMPARE(record.anfangsphaseGrundKeinPsychodiagnostischesTestverfahren(), 8);
    }

    // Names, texts and looks that other parts of the program and the stored
    // data rely on.
    void formsAsTheProgramExpects_data()
    {
        // The containers are object names separated by commas, which must exist on the page. The
        // style sheet is compared as a whole, tabs and line breaks included, so reformatting it
        // makes the row fail.
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("containers");
        QTest::addColumn<QString>("styleSheet");
        QTest::newRow("Therapie") << 1 << "scrollArea,scrollAreaWidgetContents,therapie_form,einschlussdiagnosen_form"
                                  << "#DocumentationFormStapeTherapie, #scrollAreaWidgetContents{\n\tbackground-color:"
                                     "#fff;\n}\n\n#scrollArea{\n\tborder:none;\n}\n\nComboBox { color: black; }";
        QTest::newRow("Anfangsphase1")
            << 2 << "scrollArea,scrollAreaWidgetContents_2,anfangsphase1_form,form_container"
            << "#DocumentationFormStapeAnfangsphase1, #scrollAreaWidgetContents_2{\n\tbackground-color:#fff;\n}\n\n"
               "#scrollArea{\n\tborder:none;\n}\n\n#form_container QPushButton {\n    background-color: transparent;\n"
               "    border: none;\n    padding: 0;\n\tcolor:#595962;\n}\n";
        QTest::newRow("Anfangsphase2") << 3 << "scrollArea,scrollAreaWidgetContents_2,anfangsphase2_form"
                                       << "#DocumentationFormStapeAnfangsphase2, #scrollAreaWidgetContents_2{\n\t"
                                          "background-color:#fff;\n}\n\n#scrollArea{\n\tborder:none;\n}";
        QTest::newRow("Therapieverlauf1")
            << 4 << "scrollArea,scrollAreaWidgetContents_2,therapieverlauf1_form,form_container"
            << "#DocumentationFormStapeTherapieVerlauf1, #scrollAreaWidgetContents_2{\n\tbackground-color:#fff;\n}\n\n"
               "#scrollArea{\n\tborder:none;\n}";
        QTest::newRow("Therapieverlauf2")
            << 5 << "scrollArea,therapieverlauf2_form"
            << "#DocumentationFormStapeTherapieVerlauf2, #therapieverlauf2_form{\n\tbackground-color:#fff;\n}\n\n"
               "#scrollArea{\n\tborder:none;\n}\n\n#therapieverlauf2_form QPushButton {\n    background-color: "
               "transparent;\n    border: none;\n    padding: 0;\n\tcolor:#595962;\n}\n";
        QTest::newRow("Abschlussphase")
            << 6 << "scrollArea,scrollAreaWidgetContents_2,abschlussphase_form"
            << "#DocumentationFormStapeAbschlussphase, #scrollAreaWidgetContents_2{\n\tbackground-color:#fff;\n}\n\n"
               "#scrollArea{\n\tborder:none;\n}\n\n#abschlussphase_form QPushButton {\n    background-color: "
               "transparent;\n    border: none;\n    padding: 0;\n\tcolor:#595962;\n}\n";
        // The two survey containers are named here because each holds one survey date; the next
        // test checks which. The leading line break belongs to the style sheet.
        QTest::newRow("TherapieEnde")
            << 7
            << "scrollArea,scrollAreaWidgetContents,therapieende_form1,abschlussdiagnosen_form2,"
               "global_comment_wrapper,widget_16,widget_21"
            << "\n#DocumentationFormStapeTherapieEnde, #scrollAreaWidgetContents{\n\tbackground-color:#fff;\n}\n\n"
               "#scrollArea{\n\tborder:none;\n}\n\nComboBox { color: black; }";
    }

    void formsAsTheProgramExpects()
    {
        QFETCH(int, step);
        QFETCH(QString, containers);
        QFETCH(QString, styleSheet);

        auto shownPage = openPage(step, newCase());
        QCOMPARE(shownPage->styleSheet(), styleSheet);
        for (const QString &name : containers.split(','))
            QVERIFY2(shownPage->findChild<QWidget *>(name), qPrintable(name));
        // Every answer pair sits alone in a container of its own, which
        // makes it one exclusive group.
        for (QRadioButton *button : shownPage->findChildren<QRadioButton *>()) {
            // Counts the radio buttons below the shared parent. Qt makes auto-exclusive buttons
            // with the same parent one group, so a third button there would switch off the answer
            // to another question.
            QCOMPARE(button->parentWidget()->findChildren<QRadioButton *>().size(), 2);
            QVERIFY(button->autoExclusive());
            // The object name decides the wanted text. One button carries a blank after "Ja" and
            // is expected exactly so, which keeps the comparison strict for the others.
            QCOMPARE(button->text(), QString(button->objectName().endsWith("_yes") ? "Ja" : "Nein")
                                         + (button->objectName() == "psychodiagnostischestest_durchgefuhrt_yes" ? " "
                                                                                                                 : ""));
        }
        // The case is new, so the format is checked while the dates are empty: a field that looks
        // empty must not have got its look by changing the format.
        for (QDateEdit *edit : shownPage->findChildren<QDateEdit *>())
            QCOMPARE(edit->displayFormat(), QString("dd.MM.yyyy"));
    }

    void fixedNamesOfSinglePages()
    {
        // The labels are looked up by name, so renumbering them in the form would break whoever
        // uses those names. One text is compared too, which ties label_3 to its question.
        auto first = openPage(2, newCase());
        const QStringList labels = {"label_6",  "label_8",  "label_2",  "label_3",  "label_4",
                                    "label_5",  "label_7",  "label_9",  "label_10", "label_11",
                                    "label_12", "label_13", "label_14"};
        QCOMPARE(first->findChild<QLabel *>("label_3")->text(),
                 QString("Wurde abgeklärt, ob somatische Komorbiditäten vorliegen?"));
        for (const QString &label : labels)
            QVERIFY2(first->findChild<QLabel *>(label), qPrintable(label));

        // Each survey date must sit directly in its own container, not just somewhere below it,
        // and label_17 shares the first of them with its date.
        auto ende = openPage(7, newCase());
        QCOMPARE(dateEdit(ende.get(), "erhebung_indiv_behand_dimen_durch_datum")->parentWidget()->objectName(),
                 QString("widget_16"));
        QCOMPARE(dateEdit(ende.get(), "erhebung_inwieweit_pat_indiv_therap_datum")->parentWidget()->objectName(),
                 QString("widget_21"));
        QCOMPARE(ende->findChild<QLabel *>("label_17")->parentWidget()->objectName(), QString("widget_16"));
        QVERIFY(ende->findChild<QPushButton *>("global_comment_cmt_field")->parentWidget()->objectName()
                == "global_comment_wrapper");
        // The initial diagnoses are copies on this page, so the user must not be able to change
        // them here.
        for (int i = 1; i <= 5; ++i)
            QVERIFY(!combo(ende.get(), QString("einschlussdiagnosen_%1").arg(i))->isEnabled());
        // isAncestorOf() accepts any depth, so layouts may add containers between. The two checks
        // keep the copied diagnoses and the final ones in their separate forms.
        QVERIFY(ende->findChild<QWidget *>("therapieende_form1")->isAncestorOf(combo(ende.get(), "einschlussdiagnosen_5")));
        QVERIFY(ende->findChild<QWidget *>("abschlussdiagnosen_form2")
                    ->isAncestorOf(combo(ende.get(), "abschlussdiagnosen_5")));
    }
};

// Dates are stored in the machine's zone; one east of UTC shows a date that
// shifts by a day on its way through the database.
int main(int argc, char **argv)
{
    // Set before the application is created, so nothing has read the old zone yet, and tzset()
    // makes the C library take it over. That is why this test has its own main(). In summer Berlin
    // is two hours ahead, so midnight of 2024-06-28 is 22:00 UTC on the 27th.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    return testenv::run<TestStepPages>(argc, argv);
}
#include "tst_steppages.moc"

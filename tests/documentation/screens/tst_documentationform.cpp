/*
 * Drives the seven-step wizard of a case as a user would and compares what it shows with what the
 * database then holds. A test opens it on a new case or reopens a stored one, fills the header and
 * the shown page, and saves by the button or on the way to another step. Boxes and dialogs are
 * answered by the driver, whose answers must be queued before the click that needs them. Broken
 * stores are made with constraints, renamed tables or a trigger. Further tests check sizes, cut
 * texts, typed dates, the wheel and the Enter key.
 */
#include "commentform.h"
#include "documentationform.h"
#include "documentationservice.h"
#include "icdcatalog.h"
#include "modaldriver.h"
#include "patientservice.h"
#include "screendriver.h"
#include "screenstest.h"
#include "testenv.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolTip>

#include <memory>

using namespace screenstest;

namespace {

// The notes further down are appended straight to this text, as in saved + ageNote, so its final
// line break belongs to it even when no note follows.
const QString saved = "Der aktuelle Bogen wurde erfolgreich gespeichert!\n";
const QString headerMissing =
    "Sie müssen zuerst alle mit (*) markierten Kopfzeilenfelder ausfüllen,\num fortfahren zu können.";
const QString leaveQuestion = "Möchten Sie diesen Schritt speichern, \nbevor Sie mit dem nächsten fortfahren?";
// This and the next three texts are the reasons the wizard gives for a shortened case. Two that
// apply together are joined by a line break, as in ageNote + "\n" + exclusionNote.
const QString ageNote = "Die Patientin/ der Patient ist bei Therapiebeginn jünger als 18 Jahre, Sie müssen nur eine "
                        "verkürzte Dokumentation anlegen";
const QString groupNote = "Die Patientin/ der Patient erhielt eine Gruppentherapie als Kombinationstherapie, Sie "
                          "müssen nur eine verkürzte Dokumentation anlegen";
const QString childNote = "Sie führen diese Behandlung als Kinder-und Jugendpsychotherapie durch, Sie müssen nur "
                          "eine verkürzte Dokumentation anlegen";
const QString exclusionNote = "Sie haben eine Ausschlussdiagnose angegeben. \nDie Dokumentation wird nicht "
                              "exportiert. \nSie sollen nur eine verkürzte Dokumentation anlegen.";

// Object names by step. Entry 0 belongs to step 1, so the helpers index with stape - 1, and this
// list, contents and markers must keep the same order.
const QStringList headers = {
    "open_form_documentation_therapie",         "open_form_documentation_anfangsphase1",
    "open_form_documentation_anfangsphase2",    "open_form_documentation_therapieverlauf1",
    "open_form_documentation_therapieverlauf2", "open_form_documentation_abschlussphase",
    "open_form_documentation_therapieende",
};
// These widgets carry the style sheet in which the colour of the step's marker is a rule;
// markerColor reads it from there.
const QStringList contents = {
    "open_form_content_stape_therapie",   "open_form_content_anfangsphase1",   "open_form_content_anfangsphase2",
    "open_form_content_therapieverlauf1", "open_form_content_therapieverlauf2", "open_form_content_abschlussphase",
    "open_form_content_therapieende",
};
const QStringList markers = {
    "form_stape_round_therapie",         "form_stape_round_anfangsphase1",   "form_stape_round_anfangsphase2",
    "form_stape_round_therapieverlauf1", "form_stape_round_therapieverlauf2", "form_stape_round_abschlussphase",
    "form_stape_round_therapieende",
};

// Steps count from 1, the pages of the stacked widget from 0.
int shownStape(DocumentationForm &form)
{
    return child<QStackedWidget>(&form, "form_stackwidget_container")->currentIndex() + 1;
}

// The page shown at the moment of the call. Field names repeat between pages, so a field is looked
// up in its page, and the page is asked for again after a change of step.
QWidget *page(DocumentationForm &form)
{
    return child<QStackedWidget>(&form, "form_stackwidget_container")->currentWidget();
}

// A mouse event and not a direct call, so a disabled header ignores it as it would ignore a user's
// click. Leaving a step asks a question, whose answer has to be queued before.
void clickHeader(DocumentationForm &form, int stape)
{
    QTest::mouseClick(child<QWidget>(&form, headers.at(stape - 1)), Qt::LeftButton);
}

// One button serves all the steps: it stores the header together with the step shown. It ends in
// at least one box, so an answer has to be queued first.
void save(DocumentationForm &form)
{
    child<QPushButton>(&form, "btn_save_documentation_stape")->click();
}

// The colour the marker of a step shows: its last rule wins.
QString markerColor(DocumentationForm &form, int stape)
{
    // If the sheet has no rule for the marker the result is empty, which also differs from
    // "transparent"; a renamed marker therefore cannot pass for a step not yet stored.
    const QString sheet = child<QWidget>(&form, contents.at(stape - 1))->styleSheet();
    const QRegularExpression rule("#" + markers.at(stape - 1) + " \\{background-color: ([^;]+);\\}");
    QString color;
    for (auto it = rule.globalMatch(sheet); it.hasNext();)
        color = it.next().captured(1);
    return color;
}

// Answers the comment dialog: notes what it showed, types the text and saves.
std::function<void(QWidget *)> writeComment(const QString &text, QString *shown = nullptr, QString *title = nullptr)
{
    // The save click waits for a zero timer, because saving opens a box the driver must be free to
    // answer once this handler has returned. The places behind shown and title are written while
    // the dialog is open and must live until then; a null pointer skips them.
    return [text, shown, title](QWidget *w) {
        auto *dialog = qobject_cast<CommentForm *>(w);
        QVERIFY(dialog);
        auto *editor = child<QPlainTextEdit>(dialog, "comment");
        if (shown)
            *shown = editor->toPlainText();
        if (title)
            *title = dialog->windowTitle();
        editor->setPlainText(text);
        QTimer::singleShot(0, dialog, [dialog] { child<QPushButton>(dialog, "btn_save")->click(); });
    };
}

// Answers the comment dialog: pastes the text through the clipboard and saves.
std::function<void(QWidget *)> pasteComment(const QString &text)
{
    // Goes through the clipboard and Ctrl+V because setPlainText, as used in writeComment, passes
    // by whatever the editor does with pasted text.
    return [text](QWidget *w) {
        auto *dialog = qobject_cast<CommentForm *>(w);
        QVERIFY(dialog);
        auto *editor = child<QPlainTextEdit>(dialog, "comment");
        QGuiApplication::clipboard()->setText(text);
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        QTimer::singleShot(0, dialog, [dialog] { child<QPushButton>(dialog, "btn_save")->click(); });
    };
}

// An index past the last box gives a stand-out text instead of an access out of range, so the
// comparison fails and shows that the box never came.
QString boxText(const ModalDriver &driver, int index)
{
    return index < driver.boxes.size() ? driver.boxes.at(index).text : QString("<no box>");
}

} // namespace

// Berger, the patient of init(), was born in 1985 and is an adult at each begin used here. A
// shortened case therefore comes from something the test adds itself: a patient under 18, the
// group therapy box, the child and adolescent box or an exclusion diagnosis.
class TestDocumentationForm : public QObject
{
    Q_OBJECT

    Practice practice;
    // Follows the pointer in practice, which gets a new driver for each test.
    std::unique_ptr<ModalDriver> &driver = practice.driver;
    int doctorId = 0;
    int patientId = 0;

    // The defaults give a new case of the patient made in init(); patient 0 stands for that one.
    // The wait for the window is needed because the tests ask for visibility and send mouse
    // events, and qFatal ends the run where a QVERIFY would only leave this helper.
    std::unique_ptr<DocumentationForm> open(const DocumentationModel &documentation = DocumentationModel(),
                                            int patient = 0)
    {
        auto form = std::make_unique<DocumentationForm>(documentation,
                                                        PatientService().getById(patient ? patient : patientId));
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get()))
            qFatal("wizard not shown");
        return form;
    }

    // Reads the case from the database, so rows changed by SQL are seen, and takes the patient
    // from the stored record, so it also works for cases of a patient other than Berger.
    std::unique_ptr<DocumentationForm> reopen(int documentationId)
    {
        const DocumentationModel stored = DocumentationService().getById(documentationId);
        return open(stored, stored.patientId());
    }

    int caseCount() { return value("SELECT COUNT(*) FROM documentations").toInt(); }
    // The counter kept in the patient's row, not a count of the rows in documentations. Tests
    // compare the two separately, because a first save has to change both or neither.
    int patientCount(int id = 0)
    {
        return value("SELECT nr_of_documentations FROM patients WHERE id = :id", {{"id", id ? id : patientId}}).toInt();
    }

    // The complete flag and the case number of a case as the database holds
    // them, one row of values.
    QVariantList caseState(int id)
    {
        // Both values in one list, so that a single comparison such as {true, "41_2025Q3_1"} shows
        // whether either of them was touched.
        return {value("SELECT complete FROM documentations WHERE id = :id", {{"id", id}}),
                value("SELECT intern_vorgang_nr FROM documentations WHERE id = :id", {{"id", id}})};
    }

private slots:
    void init()
    {
        practice.start();
        addDoctor("Anna", "Zeller");
        // Added second but listed first, since the combo sorts by family name. fillHeader takes
        // entry 0, so this id is the one the saved cases carry.
        doctorId = addDoctor("Bernd", "Adler");
        patientId = addPatient(42, "Berger", "Lena", QDate(1985, 4, 3));
    }

    void cleanup() { practice.finish(); }

    void newCaseOpensOnTheFirstStep()
    {
        auto form = open();
        QCOMPARE(shownStape(*form), 1);
        for (int stape = 1; stape <= 7; ++stape) {
            // All headers are enabled although the wizard's header is still empty; the refusal
            // comes on the click, see navigationAsksAndChecksTheHeader.
            QVERIFY(child<QWidget>(form.get(), headers.at(stape - 1))->isEnabled());
            QCOMPARE(markerColor(*form, stape), QString("transparent"));
        }
        QCOMPARE(child<QLabel>(form.get(), "patient_documentation")->text(),
                 "DeQS-RL, Modul tARV - " + PatientService().getById(patientId).displayTitle());
        QCOMPARE(child<QLabel>(form.get(), "patient_alter")->text(), QString(""));
        QVERIFY(isDateEditEmpty(child<QDateEdit>(form.get(), "therapie_beginn_field")));

        // Psychotherapists by family name, none chosen.
        auto *doctors = child<QComboBox>(form.get(), "psychotherapeut_field");
        QCOMPARE(doctors->count(), 2);
        QCOMPARE(doctors->itemText(0), QString("Bernd Adler"));
        QCOMPARE(doctors->itemData(0).toInt(), doctorId);
        QCOMPARE(doctors->currentIndex(), -1);
        for (const char *name : {"verfahren_field_1", "verfahren_field_2", "verfahren_field_3"}) {
            auto *combo = child<QComboBox>(form.get(), name);
            // Entry 0 is the empty choice and the codes start at 1. Tests that pick a procedure by
            // position, such as 7 for 35421, depend on this order.
            QCOMPARE(combo->count(), 13);
            QCOMPARE(combo->currentIndex(), 0);
            QCOMPARE(combo->itemText(1), QString("35401   Tiefenpsychologisch fundierte Kurzzeittherapie 1, "
                                                 "Einzeltherapie"));
            // Without a begin all three combos are visible and just the hint is not; it takes a
            // begin before 2026 to hide the second and the third.
            QVERIFY(combo->isVisible());
        }
        QVERIFY(!child<QLabel>(form.get(), "warning_fill_verfahren")->isVisible());
    }

    void storedHeaderIsShown()
    {
        const int id = addCase(patientId, doctorId, "35402", QDate(2024, 10, 15));
        auto form = reopen(id);
        QCOMPARE(child<QDateEdit>(form.get(), "therapie_beginn_field")->date(), QDate(2024, 10, 15));
        QCOMPARE(child<QComboBox>(form.get(), "psychotherapeut_field")->currentData().toInt(), doctorId);
        QCOMPARE(child<QComboBox>(form.get(), "verfahren_field_1")->currentData().toInt(), 35402);
        QCOMPARE(child<QComboBox>(form.get(), "verfahren_field_2")->currentIndex(), 0);
        // Born on 3 April 1985 and begun on 15 October 2024: 39 full years.
        QCOMPARE(child<QLabel>(form.get(), "patient_alter")->text(), QString("39"));

        // Up to three codes from 2026 on; an unknown one selects nothing.
        exec("UPDATE documentations SET verfahren = '35421,35435,99999', therapie_beginn = '2026-02-01' WHERE id = "
             + QString::number(id));
        // The first wizard stays open with the old values; the changed row is seen because this
        // one is built from a fresh read.
        auto second = reopen(id);
        QCOMPARE(child<QComboBox>(second.get(), "verfahren_field_1")->currentData().toInt(), 35421);
        QCOMPARE(child<QComboBox>(second.get(), "verfahren_field_2")->currentData().toInt(), 35435);
        QCOMPARE(child<QComboBox>(second.get(), "verfahren_field_3")->currentIndex(), 0);
    }

    void ageLabelFollowsTheBeginDate()
    {
        auto form = open();
        auto *beginn = child<QDateEdit>(form.get(), "therapie_beginn_field");
        auto *age = child<QLabel>(form.get(), "patient_alter");
        // One day before the birthday: 2024 - 1985 would be 39, but the year is not yet full, so
        // 38. The next day it is.
        beginn->setDate(QDate(2024, 4, 2));
        QCOMPARE(age->text(), QString("38"));
        beginn->setDate(QDate(2024, 4, 3));
        QCOMPARE(age->text(), QString("39"));
        // Back to "--/--/----": no begin, no age.
        initEmptyDateEdit(beginn);
        QCOMPARE(age->text(), QString(""));

        // A begin before the birth must give no age, not a negative one.
        const int unborn = addPatient(7, "Klein", "Tom", QDate(2025, 1, 1));
        auto early = open(DocumentationModel(), unborn);
        child<QDateEdit>(early.get(), "therapie_beginn_field")->setDate(QDate(2024, 12, 1));
        QCOMPARE(child<QLabel>(early.get(), "patient_alter")->text(), QString(""));

        // addPatient stores an invalid date as NULL; with no birth date there is nothing to count
        // from, even for a case with a begin.
        const int noBirth = addPatient(8, "Ohne", "Datum", QDate());
        const int id = addCase(noBirth, doctorId, "35402", QDate(2024, 10, 15));
        auto missing = reopen(id);
        QCOMPARE(child<QLabel>(missing.get(), "patient_alter")->text(), QString(""));
    }

    // The therapy begin typed into a new case is the one stored, whatever
    // today's date is; a day that does not exist leaves the header
    // incomplete, so nothing is stored.
    void typedTherapyBegin_data()
    {
        // Eight digits for day, month and year; the dots belong to the field and are not typed.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // empty: refused

        // The day is typed before the month and the year. A 29 or 31 must therefore not be refused
        // or changed because of the month or year the field happens to hold at that moment.
        QTest::newRow("29 February 2024") << "29022024" << "2024-02-29";
        QTest::newRow("29 February 2028") << "29022028" << "2028-02-29";
        QTest::newRow("31 October") << "31102024" << "2024-10-31";
        QTest::newRow("31 March") << "31032025" << "2025-03-31";
        QTest::newRow("31 December") << "31122025" << "2025-12-31";
        // 2025 is no leap year and September has 30 days, so these two can be judged only when the
        // whole date is in.
        QTest::newRow("29 February 2025") << "29022025" << "";
        QTest::newRow("31 September") << "31092025" << "";
    }

    void typedTherapyBegin()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);

        auto form = open();
        auto *beginn = child<QDateEdit>(form.get(), "therapie_beginn_field");
        beginn->setFocus();
        // Nothing the test does afterwards moves the focus out of the field, so the typed date has
        // to count without the field being left first.
        QTest::keyClicks(beginn, typed);
        child<QComboBox>(form.get(), "psychotherapeut_field")->setCurrentIndex(0);
        child<QComboBox>(form.get(), "verfahren_field_1")->setCurrentIndex(7); // 35421
        driver->press(QMessageBox::Ok);
        save(*form);

        QCOMPARE(driver->boxes.size(), 1);
        if (stored.isEmpty()) {
            // The impossible day is not turned into a neighbouring one such as 1 March: the field
            // goes back to empty, and the header check then counts it as missing.
            QCOMPARE(beginn->text(), QString("--/--/----"));
            QCOMPARE(driver->boxes.at(0).icon, QMessageBox::Critical);
            QCOMPARE(boxText(*driver, 0), headerMissing);
            QCOMPARE(caseCount(), 0);
        } else {
            QCOMPARE(driver->boxes.at(0).icon, QMessageBox::Information);
            QVERIFY2(boxText(*driver, 0).startsWith(saved), qPrintable(boxText(*driver, 0)));
            // Read as text in the database, so no conversion on the way back can hide a shift by a
            // day.
            QCOMPARE(value("SELECT to_char(therapie_beginn, 'YYYY-MM-DD') FROM documentations").toString(), stored);
        }
    }

    void moreProcedureCodesFrom2026()
    {
        auto form = open();
        auto *beginn = child<QDateEdit>(form.get(), "therapie_beginn_field");
        auto *second = child<QComboBox>(form.get(), "verfahren_field_2");
        auto *third = child<QComboBox>(form.get(), "verfahren_field_3");
        auto *warning = child<QLabel>(form.get(), "warning_fill_verfahren");
        // Chosen while the combo is still visible. The begin in 2025 must not only hide it but put
        // it back to entry 0, so that no code stays behind in a field nobody sees.
        second->setCurrentIndex(3);
        beginn->setDate(QDate(2025, 5, 1));
        QVERIFY(!second->isVisible());
        QVERIFY(!third->isVisible());
        QCOMPARE(second->currentIndex(), 0);

        // The begin decides how many codes are offered: from 2026 on all three combos are shown,
        // while 31 December 2025, tried at the end, is the last day with one.
        beginn->setDate(QDate(2026, 1, 5));
        QVERIFY(second->isVisible());
        QVERIFY(third->isVisible());
        QVERIFY(warning->isVisible());
        QCOMPARE(warning->text(), QString("Bitte geben Sie gegebenenfalls 3 GOP an"));

        // The empty date edit changes nothing.
        initEmptyDateEdit(beginn);
        QVERIFY(second->isVisible());
        beginn->setDate(QDate(2025, 12, 31));
        QVERIFY(!second->isVisible());
        QVERIFY(!warning->isVisible());
    }

    // At its least size the wizard shows its title, header and step names
    // whole, also once a later begin brings the second and third procedure
    // combos and their hint: the window need not grow for them. The header's
    // labels wrap rather than make the wizard wider than a screen 1024
    // pixels wide, where the platform would squeeze the header and cut them
    // ("Psychotherapeutin/ Psychotherapeut (").
    void wholeAtTheLeastSize()
    {
        // A begin in 2024 keeps the second and third combos hidden, so the least size is first
        // taken without them.
        auto form = reopen(addCase(patientId, doctorId, "35421", QDate(2024, 10, 1)));
        auto *second = child<QComboBox>(form.get(), "verfahren_field_2");
        QVERIFY(!second->isVisible());
        // A window cannot be made smaller than its minimum, so asking for one pixel gives the
        // least size without the test having to know it.
        form->resize(1, 1);
        const QSize least = form->size();
        QCOMPARE(least, form->minimumSize());
        // With room for the window's frame.
        QVERIFY2(least.width() <= 1000, qPrintable(QString::number(least.width())));

        // The step pages have labels of these names too.
        const QList<std::pair<const char *, QStringList>> named = {
            {"wrapper_title", {"patient_documentation"}},
            {"header_form",
             {"label", "label_2", "patient_alter", "patient_alter_jahre_t", "label_4", "btn_save_documentation_stape",
              "label_7", "gruppentherapie_field"}},
            {"stape_wrapper", {"label_10", "label_5", "label_15", "label_14", "label_13", "label_12", "label_6"}},
        };
        // The fixed names come first because the second loop takes whatever visible text it finds
        // and would also pass if a part had none. A failed check leaves just this lambda, but
        // QtTest has recorded the failure by then.
        auto checkWhole = [&form, &named] {
            for (const auto &[part, names] : named) {
                auto *area = child<QWidget>(form.get(), part);
                for (const QString &name : names)
                    QVERIFY2(testenv::showsWhole(child<QWidget>(area, name)), qPrintable(name));
                for (QWidget *widget : area->findChildren<QWidget *>()) {
                    auto *label = qobject_cast<QLabel *>(widget);
                    auto *button = qobject_cast<QAbstractButton *>(widget);
                    const QString text = label ? label->text() : button ? button->text() : QString();
                    if (!text.isEmpty() && widget->isVisible())
                        QVERIFY2(testenv::showsWhole(widget), qPrintable(widget->objectName() + ": " + text));
                }
            }
        };
        checkWhole();

        // Crosses into 2026 while the window is at its least size, which is when three more
        // widgets have to find room in the header.
        child<QDateEdit>(form.get(), "therapie_beginn_field")->setDate(QDate(2026, 2, 2));
        QVERIFY(second->isVisible());
        QVERIFY(child<QLabel>(form.get(), "warning_fill_verfahren")->isVisible());
        // Lets the pending layout work run. Without it the size would be compared before the
        // window had any chance to grow.
        QCoreApplication::processEvents();
        QCOMPARE(form->size(), least);
        checkWhole();
    }

    // A chosen procedure shows its whole text where the header has room for
    // it, and where it has not, the cut shows: the text ends in "…" and the
    // whole text is the field's tool tip. "35421 Verhaltenstherapie,
    // Kurzzeittherapie" alone could be the first or the second short-term
    // therapy.
    void procedureShowsItsWholeTextOrTheCut_data()
    {
        // size and beginn vary independently: the begin decides whether one procedure (2025) or
        // three (2026) share the header, the size how much room there is for them.
        QTest::addColumn<QSize>("size"); // empty: the least
        QTest::addColumn<QDate>("beginn");
        QTest::newRow("opened on a 1280x900 screen") << QSize(1216, 810) << QDate(2025, 1, 10);
        QTest::newRow("least size") << QSize() << QDate(2025, 1, 10);
        QTest::newRow("opened on a 1280x900 screen, three procedures") << QSize(1216, 810) << QDate(2026, 1, 10);
        QTest::newRow("least size, three procedures") << QSize() << QDate(2026, 1, 10);
    }

    void procedureShowsItsWholeTextOrTheCut()
    {
        QFETCH(QSize, size);
        QFETCH(QDate, beginn);
        // Three codes are stored in each row of the test; with a begin in 2025 the second and
        // third combos are hidden, and the loop passes over them.
        auto form = reopen(addCase(patientId, doctorId, "35421,35422,35401", beginn));
        form->resize(size.isValid() ? size : QSize(1, 1));
        QCoreApplication::processEvents();
        int cut = 0;
        for (const char *name : {"verfahren_field_1", "verfahren_field_2", "verfahren_field_3"}) {
            auto *combo = child<QComboBox>(form.get(), name);
            if (!combo->isVisible())
                continue;
            // currentText must stay whole even where the drawn text is cut; the shortening belongs
            // to the painting and must not reach the value.
            QVERIFY2(combo->currentText().endsWith("Einzeltherapie"), qPrintable(combo->currentText()));
            QVERIFY2(testenv::showsTextOrItsCut(combo), qPrintable(QString(name) + ": " + combo->toolTip()));
            // The tool tip is set when the text is cut and empty otherwise, so counting tool tips
            // counts the cut fields.
            cut += combo->toolTip().isEmpty() ? 0 : 1;
        }
        // One procedure has room on a screen of that size.
        if (size.isValid() && beginn.year() < 2026)
            QCOMPARE(cut, 0);
    }

    // A diagnosis shows its whole text where the page has room for it, and
    // where it has not, the cut shows: the text ends in "…" and the whole
    // text is the field's tool tip, on the choice lists and on their greyed
    // copies in the other step alike. Cut plainly ("…Schädigung oder Fu"),
    // a text would not show that anything is missing.
    void diagnosisShowsItsWholeTextOrTheCut_data()
    {
        QTest::addColumn<QSize>("size"); // empty: the least
        QTest::newRow("opened on a 1024x768 screen") << QSize(972, 691);
        QTest::newRow("least size") << QSize();
        QTest::newRow("opened on a 1280x900 screen") << QSize(1216, 810);
    }

    void diagnosisShowsItsWholeTextOrTheCut()
    {
        QFETCH(QSize, size);
        const int id = addCase(patientId, doctorId, "35421", QDate(2025, 1, 10));
        // Two diagnoses for the two outcomes: the label of F06.8 is too long for one line at each
        // of the sizes tried, that of F32.1 fits at all of them. Both are stored for the begin and
        // for the end of the therapy, so both groups have them.
        exec(QString("UPDATE documentations SET einschlussdiagnosen_1 = 'F06.8', einschlussdiagnosen_2 = 'F32.1', "
                     "abschlussdiagnosen_1 = 'F06.8', abschlussdiagnosen_2 = 'F32.1' WHERE id = %1")
                 .arg(id));
        auto form = reopen(id);
        form->resize(size.isValid() ? size : QSize(1, 1));
        QCoreApplication::processEvents();
        // Makes sure the window took the size the row is named after; a larger minimum would
        // otherwise change what is tested without a sign.
        QCOMPARE(form->size(), size.isValid() ? size : form->minimumSize());
        auto *stack = child<QStackedWidget>(form.get(), "form_stackwidget_container");
        const QString longest = getIcdLabel("F06.8");
        // Confirms what the test relies on: the catalogue's label has a line break of its own, so
        // the field must cope with that too when it shows one line.
        QVERIFY(longest.contains('\n'));
        // The first step chooses the diagnoses at the begin and shows those
        // at the end greyed; the last step the other way round.
        for (int index : {0, 6}) {
            stack->setCurrentIndex(index);
            QCoreApplication::processEvents();
            for (const char *prefix : {"einschlussdiagnosen", "abschlussdiagnosen"}) {
                // Looked up in the current page, because both pages have combos of the same names,
                // once to choose from and once as the greyed copy.
                auto *cut = child<QComboBox>(stack->currentWidget(), QString(prefix) + "_1");
                auto *whole = child<QComboBox>(stack->currentWidget(), QString(prefix) + "_2");
                QCOMPARE(cut->currentText(), longest);
                auto *scrolled = stack->currentWidget()->findChild<QScrollArea *>();
                // Both are scrolled into view before they are checked, because a field outside the
                // viewport is clipped whatever its own size.
                scrolled->ensureWidgetVisible(whole, 0, 0);
                scrolled->ensureWidgetVisible(cut, 0, 0);
                QVERIFY2(testenv::showsTextOrItsCut(cut), qPrintable(cut->objectName() + ": " + cut->toolTip()));
                QVERIFY2(testenv::showsTextOrItsCut(whole), qPrintable(whole->objectName()));
                // No window has room for the longest diagnosis on one line.
                QCOMPARE(cut->toolTip(), longest);
                QCOMPARE(whole->toolTip(), QString());

                // Pointed at, also greyed, the field tells its whole text.
                QHelpEvent help(QEvent::ToolTip, cut->rect().center(), cut->mapToGlobal(cut->rect().center()));
                QApplication::sendEvent(cut, &help);
                QTRY_VERIFY(QToolTip::isVisible());
                QCOMPARE(QToolTip::text(), longest);
                // Taken away so that the next round cannot take this tip, which has the same text,
                // for its own.
                QToolTip::hideText();
            }
        }
    }

    // Every step page fits the width the wizard gives it, at the size the
    // wizard opens at on screens 1024 and 1280 pixels wide and at its least:
    // nothing needs scrolling sideways, and every question, answer, date,
    // choice and comment button shows whole (a choice list may show its text
    // cut with "…", see showsTextOrItsCut). A page scrolls down only.
    void pagesFitTheirWidth_data()
    {
        QTest::addColumn<QSize>("size"); // empty: the least
        QTest::addColumn<bool>("exchanged"); // whether every exchange took place
        // Three sizes with two sets of answers each make six rows. Both sets are needed, because
        // "Ja" and "Nein" open different further fields.
        for (const auto &[name, size] : {std::pair{"opened on a 1024x768 screen", QSize(972, 691)},
                                         std::pair{"least size", QSize()},
                                         std::pair{"opened on a 1280x900 screen", QSize(1216, 810)}}) {
            QTest::addRow("%s, every answer Ja", name) << size << true;
            QTest::addRow("%s, no exchange", name) << size << false;
        }
    }

    void pagesFitTheirWidth()
    {
        QFETCH(QSize, size);
        QFETCH(bool, exchanged);
        const int id = addCase(patientId, doctorId, "35421", QDate(2025, 1, 10));
        // Stored in advance so that the pages are measured with long contents: the longest
        // diagnosis label at begin and end, and an ending with its date and reason.
        exec(QString("UPDATE documentations SET einschlussdiagnosen_1 = 'F06.8', abschlussdiagnosen_1 = 'F06.8', "
                     "enddatum_richtlinientherapie = '2025-10-25', grund_beendigung_dieser_richttherapie = 1 "
                     "WHERE id = %1")
                 .arg(id));
        auto form = reopen(id);
        form->resize(size.isValid() ? size : QSize(1, 1));
        QCoreApplication::processEvents();
        QCOMPARE(form->size(), size.isValid() ? size : form->minimumSize());
        auto *stack = child<QStackedWidget>(form.get(), "form_stackwidget_container");
        int reasons = 0;
        for (int index = 0; index < stack->count(); ++index) {
            stack->setCurrentIndex(index);
            QWidget *page = stack->currentWidget();
            // Answers open further questions and dates, so the page is measured with these shown
            // and not in its shorter, empty state.
            fillPage(page, QDate(2025, 10, 25));
            if (!exchanged) {
                // fillPage has just answered these with yes. The no brings up a choice of reason
                // instead, one for each of the seven names, which is where the 7 expected at the
                // end comes from.
                for (const char *exchange : {"austausch_mit_hausarztin", "austausch_facharztin",
                                             "austausch_entsprechenden_klinik", "austausch_mit_verordnenden_arztin",
                                             "austausch_mit_nicht_arztlich_mitbehand",
                                             "austausch_mit_entsprech_institut",
                                             "psychiatrischen_hausliche_krankenpfleg"}) {
                    // A page without the question gives null and is passed over, so the same list
                    // can be tried on each step.
                    if (auto *no = page->findChild<QRadioButton *>(QString(exchange) + "_no"))
                        QTest::mouseClick(no, Qt::LeftButton);
                }
            }
            QCoreApplication::processEvents();

            auto *scrolled = page->findChild<QScrollArea *>();
            QVERIFY(scrolled);
            // Checked before the scroll bar's range because its message gives both widths, which
            // tells by how much the page is too wide.
            QVERIFY2(scrolled->widget()->width() <= scrolled->viewport()->width(),
                     qPrintable(QString("step %1: %2 wide in a view %3 wide")
                                    .arg(index + 1)
                                    .arg(scrolled->widget()->width())
                                    .arg(scrolled->viewport()->width())));
            QCOMPARE(scrolled->horizontalScrollBar()->maximum(), 0);
            // Collected and reported together, so that one run names all the cut fields of a step
            // and not merely the first.
            QStringList cut;
            for (QWidget *widget : scrolled->widget()->findChildren<QWidget *>()) {
                if (!widget->isVisible())
                    continue;
                // Down to it.
                scrolled->ensureWidgetVisible(widget, 0, 0);
                // Combos come first with a milder rule, since they may show their text cut with
                // "…" as long as the cut can be seen; for the other widgets the whole text has to
                // fit.
                if (auto *combo = qobject_cast<QComboBox *>(widget)) {
                    if (!testenv::showsTextOrItsCut(combo))
                        cut.append(combo->objectName());
                    // Counts the visible choices of a reason, to prove afterwards that the no
                    // answers really brought them up, or that the yes answers did not.
                    reasons += combo->objectName().startsWith("grund_kein") ? 1 : 0;
                } else if (qobject_cast<QLabel *>(widget) || qobject_cast<QAbstractButton *>(widget)
                           || qobject_cast<QDateEdit *>(widget)) {
                    // For a label that wraps, the height it needs depends on the width it was
                    // given, so the message works out that height with heightForWidth where it
                    // applies.
                    if (!testenv::showsWhole(widget))
                        cut.append(QString("%1 (%2 x %3 of %4 x %5)")
                                       .arg(widget->objectName())
                                       .arg(widget->width())
                                       .arg(widget->height())
                                       .arg(widget->sizeHint().width())
                                       .arg(widget->hasHeightForWidth() ? widget->heightForWidth(widget->width())
                                                                        : widget->sizeHint().height()));
                }
            }
            QVERIFY2(cut.isEmpty(), qPrintable(QString("step %1: %2").arg(index + 1).arg(cut.join(", "))));
        }
        // The reasons for no exchange were shown on the cooperation step.
        QCOMPARE(reasons, exchanged ? 0 : 7);
    }

    // Every date field of the wizard shows its whole date, at the size the
    // wizard opens at on a 1280x900 screen and at its least: "25.10.2" could
    // be any year. A page may scroll down to a field, but none is wider than
    // the wizard: a date beyond its right edge is cut.
    void datesWhole_data()
    {
        QTest::addColumn<QSize>("size"); // empty: the least
        QTest::newRow("opened on a 1280x900 screen") << QSize(1216, 810);
        QTest::newRow("least size") << QSize();
    }

    void datesWhole()
    {
        QFETCH(QSize, size);
        // The first step's begin field lies in the header, outside the pages, and is checked on
        // its own before the loop.
        auto form = reopen(addCase(patientId, doctorId, "35421", QDate(2025, 1, 10)));
        form->resize(size.isValid() ? size : QSize(1, 1));
        QCoreApplication::processEvents();
        if (size.isValid())
            QCOMPARE(form->size(), size);
        else
            QCOMPARE(form->size(), form->minimumSize());
        QVERIFY(testenv::showsWhole(child<QDateEdit>(form.get(), "therapie_beginn_field")));

        auto *stack = child<QStackedWidget>(form.get(), "form_stackwidget_container");
        int checked = 0;
        for (int index = 0; index < stack->count(); ++index) {
            stack->setCurrentIndex(index);
            // Most dates appear only after a yes, so the answers are given first; each empty date
            // shown then gets 25 October 2025, with two digits for day and month.
            fillPage(stack->currentWidget(), QDate(2025, 10, 25));
            QCoreApplication::processEvents();
            auto *scrolled = stack->currentWidget()->findChild<QScrollArea *>();
            for (QDateEdit *date : stack->currentWidget()->findChildren<QDateEdit *>()) {
                if (!date->isVisible())
                    continue;
                // Down to the field, and back to the page's left edge.
                if (scrolled) {
                    // Scrolls down but not sideways: x stays 0, so a date that reaches past the
                    // right edge remains cut and fails. ensureWidgetVisible would scroll it into
                    // view and hide the fault. The point is the middle of the field, with its full
                    // height as margin above and below.
                    const QPoint at = date->mapTo(scrolled->widget(), QPoint(0, 0));
                    scrolled->ensureVisible(0, at.y() + date->height() / 2, 0, date->height());
                }
                QVERIFY2(testenv::showsWhole(date),
                         qPrintable(QString("%1: %2 wide of %3 needed, at %4 of a view %5 wide")
                                        .arg(date->objectName())
                                        .arg(date->width())
                                        .arg(date->sizeHint().width())
                                        .arg(scrolled ? date->mapTo(scrolled->viewport(), QPoint(0, 0)).x() : -1)
                                        .arg(scrolled ? scrolled->viewport()->width() : -1)));
                // Counted because hidden dates are skipped: if the answers stopped opening the
                // dates, the loop would find little to check and pass.
                ++checked;
            }
        }
        // The dates of the pages, their copies and the end of therapy.
        QVERIFY2(checked >= 15, qPrintable(QString::number(checked)));
    }

    // A date given to a step page that is no date ("32.13.2024"), pasted
    // or typed, leaves the date the field held: the field is framed red and
    // says why, and "Seite Speichern" stores the date it held.
    void refusedDateKeepsTheDateHeld_data()
    {
        QTest::addColumn<QString>("way"); // "ctrl+v", "middle" (the selection) or "type"
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("why");
        QTest::newRow("pasted") << "ctrl+v"
                                << "32.13.2024"
                                << "Den 32.13.2024 gibt es nicht.";
        QTest::newRow("pasted, no date") << "ctrl+v"
                                         << "nächste Woche"
                                         << "„nächste Woche“ ist kein Datum.";
        // Only where the platform has a selection to paste.
        if (QGuiApplication::clipboard()->supportsSelection())
            QTest::newRow("pasted with the middle button") << "middle"
                                                           << "32.13.2024"
                                                           << "Den 32.13.2024 gibt es nicht.";
        // Typing fills one part at a time. The 32 meets the month still in the field, June from
        // 11.06.2025, so the reason names 32.06. and not the whole date that was typed.
        QTest::newRow("typed after a click") << "type"
                                             << "32.13.2024"
                                             << "Den 32.06. gibt es nicht.";
    }

    void refusedDateKeepsTheDateHeld()
    {
        QFETCH(QString, way);
        QFETCH(QString, given);
        QFETCH(QString, why);
        const int id = addCase(patientId, doctorId, "35421", QDate(2025, 1, 10));
        // Gives the field a stored date to hold on to, and the yes that makes it visible.
        exec(QString("UPDATE documentations SET thp_verlf_dimensionen_uberpruft = 1, "
                     "thp_verlf_dimensionen_uberpruft_datum = '2025-06-11' WHERE id = %1")
                 .arg(id));
        auto form = reopen(id);
        driver->press(QMessageBox::No);
        clickHeader(*form, 4);
        QCOMPARE(shownStape(*form), 4);
        auto *edit = child<QDateEdit>(page(*form), "dimensionen_uberpruft_datum");
        auto *line = edit->findChild<QLineEdit *>();
        QCOMPARE(edit->text(), QString("11.06.2025"));
        // Kept so that the end can prove the field got back the very tool tip it had, not just any
        // other.
        const QString toolTipBefore = edit->toolTip();

        edit->setFocus();
        if (way == "ctrl+v") {
            QGuiApplication::clipboard()->setText(given);
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        } else if (way == "middle") {
            QGuiApplication::clipboard()->setText(given, QClipboard::Selection);
            // The selection is pasted by a middle click on the line edit inside the date field,
            // the widget a user's pointer would be over.
            QTest::mouseClick(line, Qt::MiddleButton);
        } else {
            QTest::mouseClick(line, Qt::LeftButton);
            QTest::keyClicks(edit, given);
        }
        // Text and date are both compared: the refused input must neither stay on display nor
        // reach the value.
        QCOMPARE(edit->text(), QString("11.06.2025"));
        QCOMPARE(edit->date(), QDate(2025, 6, 11));
        QCOMPARE(edit->toolTip(), why);
        QVERIFY2(edit->styleSheet().contains("#dc3545"), qPrintable(edit->styleSheet()));

        // Forgets the question of the step change, so that box 0 below is the one of the save.
        driver->clearSeen();
        driver->press(QMessageBox::Ok);
        save(*form);
        QCOMPARE(boxText(*driver, 0), saved);
        QCOMPARE(value(QString("SELECT to_char(thp_verlf_dimensionen_uberpruft_datum, 'YYYY-MM-DD') FROM "
                               "documentations WHERE id = %1")
                           .arg(id))
                     .toString(),
                 QString("2025-06-11"));
        // Stored: the date shown is no longer marked as refused.
        QVERIFY2(!edit->styleSheet().contains("#dc3545"), qPrintable(edit->styleSheet()));
        // The tool tip counts as part of the mark: after the save the reason is gone and the
        // former text is back.
        QCOMPARE(edit->toolTip(), toolTipBefore);

        // Refused again, not saved: leaving the page and coming back takes
        // the mark away as well.
        edit->setFocus();
        QGuiApplication::clipboard()->setText("31.04.2025");
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->toolTip(), QString("Den 31.04.2025 gibt es nicht."));
        // One No for each of the two changes of step, there and back.
        driver->press(QMessageBox::No).press(QMessageBox::No);
        clickHeader(*form, 5);
        clickHeader(*form, 4);
        QCOMPARE(shownStape(*form), 4);
        QCOMPARE(edit->text(), QString("11.06.2025"));
        QVERIFY2(!edit->styleSheet().contains("#dc3545"), qPrintable(edit->styleSheet()));
        QCOMPARE(edit->toolTip(), toolTipBefore);
    }

    // The wheel over a field of the wizard that has not the keyboard focus
    // changes no answer: over the last step it scrolls the page, over the
    // header it does nothing. The focused field still steps with the wheel.
    void wheelOverUnfocusedFieldsChangesNothing()
    {
        auto form = reopen(addCase(patientId, doctorId, "35421", QDate(2024, 10, 1)));
        driver->press(QMessageBox::No);
        clickHeader(*form, 7);
        QCOMPARE(shownStape(*form), 7);
        // Filled first, so that the fields have values the wheel could change and the page has its
        // full length.
        fillPage(page(*form), QDate(2025, 11, 15));
        // At the least size the page is longer than its view; otherwise there would be nothing to
        // scroll, which the check of the bar's maximum rules out.
        form->resize(1, 1);
        QCoreApplication::processEvents();
        auto *scrolled = page(*form)->findChild<QScrollArea *>();
        QVERIFY(scrolled);
        QScrollBar *bar = scrolled->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);

        // Fields and their first texts are kept in step: values() later walks the same widgets in
        // the same order. Using the shown text lets dates and choices share one list, and a
        // failure names the field with its value.
        QList<QWidget *> fields;
        QStringList before;
        for (QWidget *widget : form->findChildren<QWidget *>()) {
            auto *date = qobject_cast<QDateEdit *>(widget);
            auto *combo = qobject_cast<QComboBox *>(widget);
            if ((date || combo) && widget->isVisible() && widget->isEnabled()) {
                fields << widget;
                before << widget->objectName() + ": " + (date ? date->text() : combo->currentText());
            }
        }
        auto values = [&fields] {
            QStringList shown;
            for (QWidget *widget : std::as_const(fields)) {
                auto *date = qobject_cast<QDateEdit *>(widget);
                shown << widget->objectName() + ": "
                             + (date ? date->text() : static_cast<QComboBox *>(widget)->currentText());
            }
            return shown;
        };
        // Guards the loops below, which would prove nothing on a handful of fields.
        QVERIFY2(fields.size() >= 10, qPrintable(before.join(", ")));
        // A widget has the keyboard focus only in an active window, so the window comes first.
        // With the focus on the save button none of the fields has it.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        auto *saveButton = child<QPushButton>(form.get(), "btn_save_documentation_stape");
        saveButton->setFocus();

        auto *ende = child<QDateEdit>(page(*form), "enddatum_richtlinientherapie");
        QCOMPARE(ende->text(), QString("15.11.2025"));
        // From the top of the page, so that any movement can be seen as a value above 0: the date
        // passes the wheel on and the page scrolls.
        bar->setValue(0);
        turnWheel(ende, -1);
        QVERIFY(bar->value() > 0);
        for (QWidget *field : std::as_const(fields)) {
            // Both directions and a larger turn. A field at the end of its range could not move
            // one way and would look as if it ignored the wheel.
            for (int notches : {-1, 1, -3}) {
                if (scrolled->widget()->isAncestorOf(field))
                    scrolled->ensureWidgetVisible(field);
                turnWheel(field, notches);
            }
        }
        QCOMPARE(values(), before);
        // The wheel has not moved the focus either; a field that took it on the first notch would
        // change on the next.
        QVERIFY(saveButton->hasFocus());

        scrolled->ensureWidgetVisible(ende);
        QTest::mouseClick(ende->findChild<QLineEdit *>(), Qt::LeftButton);
        QVERIFY(ende->hasFocus());
        // The counter-check: with the focus in the date a single notch does change it, so the
        // unchanged values before are not owed to a wheel that never arrived.
        turnWheel(ende, 1);
        QVERIFY2(ende->text() != "15.11.2025", qPrintable(ende->text()));
    }

    // The user clicks into the therapy's beginning, then somewhere that
    // takes no focus (a step header, answering its question; the page's
    // background; the header's text), which leaves the focus in the date.
    // The wheel over the date then changes it no more, and the save stores
    // the date as it was. Clicking into the date again gives it back.
    void clickElsewhereEndsTheWheelOnTheDate_data()
    {
        // clickedAgain marks the row in which the user returns to the date; there the wheel has to
        // work again, and the stored date has to differ.
        QTest::addColumn<QString>("elsewhere");
        QTest::addColumn<bool>("clickedAgain");
        QTest::newRow("step header") << "step header" << false;
        QTest::newRow("page background") << "page background" << false;
        QTest::newRow("header text") << "header text" << false;
        QTest::newRow("step header, clicked again") << "step header" << true;
    }

    void clickElsewhereEndsTheWheelOnTheDate()
    {
        QFETCH(QString, elsewhere);
        QFETCH(bool, clickedAgain);
        auto form = reopen(addCase(patientId, doctorId, "35421", QDate(2025, 2, 1)));
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        auto *beginn = child<QDateEdit>(form.get(), "therapie_beginn_field");
        auto *beginnLine = beginn->findChild<QLineEdit *>();
        // The click goes to the line edit inside the date field, as that is what lies under a
        // user's pointer, and the focus then belongs to the date field.
        QTest::mouseClick(beginnLine, Qt::LeftButton);
        QVERIFY(beginn->hasFocus());

        if (elsewhere == "step header") {
            driver->press(QMessageBox::No);
            clickHeader(*form, 2);
            QCOMPARE(shownStape(*form), 2);
            QCOMPARE(driver->boxes.size(), 1);
            QCOMPARE(driver->boxes.at(0).text, leaveQuestion);
        } else if (elsewhere == "page background") {
            // The corner of the page, away from its questions, so that the click meets nothing
            // that would take it.
            QTest::mouseClick(page(*form), Qt::LeftButton, {}, QPoint(1, 1));
        } else {
            QTest::mouseClick(child<QLabel>(form.get(), "patient_documentation"), Qt::LeftButton);
        }
        // Back from the question, the wizard is active again (made so by the
        // window manager, here by the test) with the focus where it was.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        // The case under test needs the focus to be still in the date. Only then is it the click
        // elsewhere, and not a lost focus, that stops the wheel.
        QTRY_VERIFY2(beginn->hasFocus(), qPrintable(elsewhere + " took the focus"));
        if (clickedAgain)
            QTest::mouseClick(beginnLine, Qt::LeftButton);
        turnWheel(beginn, 1);
        // Compares two truths: the date is as it was exactly when nobody clicked into it again.
        QCOMPARE(beginn->text() == "01.02.2025", !clickedAgain);

        driver->clearSeen();
        // After the step header the shown page is step 2, which is refused when empty. fillPage
        // works on the page alone and leaves the begin in the header as it is.
        fillPage(page(*form));
        driver->press(QMessageBox::Ok);
        // A real mouse click, where save() triggers the button without one, so that the whole way
        // is a user's.
        QTest::mouseClick(child<QPushButton>(form.get(), "btn_save_documentation_stape"), Qt::LeftButton);
        QVERIFY2(boxText(*driver, 0).startsWith(saved), qPrintable(describe(driver->boxes)));
        const QString stored = value("SELECT to_char(therapie_beginn, 'YYYY-MM-DD') FROM documentations").toString();
        // The stored date must agree with the shown one: 2025-02-01 without the second click,
        // another day with it.
        QVERIFY2((stored == "2025-02-01") != clickedAgain, qPrintable(stored));
    }

    // Enter in any one-line field of the wizard (a date just typed, a
    // choice, a text) presses no button: nothing is stored, no box opens,
    // the wizard stays open.
    void enterInAFieldSavesNothing_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    }

    void enterInAFieldSavesNothing()
    {
        QFETCH(int, key);
        auto form = open();
        // The header and the page are filled, so that an Enter that did press the save button
        // would go through and leave a case behind, not just a refusal.
        child<QComboBox>(form.get(), "psychotherapeut_field")->setCurrentIndex(0);
        child<QComboBox>(form.get(), "verfahren_field_1")->setCurrentIndex(7); // 35421
        fillPage(page(*form));
        auto *beginn = child<QDateEdit>(form.get(), "therapie_beginn_field");
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QTest::mouseClick(beginn->findChild<QLineEdit *>(), Qt::LeftButton);
        typeIntoDate(beginn, "01022025");
        QCOMPARE(beginn->date(), QDate(2025, 2, 1));
        // Qt reports the Enter key of the keypad with the keypad modifier; the event is built the
        // same way.
        QTest::keyClick(beginn, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QCOMPARE(driver->boxes.size(), 0);
        QCOMPARE(caseCount(), 0);
        QVERIFY(form->isVisible());

        // Every other one-line field of the header and the first step.
        QStringList tried;
        for (QWidget *input : form->findChildren<QWidget *>()) {
            // A date edit is a spin box. The line edits inside spin boxes and combos are left out,
            // since they are part of a field already on the list and would be tried twice.
            const bool oneLine = qobject_cast<QAbstractSpinBox *>(input) || qobject_cast<QComboBox *>(input)
                                 || (qobject_cast<QLineEdit *>(input) && !qobject_cast<QAbstractSpinBox *>(input->parentWidget())
                                     && !qobject_cast<QComboBox *>(input->parentWidget()));
            if (!oneLine || !input->isVisible() || !input->isEnabled())
                continue;
            // Fields of the page may lie below the visible part and are scrolled to first; those
            // of the header are not inside the scroll area and stay where they are.
            if (auto *area = page(*form)->findChild<QScrollArea *>(); area && area->widget()->isAncestorOf(input))
                area->ensureWidgetVisible(input);
            const QStringList pressed = pressEnterIn(input, Qt::Key(key));
            QVERIFY2(pressed.isEmpty(), qPrintable(input->objectName() + ": " + pressed.join(", ")));
            tried << input->objectName();
        }
        // At least the date, the two choices of the header and one field more must have been
        // tried, so the loop cannot pass by skipping them all.
        QVERIFY2(tried.size() >= 4, qPrintable(tried.join(", ")));
        QCOMPARE(driver->boxes.size(), 0);
        QCOMPARE(caseCount(), 0);
        QVERIFY(form->isVisible());
    }

    void firstSaveIsOneUnit()
    {
        auto form = open();
        fillHeader(*form, QDate(2024, 10, 1));
        fillPage(page(*form));
        driver->press(QMessageBox::Ok);
        save(*form);
        QCOMPARE(driver->boxes.size(), 1);
        QCOMPARE(driver->boxes.at(0).icon, QMessageBox::Information);
        QCOMPARE(driver->boxes.at(0).title, QString("Dokumentation"));
        QCOMPARE(driver->boxes.at(0).text, saved);

        QCOMPARE(caseCount(), 1);
        const QString guid = value("SELECT vorgang_guid FROM documentations").toString();
        // Braces and lower-case hexadecimal digits in groups of 8, 4, 4, 4 and 12, the form
        // QUuid::toString gives.
        QVERIFY2(QRegularExpression("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$")
                     .match(guid)
                     .hasMatch(),
                 qPrintable(guid));
        // The other half of the unit: the patient's counter goes from 0 to 1 in the same save that
        // inserts the case.
        QCOMPARE(patientCount(), 1);
        QCOMPARE(value("SELECT patient_id FROM documentations").toInt(), patientId);
        QCOMPARE(value("SELECT psychotherapeut_id FROM documentations").toInt(), doctorId);
        QCOMPARE(value("SELECT verfahren FROM documentations").toString(), QString("35421"));
        // The state of a step: 2 is complete and shown green, 1 is begun and shown yellow, NULL or
        // 0 leaves the marker transparent.
        QCOMPARE(value("SELECT therapie_complete FROM documentations").toInt(), 2);
        QCOMPARE(markerColor(*form, 1), QString("#008000"));

        // Saving again changes neither the identifier nor the count.
        driver->press(QMessageBox::Ok);
        save(*form);
        QCOMPARE(boxText(*driver, 1), saved);
        QCOMPARE(caseCount(), 1);
        QCOMPARE(value("SELECT vorgang_guid FROM documentations").toString(), guid);
        QCOMPARE(patientCount(), 1);
    }

    void caseCounterNeverRepeats()
    {
        // Two cases of one patient, both begun before either has ended.
        QList<int> ids;
        for (int i = 0; i < 2; ++i) {
            // The wizard goes out of scope at the end of the round. Destroying it sends no close
            // event, so the question asked on closing does not appear and needs no answer.
            auto form = open();
            // The page itself is left empty: the first step can be stored with the header alone,
            // while steps such as 2, 4 and 7 are refused when empty.
            fillHeader(*form, QDate(2024, 10, 1));
            driver->press(QMessageBox::Ok);
            save(*form);
            ids.append(value("SELECT MAX(id) FROM documentations").toInt());
        }
        QCOMPARE(patientCount(), 2);

        for (int id : ids) {
            auto form = reopen(id);
            driver->press(QMessageBox::No);
            clickHeader(*form, 7);
            // fillPage gives each empty date this day, among them the end of the therapy, from
            // which the quarter in the case number comes.
            fillPage(page(*form), QDate(2025, 8, 14));
            driver->press(QMessageBox::Ok);
            save(*form);
        }
        // Patient number 42, an end in August 2025, hence 2025Q3, then the counter. Both cases end
        // when the patient already has two, so a counter taken from the patient's count at that
        // time would give both a 2.
        QCOMPARE(value("SELECT intern_vorgang_nr FROM documentations WHERE id = :id", {{"id", ids[0]}}).toString(),
                 QString("42_2025Q3_1"));
        QCOMPARE(value("SELECT intern_vorgang_nr FROM documentations WHERE id = :id", {{"id", ids[1]}}).toString(),
                 QString("42_2025Q3_2"));

        // A new end date and patient number keep the counter.
        exec("UPDATE patients SET patient_nr = 43");
        auto form = reopen(ids[0]);
        driver->press(QMessageBox::No);
        clickHeader(*form, 7);
        // The new end falls in January 2026, so the quarter becomes 2026Q1, and the number now
        // starts with 43. The 1 at the end has to come from the case's former number, as the
        // patient's count is 2.
        child<QDateEdit>(page(*form), "enddatum_richtlinientherapie")->setDate(QDate(2026, 1, 2));
        driver->press(QMessageBox::Ok);
        save(*form);
        QCOMPARE(value("SELECT intern_vorgang_nr FROM documentations WHERE id = :id", {{"id", ids[0]}}).toString(),
                 QString("43_2026Q1_1"));
    }

    void failedFirstSaveStoresNothing()
    {
        // Lets the case itself through and refuses the patient's count on its way from 0 to 1. An
        // empty documentations table afterwards therefore shows that the two are stored together
        // or not at all.
        exec("ALTER TABLE patients ADD CONSTRAINT no_cases CHECK (nr_of_documentations < 1)");
        auto form = open();
        fillHeader(*form, QDate(2024, 10, 1));
        driver->press(QMessageBox::Ok);
        save(*form);
        QCOMPARE(driver->boxes.size(), 1);
        QCOMPARE(driver->boxes.at(0).icon, QMessageBox::Critical);
        QCOMPARE(driver->boxes.at(0).title, QString("Kopfzeile der Dokumentation speichern"));
        QVERIFY2(driver->boxes.at(0).text.startsWith("Error when update patient nr_of_documentations: "),
                 qPrintable(driver->boxes.at(0).text));
        QCOMPARE(caseCount(), 0);
        QCOMPARE(patientCount(), 0);

        // The next save inserts the case once.
        exec("ALTER TABLE patients DROP CONSTRAINT no_cases");
        // The same wizard is used again, still holding its input. It must not believe that the
        // case was stored the first time, or it would update a row that does not exist.
        driver->press(QMessageBox::Ok);
        save(*form);
        QCOMPARE(boxText(*driver, 1), saved);
        QCOMPARE(caseCount(), 1);
        QCOMPARE(patientCount(), 1);
    }

    // The patient of a new case removed at another workstation (on a
    // connection of its own) while the wizard is open: the first save tells
    // that he is gone and closes the wizard; no case is stored.
    void newCaseOfAPatientRemovedMeanwhileIsToldAsGone()
    {
        auto form = open();
        fillHeader(*form, QDate(2024, 10, 1));
        // Removed after the wizard has read the patient, so his data still stands on the screen
        // and just the save can find out.
        testenv::practiceExec(QString("DELETE FROM patients WHERE id = %1").arg(patientId));
        driver->press(QMessageBox::Ok);
        save(*form);
        QCOMPARE(driver->boxes.size(), 1);
        QVERIFY2(sameBox(driver->boxes.at(0), QMessageBox::Warning, "Dokumentation",
                         "Der gewählte Patient ist nicht mehr vorhanden: Der Eintrag wurde inzwischen gelöscht, "
                         "vermutlich an einem anderen Arbeitsplatz. Es wurde nichts gespeichert."),
                 qPrintable(describe(driver->boxes)));
        // Closed without the question about unsaved data: the driver saw one box, and that was the
        // message.
        QVERIFY(!form->isVisible());
        QCOMPARE(caseCount(), 0);
    }

    void unreadablePatientIsReported()
    {
        auto form = open();
        fillHeader(*form, QDate(2024, 10, 1));
        // With the table renamed, the read of the patient fails with an error from the server.
        // That must be told apart from a read that finds no row, which the test before this one
        // expects to be reported as a removed patient.
        exec("ALTER TABLE patients RENAME TO patients_elsewhere");
        driver->press(QMessageBox::Ok);
        save(*form);
        QCOMPARE(driver->boxes.size(), 1);
        QCOMPARE(driver->boxes.at(0).icon, QMessageBox::Critical);
        QCOMPARE(driver->boxes.at(0).title, QString("Kopfzeile der Dokumentation speichern"));
        QVERIFY2(driver->boxes.at(0).text.startsWith("Error when getting patient: "),
                 qPrintable(driver->boxes.at(0).text));
        QCOMPARE(caseCount(), 0);
        exec("ALTER TABLE patients_elsewhere RENAME TO patients");
    }

    void navigationAsksAndChecksTheHeader()
    {
        auto form = open();
        // Incomplete header: first the question, then the refusal.
        driver->press(QMessageBox::No).press(QMessageBox::Ok);
        clickHeader(*form, 5);
        // The refusal comes even though the answer was No: the header is checked on the way out
        // whether or not the step is to be saved.
        QCOMPARE(driver->boxes.size(), 2);
        QCOMPARE(driver->boxes.at(0).icon, QMessageBox::Warning);
        QCOMPARE(driver->boxes.at(0).text, leaveQuestion);
        QCOMPARE(driver->boxes.at(1).icon, QMessageBox::Critical);
        QCOMPARE(driver->boxes.at(1).text, headerMissing);
        QCOMPARE(shownStape(*form), 1);

        // The shown step asks nothing.
        clickHeader(*form, 1);
        // Still the two boxes from before: a click on the step already shown is no change of step.
        QCOMPARE(driver->boxes.size(), 2);

        fillHeader(*form, QDate(2024, 10, 1));
        driver->press(QMessageBox::No);
        clickHeader(*form, 3);
        QCOMPARE(shownStape(*form), 3);
        // The shown step is highlighted by a rule on the surrounding container that names the
        // step's content widget, so a single rule stands there at a time.
        QCOMPARE(child<QWidget>(form.get(), "documentation_form_container")->styleSheet(),
                 QString("#open_form_content_anfangsphase2 {background-color: #dfe6ff;}"));
        QRadioButton *answer = page(*form)->findChildren<QRadioButton *>().first();
        answer->click();

        // Leaving without saving keeps the input and stores nothing.
        driver->press(QMessageBox::No).press(QMessageBox::No);
        clickHeader(*form, 4);
        clickHeader(*form, 3);
        QVERIFY(answer->isChecked());
        QCOMPARE(caseCount(), 0);

        // Saving on the way: silent for a full case.
        driver->clearSeen();
        driver->press(QMessageBox::Yes);
        clickHeader(*form, 4);
        QCOMPARE(driver->boxes.size(), 1);
        QCOMPARE(shownStape(*form), 4);
        QCOMPARE(caseCount(), 1);
        // One answer out of a whole page makes the step begun, not complete: state 1 and a yellow
        // marker.
        QCOMPARE(value("SELECT anfangsphase2_complete FROM documentations").toInt(), 1);
        QCOMPARE(markerColor(*form, 3), QString("#FFE361"));

        // An empty page refuses; the step still changes, and nothing reports success.
        driver->clearSeen();
        driver->press(QMessageBox::Yes).press(QMessageBox::Ok);
        clickHeader(*form, 5);
        QCOMPARE(driver->boxes.size(), 2);
        QCOMPARE(driver->boxes.at(1).icon, QMessageBox::Critical);
        QCOMPARE(driver->boxes.at(1).title, QString("Dokumentation"));
        QCOMPARE(driver->boxes.at(1).text, QString("Sie müssen mindestens ein Feld in der aktuellen Seite "
                                                   "(#Therapieverlauf-1#) ausfüllen, um das Bogen speichern zu "
                                                   "können."));
        QCOMPARE(shownStape(*form), 5);
        // The refused step leaves its state NULL and its marker clear although the wizard has
        // moved on to step 5.
        QVERIFY(value("SELECT therapieverauf1_complete FROM documentations").isNull());
        QCOMPARE(markerColor(*form, 4), QString("transparent"));
    }

    void shortenedCaseLocksTheMiddleSteps()
    {
        // Born in June 2010 and 14 at the begin in October 2024, so under 18, which makes the case
        // a shortened one.
        const int young = addPatient(9, "Jung", "Mia", QDate(2010, 6, 1));
        auto form = open(DocumentationModel(), young);
        fillHeader(*form, QDate(2024, 10, 1));
        driver->press(QMessageBox::No);
        clickHeader(*form, 7);
        fillPage(page(*form));
        driver->press(QMessageBox::Ok);
        save(*form);
        // Box 0 was the question on the way to step 7; the result of the save is box 1.
        QCOMPARE(boxText(*driver, 1), saved + ageNote);
        QCOMPARE(value("SELECT therapieende_complete FROM documentations").toInt(), 2);
        QCOMPARE(shownStape(*form), 7);
        // Steps 2 to 6 are not needed in a shortened case: they are locked and shown green, though
        // nobody has answered them.
        for (int stape = 2; stape <= 6; ++stape) {
            QVERIFY(!child<QWidget>(form.get(), headers.at(stape - 1))->isEnabled());
            QCOMPARE(markerColor(*form, stape), QString("#008000"));
        }
        // A locked step cannot be entered.
        clickHeader(*form, 3);
        QCOMPARE(shownStape(*form), 7);

        // From the last step the first asks; the first and the last make the case complete.
        driver->clearSeen();
        driver->press(QMessageBox::No);
        clickHeader(*form, 1);
        QCOMPARE(shownStape(*form), 1);
        fillPage(page(*form));
        driver->press(QMessageBox::Ok);
        save(*form);
        QCOMPARE(boxText(*driver, 1), saved + ageNote);
        // Steps 1 and 7 are enough for a shortened case; a full one would still count as
        // incomplete with the middle steps empty.
        QCOMPARE(value("SELECT complete FROM documentations").toBool(), true);

        // From the first step to the last: asked as usual; back again: not asked
        // unless leaving the last step.
        driver->clearSeen();
        driver->press(QMessageBox::No);
        clickHeader(*form, 7);
        QCOMPARE(driver->boxes.size(), 1);
    }

    void groupTherapySwitchesBackToTheFirstStep()
    {
        auto form = open();
        fillHeader(*form, QDate(2024, 10, 1));
        driver->press(QMessageBox::No);
        clickHeader(*form, 4);
        fillPage(page(*form));
        // The box belongs to the header and is stored with any step. This save thereby shortens
        // the case and locks step 4, the very step it is made from: its answers are not stored,
        // its state stays NULL, and the wizard goes back to step 1.
        child<QCheckBox>(form.get(), "gruppentherapie_field")->setChecked(true);
        driver->press(QMessageBox::Ok);
        save(*form);
        QCOMPARE(boxText(*driver, 1), saved + groupNote);
        QCOMPARE(shownStape(*form), 1);
        QCOMPARE(value("SELECT gruppentherapie FROM documentations").toBool(), true);
        QVERIFY(value("SELECT therapieverauf1_complete FROM documentations").isNull());
        QVERIFY(!child<QWidget>(form.get(), headers.at(3))->isEnabled());
    }

    // A save on the way that shortens the case keeps the wizard out of the
    // step it was heading for.
    void saveOnTheWayIntoAStepItLocks()
    {
        auto form = open();
        fillHeader(*form, QDate(2024, 10, 1));
        driver->press(QMessageBox::No);
        clickHeader(*form, 4);
        child<QCheckBox>(form.get(), "gruppentherapie_field")->setChecked(true);
        driver->clearSeen();
        // Yes to the question saves on the way. Unlike with a full case, that save is not silent,
        // since the user has to learn why the case is shortened; the Ok is for this note.
        driver->press(QMessageBox::Yes).press(QMessageBox::Ok);
        clickHeader(*form, 5);
        QCOMPARE(driver->boxes.size(), 2);
        QCOMPARE(driver->boxes.at(0).text, leaveQuestion);
        QCOMPARE(driver->boxes.at(1).text, saved + groupNote);
        // Step 5, the goal of the click, was locked by the save in between, so the wizard falls
        // back to step 1 and does not go on.
        QCOMPARE(shownStape(*form), 1);
        QVERIFY(!child<QWidget>(form.get(), headers.at(4))->isEnabled());
    }

    void exclusionDiagnosisIsMarked()
    {
        auto form = open();
        fillHeader(*form, QDate(2024, 10, 1));
        auto *diagnosis = child<QComboBox>(page(*form), "einschlussdiagnosen_1");
        diagnosis->setCurrentIndex(diagnosis->findData("F03"));
        // findData gives -1 for a code the list does not have, and the test would then save
        // without a diagnosis; this makes sure that F03 was really chosen.
        QVERIFY(diagnosis->currentIndex() > 0);
        driver->press(QMessageBox::Ok);
        save(*form);
        QCOMPARE(boxText(*driver, 0), saved + exclusionNote);
        // The exclusion is stored as a mark in this column, separate from the chosen diagnosis,
        // which stays in its own.
        QCOMPARE(value("SELECT einschlussdiagnosen_20 FROM documentations").toString(), QString("EXCLUDE"));
        QVERIFY(!child<QWidget>(form.get(), headers.at(1))->isEnabled());
    }

    // A refused last step of a shortened or excluded case says why the case
    // is shortened, in a box of its own after the refusal, and never that
    // the step was saved.
    void refusedLastStepTellsWhy_data()
    {
        QTest::addColumn<bool>("young");
        QTest::addColumn<QString>("diagnosis");
        QTest::addColumn<QString>("reasons");

        QTest::newRow("shortened") << true << "" << ageNote;
        QTest::newRow("excluded") << false << "F03" << exclusionNote;
        // With both reasons the one of age comes first, then a line break, then the one of the
        // exclusion.
        QTest::newRow("shortened and excluded") << true << "F03" << ageNote + "\n" + exclusionNote;
    }

    void refusedLastStepTellsWhy()
    {
        QFETCH(bool, young);
        QFETCH(QString, diagnosis);
        QFETCH(QString, reasons);

        const int patient = young ? addPatient(9, "Jung", "Mia", QDate(2010, 6, 1)) : patientId;
        // Stored before the wizard opens, so the header is complete and the refusal below can only
        // concern the page.
        const int id = addCase(patient, doctorId, "35421", QDate(2024, 10, 1));
        if (!diagnosis.isEmpty())
            exec(QString("UPDATE documentations SET einschlussdiagnosen_1 = '%1' WHERE id = %2").arg(diagnosis).arg(id));
        auto form = reopen(id);
        driver->press(QMessageBox::No);
        clickHeader(*form, 7);
        QCOMPARE(shownStape(*form), 7);

        driver->clearSeen();
        // Two answers for two boxes: the refusal of the empty page and, apart from it, the reason
        // for the shortened case.
        driver->press(QMessageBox::Ok).press(QMessageBox::Ok);
        save(*form);
        QCOMPARE(driver->boxes.size(), 2);
        QCOMPARE(driver->boxes.at(0).icon, QMessageBox::Critical);
        QCOMPARE(driver->boxes.at(0).title, QString("Dokumentation"));
        QCOMPARE(driver->boxes.at(0).text, QString("Sie müssen mindestens ein Feld in der aktuellen Seite "
                                                   "(#Therapieende#) ausfüllen, um das Bogen speichern zu können."));
        QCOMPARE(driver->boxes.at(1).icon, QMessageBox::Information);
        QCOMPARE(driver->boxes.at(1).title, QString("Dokumentation"));
        QCOMPARE(driver->boxes.at(1).text, reasons);
        // The refusal must leave no trace in the step's state, and the wizard stays on the step.
        QVERIFY(value("SELECT therapieende_complete FROM documentations").isNull());
        QCOMPARE(shownStape(*form), 7);
    }

    void markersShowTheStoredStates()
    {
        const int id = addCase(patientId, doctorId, "35421", QDate(2024, 10, 1));
        // One row with all the states: 2 shows green, 1 yellow, 0 transparent, and step 7, left
        // NULL, looks the same as 0.
        exec(QString("UPDATE documentations SET therapie_complete = 2, anfangsphase1_complete = 1, "
                     "anfangsphase2_complete = 0 WHERE id = %1")
                 .arg(id));
        auto form = reopen(id);
        QCOMPARE(markerColor(*form, 1), QString("#008000"));
        QCOMPARE(markerColor(*form, 2), QString("#FFE361"));
        QCOMPARE(markerColor(*form, 3), QString("transparent"));
        QCOMPARE(markerColor(*form, 7), QString("transparent"));
    }

    void closingAsksFirst()
    {
        auto form = open();
        // Emitted when the wizard really goes, so it tells a refused close from a granted one
        // apart from what is visible.
        QSignalSpy closed(form.get(), &DocumentationForm::destroyDocumentationForm);
        driver->press(QMessageBox::Cancel);
        form->close();
        QCOMPARE(driver->boxes.size(), 1);
        QCOMPARE(driver->boxes.at(0).icon, QMessageBox::Question);
        QCOMPARE(driver->boxes.at(0).text,
                 QString("Wollen Sie wirklich das Formular schließen ?\nAlle nicht gespeicherten Daten gehen "
                         "verloren !"));
        QVERIFY(form->isVisible());
        QCOMPARE(closed.size(), 0);

        // Escape asks the same question.
        driver->press(QMessageBox::Cancel);
        QTest::keyClick(form.get(), Qt::Key_Escape);
        QCOMPARE(driver->boxes.size(), 2);
        QVERIFY(form->isVisible());
        QCOMPARE(closed.size(), 0);

        driver->press(QMessageBox::Yes);
        // Escape with Yes takes the same way as the close button, and the signal comes once, not
        // once for each attempt.
        QTest::keyClick(form.get(), Qt::Key_Escape);
        QCOMPARE(driver->boxes.size(), 3);
        QVERIFY(!form->isVisible());
        QCOMPARE(closed.size(), 1);
    }

    void storeFailuresAreNotReportedAsSaved_data()
    {
        // Each row breaks one statement of a save through a constraint. The steps in stapes are
        // saved in turn and the last one fails with error; check reads the value that must have
        // stayed as stored; recovered is the message once the constraint is gone.
        QTest::addColumn<QString>("constraint");
        QTest::addColumn<bool>("young");
        QTest::addColumn<QList<int>>("stapes");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("recovered");

        QTest::newRow("the step's answers")
            << "CHECK (anfangsphase1_complete IS NULL)" << false << QList<int>{2}
            << "Error when saving documentation Anfangsphase1: " << "SELECT anfangsphase1_complete FROM documentations"
            << QVariant() /* NULL */ << saved;
        // A shortened case is complete with its first and its last step.
        QTest::newRow("complete") << "CHECK (complete IS NOT TRUE)" << true << QList<int>{1, 7}
                                  << "Error when set completed documentation value: "
                                  << "SELECT complete FROM documentations" << QVariant(false) << saved + ageNote;
        // Before the therapy has an end the number has an empty middle, 42__1, which the check
        // lets pass. The end date from fillPage, 3 March 2025, would bring in the quarter and with
        // it the refused Q, so the old number must remain.
        QTest::newRow("the case number")
            << "CHECK (intern_vorgang_nr NOT LIKE '%Q%')" << false << QList<int>{7}
            << "Error when update documentation intern_vorgang_nr: " << "SELECT intern_vorgang_nr FROM documentations"
            << QVariant("42__1") << saved;
    }

    void storeFailuresAreNotReportedAsSaved()
    {
        QFETCH(QString, constraint);
        QFETCH(bool, young);
        QFETCH(QList<int>, stapes);
        QFETCH(QString, error);
        QFETCH(QString, check);
        QFETCH(QVariant, stored);
        QFETCH(QString, recovered);

        exec("ALTER TABLE documentations ADD CONSTRAINT refuse " + constraint);
        // 0 lets open() take the patient of init().
        auto form = open(DocumentationModel(), young ? addPatient(9, "Jung", "Mia", QDate(2010, 6, 1)) : 0);
        fillHeader(*form, QDate(2024, 10, 1));
        for (int stape : stapes) {
            // A click on the step already shown asks nothing, and an answer queued for it would be
            // left over for the next box.
            if (stape != shownStape(*form)) {
                driver->press(QMessageBox::No);
                clickHeader(*form, stape);
            }
            fillPage(page(*form));
            // Cleared in each round, so that after the loop the list holds the boxes of the last
            // save alone. Earlier saves are not checked here, as they are meant to succeed.
            driver->clearSeen();
            driver->press(QMessageBox::Ok);
            save(*form);
        }
        // Only the failure is shown for the last save, never a success.
        QCOMPARE(driver->boxes.size(), 1);
        QCOMPARE(driver->boxes.at(0).icon, QMessageBox::Critical);
        QCOMPARE(driver->boxes.at(0).title, QString("Dokumentation"));
        QVERIFY2(driver->boxes.at(0).text.startsWith(error), qPrintable(driver->boxes.at(0).text));
        // An invalid variant in the row stands for NULL in the database, which is checked by
        // isNull instead of by comparing.
        if (stored.isValid())
            QCOMPARE(value(check), stored);
        else
            QVERIFY(value(check).isNull());
        if (stapes.last() == 2)
            QCOMPARE(markerColor(*form, 2), QString("transparent"));

        // Once the store works the same answers are saved.
        exec("ALTER TABLE documentations DROP CONSTRAINT refuse");
        // The wizard still shows the refused input; saving it again without touching a field must
        // be enough.
        driver->clearSeen();
        driver->press(QMessageBox::Ok);
        save(*form);
        QCOMPARE(boxText(*driver, 0), recovered);
        QCOMPARE(markerColor(*form, stapes.last()), QString("#008000"));
    }

    // A step whose answers are refused stores nothing of the case's state
    // either, though the wizard's rules would now give another: the case is
    // not complete with its middle steps empty, and the patient's number
    // changed since the case number was made.
    void refusedStepLeavesTheCaseStateAsItWas_data()
    {
        QTest::addColumn<bool>("statementFails");
        QTest::addColumn<QString>("error");
        QTest::newRow("the page refuses its answers")
            << false << "Sie müssen mindestens ein Feld in der aktuellen Seite (#";
        QTest::newRow("the step's statement fails") << true << "Error when saving documentation Anfangsphase1: ";
    }

    void refusedStepLeavesTheCaseStateAsItWas()
    {
        QFETCH(bool, statementFails);
        QFETCH(QString, error);
        // Complete on purpose, although the middle steps are empty, and with a number for patient
        // 41 although his number is 42. Working the state out again would give false and a number
        // starting with 42, so any write to it shows.
        const int id = addCase(patientId, doctorId, "35421", QDate(2024, 10, 1), true);
        exec(QString("UPDATE documentations SET enddatum_richtlinientherapie = '2025-08-14', "
                     "intern_vorgang_nr = '41_2025Q3_1' WHERE id = %1")
                 .arg(id));
        auto form = reopen(id);
        driver->press(QMessageBox::No);
        clickHeader(*form, 2);
        // Two ways to fail: the empty page is refused by the wizard before anything is sent, the
        // filled one by the server through the constraint.
        if (statementFails) {
            fillPage(page(*form));
            exec("ALTER TABLE documentations ADD CONSTRAINT refuse CHECK (anfangsphase1_complete IS NULL)");
        }
        driver->clearSeen();
        driver->press(QMessageBox::Ok);
        save(*form);
        QCOMPARE(driver->boxes.size(), 1);
        QCOMPARE(driver->boxes.at(0).icon, QMessageBox::Critical);
        QVERIFY2(driver->boxes.at(0).text.startsWith(error), qPrintable(driver->boxes.at(0).text));
        // Both values are still the ones put in by SQL, which contradict the rules and so cannot
        // have been worked out anew.
        QCOMPARE(caseState(id), (QVariantList{true, "41_2025Q3_1"}));
        QVERIFY(value("SELECT anfangsphase1_complete FROM documentations").isNull());
    }

    // The step's answers, the complete flag and the case number are stored
    // in one transaction: a failure after the answers, in a statement of the
    // case's state or at the commit, leaves all of them as they were (the
    // case number made before the patient's number changed too), and the
    // wizard shows the step as not stored. The same save then stores them
    // together, the state as it follows from the stored step.
    void caseStateIsStoredWithTheStep_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("undo");
        QTest::addColumn<QString>("error");
        // The number already stored, 8_2025Q2_1, satisfies the check, so it can be added; the
        // number made from the new end date in August contains Q3 and is refused.
        QTest::newRow("the case number refused")
            << "ALTER TABLE documentations ADD CONSTRAINT refuse CHECK (intern_vorgang_nr NOT LIKE '%Q3%')"
            << "ALTER TABLE documentations DROP CONSTRAINT refuse"
            << "Error when update documentation intern_vorgang_nr: ";
        // The stored false passes this check. The save would complete the shortened case and set
        // true, which is refused after the answers have gone through.
        QTest::newRow("the complete flag refused")
            << "ALTER TABLE documentations ADD CONSTRAINT refuse CHECK (complete IS NOT TRUE)"
            << "ALTER TABLE documentations DROP CONSTRAINT refuse" << "Error when set completed documentation value: ";
        // Checked only at the commit, and only for a statement that writes
        // the step's state.
        QTest::newRow("the commit refused")
            << "CREATE FUNCTION refuse_step() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION "
               "'step refused at commit'; END $$; CREATE CONSTRAINT TRIGGER refuse AFTER UPDATE OF "
               "therapieende_complete ON documentations DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE "
               "FUNCTION refuse_step()"
            << "DROP TRIGGER refuse ON documentations" << "Error when committing a transaction: ";
    }

    void caseStateIsStoredWithTheStep()
    {
        QFETCH(QString, refusal);
        QFETCH(QString, undo);
        QFETCH(QString, error);
        // A shortened case, complete once its last step is.
        const int id = addCase(addPatient(9, "Jung", "Mia", QDate(2010, 6, 1)), doctorId, "35421", QDate(2024, 10, 1));
        // Number and end date are stored as they were when the patient had number 8; he now has 9.
        // A save that goes through therefore has to change the number in two places, and a failed
        // one in neither.
        exec(QString("UPDATE documentations SET therapie_complete = 2, enddatum_richtlinientherapie = '2025-05-02', "
                     "intern_vorgang_nr = '8_2025Q2_1' WHERE id = %1")
                 .arg(id));
        const QString step = QString("SELECT therapieende_complete FROM documentations WHERE id = %1").arg(id);
        auto form = reopen(id);
        driver->press(QMessageBox::No);
        clickHeader(*form, 7);
        // Set before fillPage, which fills empty dates alone and would leave the stored end of 2
        // May 2025 standing. 14 August moves the case from the second quarter to the third.
        child<QDateEdit>(page(*form), "enddatum_richtlinientherapie")->setDate(QDate(2025, 8, 14));
        fillPage(page(*form));

        // Put in place after the wizard has been opened and brought to step 7, so nothing but the
        // save meets it.
        exec(refusal);
        driver->clearSeen();
        driver->press(QMessageBox::Ok);
        save(*form);
        QCOMPARE(driver->boxes.size(), 1);
        QCOMPARE(driver->boxes.at(0).icon, QMessageBox::Critical);
        QVERIFY2(driver->boxes.at(0).text.startsWith(error), qPrintable(driver->boxes.at(0).text));
        // The answers had been accepted before the failure, so a NULL here shows that they were
        // taken back with the rest.
        QVERIFY(value(step).isNull());
        QCOMPARE(caseState(id), (QVariantList{false, "8_2025Q2_1"}));
        QCOMPARE(markerColor(*form, 7), QString("transparent"));

        exec(undo);
        driver->clearSeen();
        driver->press(QMessageBox::Ok);
        save(*form);
        QCOMPARE(boxText(*driver, 0), saved + ageNote);
        QCOMPARE(value(step).toInt(), 2);
        // Now all of it at once: complete through steps 1 and 7, patient number 9, the quarter of
        // August, and the counter 1 kept from the former number.
        QCOMPARE(caseState(id), (QVariantList{true, "9_2025Q3_1"}));
        QCOMPARE(markerColor(*form, 7), QString("#008000"));
    }

    // The case's state follows the stored record, not the pages as they
    // stand: a first step whose child and adolescent box is ticked but not
    // saved leaves the case a full one, incomplete with its middle steps
    // empty, though the wizard already tells that a shortened one will do.
    // Saved with the box, the case is complete.
    void caseStateFollowsWhatWasStored()
    {
        auto form = open();
        fillHeader(*form, QDate(2024, 10, 1));
        fillPage(page(*form));
        driver->press(QMessageBox::Ok);
        save(*form);
        QCOMPARE(boxText(*driver, 0), saved);
        const int id = value("SELECT id FROM documentations").toInt();

        // Ticked on the page but not stored: the No to the next question leaves the first step
        // without saving it.
        child<QCheckBox>(page(*form), "behandlung_kinder_jugend_field")->click();
        driver->press(QMessageBox::No);
        clickHeader(*form, 7);
        fillPage(page(*form), QDate(2025, 8, 14));
        driver->clearSeen();
        driver->press(QMessageBox::Ok);
        save(*form);
        // The note already follows the ticked box on the page, while the two values read next
        // follow the stored record.
        QCOMPARE(boxText(*driver, 0), saved + childNote);
        QCOMPARE(value("SELECT behandlung_kinder_jugend FROM documentations").toBool(), false);
        // The number is made from the stored end date in August 2025 whether or not the case is
        // complete.
        QCOMPARE(caseState(id), (QVariantList{false, "42_2025Q3_1"}));

        driver->press(QMessageBox::No);
        clickHeader(*form, 1);
        driver->clearSeen();
        driver->press(QMessageBox::Ok);
        save(*form);
        // Saving the first step again is enough to complete the case: step 7 was stored before,
        // and the box is now stored too.
        QCOMPARE(boxText(*driver, 0), saved + childNote);
        QCOMPARE(value("SELECT behandlung_kinder_jugend FROM documentations").toBool(), true);
        QCOMPARE(caseState(id), (QVariantList{true, "42_2025Q3_1"}));
    }

    void commentsOnANewCase()
    {
        auto form = open();
        fillHeader(*form, QDate(2024, 10, 1));
        driver->press(QMessageBox::No);
        clickHeader(*form, 2);
        // This text is stored as the comment's field name and, with "_cmt_field" added, is the
        // object name of the button. The odd spelling is part of both and has to stay the same in
        // them.
        const QString key = "kanfangsphase_omorbiditaten_somatische";
        auto *button = child<QPushButton>(page(*form), key + "_cmt_field");
        // The sign on the button tells whether there is a comment: 0xF15B for none, 0xF15C once
        // one is stored.
        QCOMPARE(button->text(), QString(QChar(0xF15B)));

        // The case is stored first, so the comment has a case to belong to.
        QString shownText = "<not shown>";
        QString title;
        driver->handleDialog(writeComment(" Befund liegt vor\n", &shownText, &title)).press(QMessageBox::Ok);
        button->click();
        QCOMPARE(title, QString("Zusatzinformationen"));
        // The variable began as "<not shown>", so an empty text proves that the dialog was read
        // and its editor was empty, not that the handler never ran.
        QCOMPARE(shownText, QString(""));
        // Box 0 was the question of the step change. Dialogs handed to handleDialog are not
        // counted among the boxes.
        QCOMPARE(boxText(*driver, 1), QString("Das Kommentar wurde erfolgreich erstellt!"));
        // The case came into being with the saved comment, without a click on the wizard's own
        // save button.
        QCOMPARE(caseCount(), 1);
        const int caseId = value("SELECT id FROM documentations").toInt();
        QCOMPARE(value("SELECT COUNT(*) FROM documentation_comments").toInt(), 1);
        QCOMPARE(value("SELECT documentation_id FROM documentation_comments").toInt(), caseId);
        QCOMPARE(value("SELECT documentation_field FROM documentation_comments").toString(), key);
        QCOMPARE(value("SELECT comment FROM documentation_comments").toString(), QString(" Befund liegt vor\n"));
        QCOMPARE(button->text(), QString(QChar(0xF15C)));
        // Storing the case for the sake of its comment counts it with the patient as any first
        // save does.
        QCOMPARE(patientCount(), 1);

        // Opening it again shows the stored text, and saving updates it.
        driver->handleDialog(writeComment("geändert", &shownText)).press(QMessageBox::Ok);
        // The same button again: the wizard has to know the comment's row by now, or a second row
        // would appear beside the first.
        button->click();
        QCOMPARE(shownText, QString(" Befund liegt vor\n"));
        QCOMPARE(boxText(*driver, 2), QString("Das Kommentar wurde erfolgreich aktualisiert!"));
        QCOMPARE(value("SELECT COUNT(*) FROM documentation_comments").toInt(), 1);
        QCOMPARE(value("SELECT comment FROM documentation_comments").toString(), QString("geändert"));

        // Reopened, the case brings its comment along.
        auto again = reopen(caseId);
        driver->press(QMessageBox::No);
        clickHeader(*again, 2);
        QCOMPARE(child<QPushButton>(page(*again), key + "_cmt_field")->text(), QString(QChar(0xF15C)));
    }

    void commentKeepsItsLineBreaksOnly()
    {
        auto form = open();
        fillHeader(*form, QDate(2024, 10, 1));
        driver->press(QMessageBox::No);
        clickHeader(*form, 2);
        auto *button = child<QPushButton>(page(*form), "kanfangsphase_omorbiditaten_somatische_cmt_field");
        // The tab, the control character and the vertical tab are dropped with nothing in their
        // place, and the Windows line ending becomes a single line feed. The blank at the start
        // and the last line break stay, as they belong to the text.
        driver->handleDialog(pasteComment(" Befund:\tliegt\x01 vor\r\nzweite\vZeile\n")).press(QMessageBox::Ok);
        button->click();
        QCOMPARE(boxText(*driver, 1), QString("Das Kommentar wurde erfolgreich erstellt!"));
        QCOMPARE(value("SELECT comment FROM documentation_comments").toString(),
                 QString(" Befund:liegt vor\nzweiteZeile\n"));
    }

    void commentNeedsTheHeader()
    {
        auto form = open();
        fillHeader(*form, QDate(2024, 10, 1));
        driver->press(QMessageBox::No);
        clickHeader(*form, 2);
        // Emptied after step 2 has been reached, because without a begin the wizard would not have
        // left step 1.
        initEmptyDateEdit(child<QDateEdit>(form.get(), "therapie_beginn_field"));
        driver->press(QMessageBox::Ok);
        // The refusal comes before the comment dialog: no handler is queued for one, so the driver
        // would report it as unexpected.
        child<QPushButton>(page(*form), "kanfangsphase_omorbiditaten_somatische_cmt_field")->click();
        QCOMPARE(boxText(*driver, 1), headerMissing);
        QCOMPARE(caseCount(), 0);
        QCOMPARE(value("SELECT COUNT(*) FROM documentation_comments").toInt(), 0);
    }

    // The comment form of a new case closed without saving stores nothing:
    // no case, no comment, the patient's count of cases as it was; nor does
    // closing the wizard afterwards, its unsaved data given up.
    void commentClosedUnsavedStoresNothing_data()
    {
        QTest::addColumn<QString>("closing");
        QTest::newRow("Escape") << "Escape";
        QTest::newRow("Abbrechen") << "btn_cancel";
        QTest::newRow("window closed") << "close";
    }

    void commentClosedUnsavedStoresNothing()
    {
        QFETCH(QString, closing);
        const int before = patientCount();
        auto form = open();
        fillHeader(*form, QDate(2024, 10, 1));
        driver->press(QMessageBox::No);
        clickHeader(*form, 2);
        auto *button = child<QPushButton>(page(*form), "kanfangsphase_omorbiditaten_somatische_cmt_field");
        bool shown = false;
        driver->handleDialog(onDialog<CommentForm>([&shown, closing](CommentForm *dialog) {
            shown = true;
            auto *editor = child<QPlainTextEdit>(dialog, "comment");
            // Typed before closing, so that there is something that could be stored by mistake.
            editor->setPlainText("nur angesehen");
            if (closing == "Escape")
                QTest::keyClick(editor, Qt::Key_Escape);
            else if (closing == "btn_cancel")
                child<QPushButton>(dialog, "btn_cancel")->click();
            else
                dialog->close();
        }));
        button->click();
        // Without this the test would also pass if the dialog had never opened, since nothing
        // stored is what it expects.
        QVERIFY(shown);
        QCOMPARE(driver->pending(), 0);
        QCOMPARE(caseCount(), 0);
        QCOMPARE(patientCount(), before);
        QCOMPARE(value("SELECT COUNT(*) FROM documentation_comments").toInt(), 0);
        // The button still shows the sign for no comment, so the text given up is not kept in the
        // wizard either.
        QCOMPARE(button->text(), QString(QChar(0xF15B)));

        // Closing the wizard asks about unsaved data as usual; Yes gives it up, and still no case
        // may appear.
        driver->press(QMessageBox::Yes);
        form->close();
        QCOMPARE(driver->pending(), 0);
        QCOMPARE(caseCount(), 0);
        QCOMPARE(patientCount(), before);
    }

    void secondSaveAfterAFailedReadBackUpdates()
    {
        auto form = open();
        fillHeader(*form, QDate(2024, 10, 1));
        driver->press(QMessageBox::Ok);
        // The case is stored first, so that the saves below concern the comment alone.
        save(*form);
        driver->press(QMessageBox::No);
        clickHeader(*form, 2);

        // Reading a stored comment back fails; storing it still works.
        exec("ALTER TABLE documentation_comments RENAME TO documentation_comments_stored");
        // The division by zero happens when a row is read together with this column, so reading
        // the whole comment back fails. PostgreSQL passes inserts and updates on such a simple
        // view through to the table beneath, so storing still works.
        exec("CREATE VIEW documentation_comments AS SELECT *, 1 / (id - id) AS unreadable "
             "FROM documentation_comments_stored");
        driver->clearSeen();
        // The first save stores the text, then fails to read it back and shows an error, and the
        // dialog takes a second text. By then the row exists, so the second save must update it.
        driver->handleDialog(writeComment("erster Versuch"))
            .press(QMessageBox::Ok)
            .handleDialog(writeComment("zweiter Versuch"))
            .press(QMessageBox::Ok);
        child<QPushButton>(page(*form), "kanfangsphase_omorbiditaten_somatische_cmt_field")->click();
        QCOMPARE(driver->boxes.size(), 2);
        QCOMPARE(driver->boxes.at(0).icon, QMessageBox::Critical);
        QCOMPARE(driver->boxes.at(0).title, QString("Kommentar"));
        // "aktualisiert" and not "erstellt", along with the single row in the table, shows that
        // the wizard remembered the first insert in spite of the error.
        QCOMPARE(driver->boxes.at(1).text, QString("Das Kommentar wurde erfolgreich aktualisiert!"));
        QCOMPARE(value("SELECT COUNT(*) FROM documentation_comments_stored").toInt(), 1);
        QCOMPARE(value("SELECT comment FROM documentation_comments_stored").toString(), QString("zweiter Versuch"));
        // The sign for a stored comment is shown even though its content could not be read back.
        QCOMPARE(child<QPushButton>(page(*form), "kanfangsphase_omorbiditaten_somatische_cmt_field")->text(),
                 QString(QChar(0xF15C)));
    }
};

TARV_TEST_MAIN(TestDocumentationForm)
#include "tst_documentationform.moc"

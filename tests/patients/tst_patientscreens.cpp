/*
 * Works the patient dialog and the patient list screen as a user would, and compares the boxes
 * shown, the table and the rows stored with what is expected. Tests of the dialog alone fill a
 * PatientForm and read it back, with no box to answer. Tests of the screen first queue on the
 * ModalDriver what is to happen to the dialogs and boxes, in the order they will appear, and then
 * click: the click returns once these are closed. What a handler sees inside the dialog it leaves
 * in local variables, which are checked after the click. The patients a screen starts from are
 * stored through PatientService before the screen is made, because it loads its list then.
 */
#include "databaseconnection.h"
#include "hooks.h"
#include "modaldriver.h"
#include "patient.h"
#include "patientform.h"
#include "patientservice.h"
#include "personengruppe.h"
#include "screendriver.h"
#include "tcpproxy.h"
#include "testenv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>

#include <memory>

using testenv::child;
using testenv::sharedColumn;

namespace {

// Ordered by id, so the numbers come in the order the patients were stored, not sorted by
// themselves. A patient who was given another number keeps his place: {3, 2, 1} says that the
// first one stored now has number 3.
QVariantList numbers()
{
    return sharedColumn("SELECT patient_nr FROM patients ORDER BY id");
}

// Stores a patient without the dialog, so none of its checks or questions come in between. The
// insurer is left unset: a test that later saves such a patient from the dialog has to choose one
// first, or the save is refused for the missing field.
void addPatient(int number, const QString &familienname, bool automatic, const QString &versichertenNr = QString())
{
    PatientModel p;
    p.setPatientNr(number);
    p.setFamilienname(familienname);
    p.setVorname("Lena");
    p.setPatientNrAuto(automatic);
    // Made from the number so that patients with different numbers do not collide on the insurance
    // number: 3 gives X000000003, a letter and nine digits as the dialog wants it. A test that
    // needs a collision passes a number of its own.
    p.setVersichertenNr(versichertenNr.isEmpty() ? QString("X%1").arg(number, 9, 10, QChar('0')) : versichertenNr);
    p.setGeschlecht(2);
    // The birth date follows from the number as well: number 1 is born on 02.01.1980, number 3 on
    // 04.01.1980. Several tests compare with these dates or search by them, so a change of the
    // base date has to be made there too.
    p.setGeburtsdatum(QDateTime(QDate(1980, 1, 1).addDays(number), QTime(0, 0)));
    p.setSysCreated(QDateTime::currentDateTime());
    PatientService().save(p);
}

// Fills every required input of the dialog; an invalid birth date leaves
// that field as it is.
void fillRequired(PatientForm *form, const QString &familienname, const QString &versichertenNr,
                  const QDate &birth = QDate(1985, 4, 3))
{
    // setText does not ask a validator, but it does cut the text to the field's maximum length. An
    // insurance number of eleven characters passed to this helper therefore arrives in its field
    // with ten.
    child<QLineEdit>(form, "familienname_field")->setText(familienname);
    child<QLineEdit>(form, "vorname_field")->setText("Lena");
    if (birth.isValid())
        child<QDateEdit>(form, "geburtsdatum_field")->setDate(birth);
    child<QComboBox>(form, "geschlecht_field")->setCurrentIndex(1);
    auto *insurer = child<QComboBox>(form, "krankenkasse_filed");
    // Looked up by its text, as the place of an insurer in the list may change. findText gives -1
    // for a text that is not there, and the list would then stand on no choice and be reported as
    // a missing field.
    insurer->setCurrentIndex(insurer->findText("BARMER"));
    child<QLineEdit>(form, "versicherten_nr_field")->setText(versichertenNr);
}

// click() runs the whole save before it returns, including the boxes the save opens. A handler may
// therefore look at the dialog straight after this call and see whether it was closed.
void save(PatientForm *form)
{
    child<QPushButton>(form, "btn_save")->click();
}

// Each appearance of the patient dialog takes a handler of its own: one that
// stays open after a box its step opened needs the next one, for example this.
std::function<void(QWidget *)> cancelForm(bool *stillOpen = nullptr)
{
    // The flag is set when the handler runs, that is when the dialog is met once more after the
    // box before it. A test that finds it true has shown that the dialog was not closed by the
    // refused save. The pointer is kept until then, so the variable must live until the click that
    // opens the dialog has returned.
    return onDialog<PatientForm>([stillOpen](PatientForm *form) {
        if (stillOpen)
            *stillOpen = true;
        form->reject();
    });
}

QStandardItemModel *tableModel(Patient &screen)
{
    // The cast gives null for a model of another class, so the screen's table has to hold its
    // QStandardItemModel directly, with no proxy model in between.
    return qobject_cast<QStandardItemModel *>(child<QTableView>(&screen, "table_data")->model());
}

// Clicks into column 1, the family name, of a row counted from 0 as the table shows it. With twice
// set a double click follows the single one, which opens the dialog for that patient.
void clickRow(Patient &screen, int row, bool twice = false)
{
    auto *table = child<QTableView>(&screen, "table_data");
    // visualRect answers in coordinates of the viewport, and an item view takes its mouse events
    // there too. The clicks below therefore go to the viewport; sent to the table itself they
    // would miss the cell.
    const QPoint at = table->visualRect(table->model()->index(row, 1)).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
    if (twice)
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
}

void clickTile(Patient &screen, const char *name)
{
    // The tiles are looked up as plain widgets and get a real mouse click in their middle, so this
    // works whatever class a tile is and does not need a click() of its own.
    QTest::mouseClick(child<QWidget>(&screen, name), Qt::LeftButton);
}

} // namespace

// A slot whose name ends in _data gives the rows for the slot named before it, which then runs
// once for each row. init and cleanup surround each of these runs, so a row finds nothing of the
// patients, boxes or hooks of the row before.
class TestPatientScreens : public QObject
{
    Q_OBJECT

    testenv::PracticeDatabase practice;
    std::unique_ptr<ModalDriver> modal; // answers boxes and dialogs; anything unexpected fails

private slots:
    void init()
    {
        practice.start();
        // A new driver starts with an empty queue and an empty list of boxes seen, so tests can
        // count boxes from 0. It is made after the database, and cleanup lets it go before the
        // database is finished.
        modal = std::make_unique<ModalDriver>();
    }
    void cleanup()
    {
        // An answer still queued means that a box or dialog the test announced did not appear.
        // Without this check a test that does not look at its boxes closely would pass although
        // the program had stopped asking.
        QCOMPARE(modal->pending(), 0);
        modal.reset();
        // The hooks outlive the test that set them, while the functions put there hold references
        // to its local variables. They are emptied here so that a later test does not call into
        // variables that are gone, and because some tests start from the state with no hook set.
        hooks().countDocumentationsOfPatient = nullptr;
        hooks().readHealthCard = nullptr;
        practice.finish();
    }

    // ---- the dialog ----

    void personGroupCatalog()
    {
        // Compared as a whole list, so both a code too many and a missing one fail, and the order
        // counts too. The codes 1, 2, 3 and 5 are left out on purpose of the comparison: they have
        // no entry.
        const QList<int> codes{0, 4, 6, 7, 8, 9};
        QCOMPARE(getBesonderePersonengruppeCatalog().keys(), codes);
        QCOMPARE(getBesonderePersonengruppeLabel(0), QString("00 Keine Besondere Personengruppe (Defaultwert)"));
        QCOMPARE(getBesonderePersonengruppeLabel(4), QString("04 Bundessozialhilfegesetz § 264 SGB V (BSHG)"));
        QCOMPARE(getBesonderePersonengruppeLabel(6),
                 QString("06 Gesetz über die Versorgung der Opfer des Krieges (BVG)"));
        QCOMPARE(getBesonderePersonengruppeLabel(7),
                 QString("07 SVA-Kennzeichnung für zwischenstaatliches Krankenversicherungsrecht Personen mit Wohnsitz "
                         "im Inland, Abrechnung nach Aufwand"));
        QCOMPARE(getBesonderePersonengruppeLabel(8), QString("08 SVA-Kennzeichnung, pauschal"));
        QCOMPARE(getBesonderePersonengruppeLabel(9),
                 QString("09 Empfänger von Gesundheitsleistungen nach den §§ 4 und 6 des "
                         "Asylbewerberleistungsgesetzes (AsylbLG)"));
        // A code without an entry gives a null string, which is more than an empty one: isNull
        // would be false for a label that is merely "". The dialog test with status 1 shows what
        // becomes of such a code there: the choice falls back to 0.
        QVERIFY(getBesonderePersonengruppeLabel(5).isNull());
    }

    // Enter in a one-line field of the patient dialog presses Save, as in
    // any dialog: in the last one, a choice list, the date and a text.
    void enterInAFieldSaves_data()
    {
        QTest::addColumn<QString>("input");
        QTest::newRow("assignment, the last") << "zuweisung_field";
        QTest::newRow("insurance number") << "versicherten_nr_field";
        QTest::newRow("birth date") << "geburtsdatum_field";
        QTest::newRow("family name") << "familienname_field";
    }

    // The form is filled with nothing but the number 7, and Enter still completes it. The dialog
    // sends its signal without looking at the required fields; whoever opened it has to check
    // them. So this test needs no valid patient.
    void enterInAFieldSaves()
    {
        QFETCH(QString, input);
        PatientForm form;
        form.setPatientNr(7);
        form.setFormData(PatientModel());
        QSignalSpy completed(&form, &PatientForm::dialogCompleted);
        // Compared with a list of one name: Enter must press Save and no other button as well. The
        // signal count after it catches the other mistake, one key press that completes the dialog
        // twice.
        QCOMPARE(pressEnterIn(child<QWidget>(&form, qPrintable(input))), QStringList{"btn_save"});
        QCOMPARE(completed.size(), 1);
    }

    // Follows one form from empty to complete. The order of the steps matters: the missing fields
    // are read before anything is filled in, then the date is typed, and the rest is filled last.
    void newPatientForm()
    {
        PatientForm form;
        form.setPatientNr(7);
        form.setFormData(PatientModel());
        auto *number = child<QLineEdit>(&form, "patient_nr_field");
        QCOMPARE(number->text(), QString("7"));
        // A new patient's number may be changed from the one proposed. In the form of a stored
        // patient the same field is read-only, which existingPatientForm checks.
        QVERIFY(!number->isReadOnly());
        // No choice is made beforehand, so that a gender or insurer nobody chose is reported as
        // missing and not stored by accident. The status differs: it starts on code 0 and does not
        // appear among the missing fields below.
        QCOMPARE(child<QComboBox>(&form, "geschlecht_field")->currentIndex(), -1);
        QCOMPARE(child<QComboBox>(&form, "geschlecht_field")->count(), 5);
        QCOMPARE(child<QComboBox>(&form, "krankenkasse_filed")->currentIndex(), -1);
        QCOMPARE(child<QComboBox>(&form, "krankenkasse_filed")->count(), 134);
        QCOMPARE(child<QComboBox>(&form, "status_field")->currentText(),
                 QString("00 Keine Besondere Personengruppe (Defaultwert)"));
        QCOMPARE(child<QComboBox>(&form, "zuweisung_field")->count(), 0);
        // No birth date until one is chosen; it is never taken as today's.
        auto *birth = child<QDateEdit>(&form, "geburtsdatum_field");
        QCOMPARE(birth->text(), QString("--/--/----"));
        // The field shows dashes, but a date edit holds some date at any time. The form has to
        // turn the empty state into a null date itself, or the date behind the dashes would be
        // stored as the birth date.
        QVERIFY(form.getFormData().geburtsdatum().isNull());
        // One line for each missing field, in the order of the check, each ending in a line break.
        // The patient number is not among them because setPatientNr gave it 7.
        QCOMPARE(form.missingRequiredFields(), QString("• Sie müssen noch den Familienname eingeben\n"
                                                       "• Sie müssen noch den Vorname eingeben\n"
                                                       "• Sie müssen noch das Geburtsdatum eingeben\n"
                                                       "• Sie müssen noch das Geschlecht eingeben\n"
                                                       "• Sie müssen noch die krankenkasse eingeben\n"
                                                       "• Sie müssen noch die versichertennumer eingeben\n"));

        // Typed digits make a date of the empty field.
        birth->setFocus();
        // Typed without dots, the digits move on from section to section: 03 fills the day, 04 the
        // month and 1985 the year.
        QTest::keyClicks(birth, "03041985");
        QCOMPARE(birth->date(), QDate(1985, 4, 3));
        // This is the form's own check, which asks whether the field is empty. Saved through the
        // list screen, a name of nothing but blanks is refused; nameOfBlanksIsMissing shows that.
        fillRequired(&form, " ", "A123456789"); // a blank name counts as given
        child<QLineEdit>(&form, "patient_nr_field")->clear();
        QCOMPARE(form.missingRequiredFields(), QString("• Sie müssen noch die Patientennummer eingeben\n"));

        // The number is still empty at this point, and the signal comes all the same. It says
        // which button was pressed, not that the data are complete.
        QSignalSpy completed(&form, &PatientForm::dialogCompleted);
        save(&form);
        QCOMPARE(completed.size(), 1);
        QCOMPARE(completed[0][0].value<DialogBottonEnum>(), DialogBottonEnum::Save);
    }

    // The dialog's choice lists show their whole text where they have room
    // for it, and where they have not, the cut: the text ends in "…" and the
    // whole text is the field's tool tip. So at the size the dialog opens at,
    // its least, and as large as a 1024x768 screen. The status a new patient
    // gets shows whole: "00 Keine Besondere Personengruppe (Default" hid what
    // it is.
    void choicesShowTheirTextOrTheCut_data()
    {
        QTest::addColumn<QSize>("size"); // empty: as it opens
        QTest::newRow("as it opens") << QSize();
        QTest::newRow("as large as a 1024x768 screen") << QSize(1020, 740);
    }

    void choicesShowTheirTextOrTheCut()
    {
        QFETCH(QSize, size);
        PatientForm form;
        form.setPatientNr(7);
        form.setFormData(PatientModel());
        // Shown for real, and waited for, because the layout gives the lists their final width
        // only in a shown window. Whether a text fits depends on that width.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        if (size.isValid())
            form.resize(size);
        // Lets the resize and the new layout take effect before anything is measured. The same
        // call follows each change of choice below, so that the tool tip and the cut text belong
        // to the choice now shown.
        QCoreApplication::processEvents();
        // An invalid size stands for the dialog left as it opens, which has to be its minimum
        // size. For the other row this makes sure that the resize was taken and not held back by a
        // limit of the dialog.
        QCOMPARE(form.size(), size.isValid() ? size : form.minimumSize());

        auto *status = child<QComboBox>(&form, "status_field");
        QCOMPARE(status->currentText(), getBesonderePersonengruppeLabel(0));
        QVERIFY2(testenv::showsTextOrItsCut(status), qPrintable(QString::number(status->width())));
        // A tool tip is given when the text is cut. An empty one therefore shows that the default
        // status fits whole, which the check before it would also let pass if it were properly
        // cut.
        QCOMPARE(status->toolTip(), QString());
        for (int index = 0; index < status->count(); ++index) {
            status->setCurrentIndex(index);
            QCoreApplication::processEvents();
            QVERIFY2(testenv::showsTextOrItsCut(status), qPrintable(status->currentText()));
        }

        auto *insurer = child<QComboBox>(&form, "krankenkasse_filed");
        // The status list is tried with each of its entries, the long list of insurers with its
        // longest one. Longest means the most characters, not the widest on the screen; of two
        // equally long ones the first is kept, as the comparison is a strict one.
        int longest = 0;
        for (int index = 0; index < insurer->count(); ++index) {
            if (insurer->itemText(index).size() > insurer->itemText(longest).size())
                longest = index;
        }
        insurer->setCurrentIndex(longest);
        QCoreApplication::processEvents();
        QVERIFY2(testenv::showsTextOrItsCut(insurer), qPrintable(insurer->currentText()));
    }

    void existingPatientForm_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("geschlecht");
        QTest::addColumn<int>("insuranceId");
        QTest::addColumn<int>("expectedStatus");
        QTest::addColumn<QString>("expectedGender");
        QTest::addColumn<QString>("expectedInsurer");
        QTest::newRow("catalog status") << 8 << 3 << 92 << 8 << "Divers" << "BARMER";
        // Status 1 has no entry in the catalog and falls back to 0, the default. Gender 0 and
        // insurer 0 mean nothing chosen, so both lists stay without a choice and give 0 back.
        QTest::newRow("unknown codes") << 1 << 0 << 0 << 0 << "" << "";
        // Insurer 500 is not in the list, so nothing is shown as chosen and the user has to choose
        // anew. Gender 9 is a real choice with a text of its own, unlike 0, and has to come back
        // as 9.
        QTest::newRow("insurer gone") << 0 << 9 << 500 << 0 << "Unbekannt" << "";
    }

    // Puts a whole record into the form and reads it back unchanged by the user. A field that is
    // lost or altered on the way would be overwritten in the database at the next edit, even if
    // the user touched something else.
    void existingPatientForm()
    {
        QFETCH(int, status);
        QFETCH(int, geschlecht);
        QFETCH(int, insuranceId);
        QFETCH(int, expectedStatus);
        QFETCH(QString, expectedGender);
        QFETCH(QString, expectedInsurer);
        PatientModel record;
        record.setId(4);
        record.setPatientNr(12);
        record.setFamilienname("Berger");
        record.setVorname("Lena");
        record.setNamensvorsatz("von");
        record.setNamenszusatz("Freifrau");
        record.setTitel("Dr.");
        // Given as midnight UTC and expected back as midnight local time, so the form has to take
        // over the calendar day and not the moment. Converted as a moment, 3 April 00:00 UTC would
        // be 2 April in a time zone west of Greenwich.
        record.setGeburtsdatum(QDateTime(QDate(1985, 4, 3), QTime(0, 0), QTimeZone::utc()));
        record.setStrasse("Hauptstr. 1");
        record.setPlz("10115");
        record.setStadt("Berlin");
        record.setLand("D");
        record.setVersichertenNr("A123456789");
        record.setPrivatPatient(true);
        record.setStatus(status);
        record.setGeschlecht(geschlecht);
        record.setInsuranceId(insuranceId);
        record.setNrOfDocumentations(5);

        PatientForm form;
        form.setFormData(record);
        QVERIFY(child<QLineEdit>(&form, "patient_nr_field")->isReadOnly());
        QCOMPARE(child<QComboBox>(&form, "geschlecht_field")->currentText(), expectedGender);
        QCOMPARE(child<QComboBox>(&form, "krankenkasse_filed")->currentText(), expectedInsurer);
        QVERIFY(child<QCheckBox>(&form, "privatpatient_field")->isChecked());
        QVERIFY(!child<QCheckBox>(&form, "selktivvertrag_field")->isChecked());

        const PatientModel back = form.getFormData();
        QCOMPARE(back.id(), 0); // the opener adds it
        // The record went in with 5, but the form does not carry this count. Whoever stores the
        // result has to add it again, as with the id; editPatient checks that the stored count
        // stays as it was.
        QCOMPARE(back.nrOfDocumentations(), 0);
        QCOMPARE(back.patientNr(), 12);
        QCOMPARE(back.familienname(), QString("Berger"));
        QCOMPARE(back.vorname(), QString("Lena"));
        QCOMPARE(back.namensvorsatz(), QString("von"));
        QCOMPARE(back.namenszusatz(), QString("Freifrau"));
        QCOMPARE(back.titel(), QString("Dr."));
        QCOMPARE(back.geburtsdatum(), QDateTime(QDate(1985, 4, 3), QTime(0, 0)));
        QCOMPARE(back.strasse(), QString("Hauptstr. 1"));
        QCOMPARE(back.plz(), QString("10115"));
        QCOMPARE(back.stadt(), QString("Berlin"));
        QCOMPARE(back.land(), QString("D"));
        QCOMPARE(back.versichertenNr(), QString("A123456789"));
        QVERIFY(back.privatPatient());
        QVERIFY(!back.selektivVertrag());
        QCOMPARE(back.status(), expectedStatus);
        // Where the list shows no gender the form gives 0, otherwise the code that went in. The
        // insurer below follows the same rule: 92 comes back as 92, while 500, which the list does
        // not know, comes back as 0.
        QCOMPARE(int(back.geschlecht()), expectedGender.isEmpty() ? 0 : geschlecht);
        QCOMPARE(back.insuranceId(), expectedInsurer.isEmpty() ? 0 : insuranceId);
        QCOMPARE(back.zuweisungId(), 0);
    }

    void numberField_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("number");
        QTest::newRow("digits") << "42" << "42" << 42;
        // The keys arrive one by one: 4 is taken, a is refused, 2 is taken, the minus is refused,
        // which leaves 42.
        QTest::newRow("letters refused") << "4a2-" << "42" << 42;
        QTest::newRow("zero") << "0" << "0" << 0;
        // The field takes eleven digits, but the value is larger than 2147483647, the most an int
        // holds. The text stays as typed while the number read from it is 0, so the two must not
        // be taken for the same thing.
        QTest::newRow("beyond int") << "99999999999" << "99999999999" << 0;
    }

    // Typed key by key because setText would pass by the validator and the refused letters would
    // stand in the field. setPatientNr is not called, so the field is empty before the first key.
    void numberField()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(int, number);
        PatientForm form;
        form.setFormData(PatientModel());
        auto *field = child<QLineEdit>(&form, "patient_nr_field");
        QTest::keyClicks(field, typed);
        QCOMPARE(field->text(), shown);
        QCOMPARE(form.getFormData().patientNr(), number);
    }

    // ---- the list screen ----

    void numberProposal_data()
    {
        QTest::addColumn<QList<int>>("automatic");
        QTest::addColumn<QList<int>>("manual");
        QTest::addColumn<QString>("proposal");
        QTest::newRow("empty") << QList<int>{} << QList<int>{} << "1";
        // The gap at 3 and 4 is not filled. After 5, the highest automatic number, 6 would follow,
        // but a patient numbered by hand has it, so 7 is proposed.
        QTest::newRow("next automatic taken by hand") << QList<int>{1, 2, 5} << QList<int>{6} << "7";
        // With no automatic number yet the proposal would be 1 as on an empty list. 1 and 2 are
        // taken by hand, so it becomes 3.
        QTest::newRow("only manual numbers") << QList<int>{} << QList<int>{1, 2} << "3";
    }

    void numberProposal()
    {
        QFETCH(QList<int>, automatic);
        QFETCH(QList<int>, manual);
        QFETCH(QString, proposal);
        for (int n : automatic)
            addPatient(n, "Auto", true);
        for (int n : manual)
            addPatient(n, "Hand", false);
        Patient screen;
        QCOMPARE(tableModel(screen)->rowCount(), int(automatic.size() + manual.size()));
        QString shown;
        ModalDriver &driver = *modal;
        // Queued before the tile is clicked: the dialog is modal, and clickTile does not return
        // while it is open. The number is copied out inside the handler because the form may be
        // gone when the click returns.
        driver.handleDialog(onDialog<PatientForm>([&](PatientForm *form) {
            QCOMPARE(form->windowTitle(), QString("Neuer Patient"));
            shown = child<QLineEdit>(form, "patient_nr_field")->text();
            form->reject();
        }));
        clickTile(screen, "btn_new_patient");
        QCOMPARE(shown, proposal);
    }

    void newPatientWithProposal()
    {
        addPatient(1, "Auto", true);
        Patient screen;
        QSignalSpy selected(&screen, &Patient::patientSelected);
        ModalDriver &driver = *modal;
        driver.handleDialog(onDialog<PatientForm>([](PatientForm *form) {
                  fillRequired(form, "Berger", "A123456789");
                  save(form);
              }))
            .press();
        clickTile(screen, "btn_new_patient");
        QCOMPARE(driver.boxes.size(), 1);
        QVERIFY2(sameBox(driver.boxes[0], QMessageBox::Information, "Patient",
                         "Der neue Patient wurde erfolgreich angelegt!"),
                 qPrintable(describe(driver.boxes)));
        // The patient kept the proposed number, 2 after the automatic 1, and is therefore marked
        // as numbered automatically. The mark decides later what happens when somebody else wants
        // that number: an automatic one may be moved, one given by hand may not.
        QCOMPARE(sharedColumn("SELECT patient_nr FROM patients WHERE familienname = 'Berger'"), QVariantList{2});
        QCOMPARE(sharedColumn("SELECT patient_nr_auto FROM patients WHERE familienname = 'Berger'"),
                 QVariantList{true});
        QCOMPARE(sharedColumn("SELECT to_char(geburtsdatum, 'YYYY-MM-DD') FROM patients WHERE familienname = 'Berger'"),
                 QVariantList{"1985-04-03"});
        QCOMPARE(sharedColumn("SELECT insurance_id FROM patients WHERE familienname = 'Berger'"), QVariantList{92});
        // All patients again, none selected.
        QCOMPARE(columnTexts(&screen, 1), (QStringList{"Auto", "Berger"}));
        QVERIFY(!screen.selectedIndex().isValid());
        // The signal reports -1 when nobody is selected. It is looked at last because loading the
        // list anew may send it more than once, and what counts is the state it ends in.
        QCOMPARE(selected.last().at(0).toInt(), -1);
    }

    // The birth date a new patient is given, or typed over the one an edited
    // patient holds (clicked anywhere, here on the year, and typed, with
    // dots, or pasted), is the one stored, whatever today's date is. A day
    // that does not exist is refused and leaves the date the field held: a
    // new patient's field stays empty, and nothing is stored; an edited
    // patient keeps the birth date stored.
    void typedBirthDate_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::addColumn<QString>("way"); // "type", or how it is pasted
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // empty: none
        QTest::addColumn<bool>("refused");

        QTest::newRow("29 February 1992") << false << "type"
                                          << "29021992"
                                          << "1992-02-29" << false;
        QTest::newRow("29 February 2000") << false << "type"
                                          << "29022000"
                                          << "2000-02-29" << false;
        QTest::newRow("31 January") << false << "type"
                                    << "31011985"
                                    << "1985-01-31" << false;
        QTest::newRow("31 August") << false << "type"
                                   << "31081970"
                                   << "1970-08-31" << false;
        QTest::newRow("31 December") << false << "type"
                                     << "31122001"
                                     << "2001-12-31" << false;
        // 1993 is no leap year, so the day does not exist. 1992 and 2000 above are leap years,
        // 2000 because it can be divided by 400, so a check that drops all full centuries would
        // fail there.
        QTest::newRow("29 February 1993") << false << "type"
                                          << "29021993"
                                          << "" << true;
        QTest::newRow("31 April") << false << "type"
                                  << "31041990"
                                  << "" << true;
        QTest::newRow("pasted, month 13") << false << "ctrl+v"
                                          << "32.13.2024"
                                          << "" << true;

        // The bar at the start of the text stands for a click into the field before typing, as the
        // row names say; without it the typing starts from the focus alone.
        QTest::newRow("edited: typed after a click") << true << "type"
                                                     << "|15031985"
                                                     << "1985-03-15" << false;
        QTest::newRow("edited: typed with dots after a click") << true << "type"
                                                               << "|15.03.1985"
                                                               << "1985-03-15" << false;
        QTest::newRow("edited: typed with dots") << true << "type"
                                                 << "29.02.1992"
                                                 << "1992-02-29" << false;
        QTest::newRow("edited: pasted") << true << "ctrl+v"
                                        << "15.03.1985"
                                        << "1985-03-15" << false;
        QTest::newRow("edited: pasted with Shift+Ins") << true << "shift+ins"
                                                       << "31.08.1970"
                                                       << "1970-08-31" << false;
        QTest::newRow("edited: pasted from the context menu") << true << "menu"
                                                              << "29.02.1992"
                                                              << "1992-02-29" << false;
        // A refused entry leaves the old date, and the patient is then saved with it. 1980-01-02
        // is the date addPatient gives to number 1, one day after 1 January.
        QTest::newRow("edited: pasted, a day that does not exist") << true << "ctrl+v"
                                                                   << "31.04.1985"
                                                                   << "1980-01-02" << true;
        QTest::newRow("edited: pasted, month 13") << true << "ctrl+v"
                                                  << "32.13.2024"
                                                  << "1980-01-02" << true;
        QTest::newRow("edited: pasted, no date") << true << "shift+ins"
                                                 << "Lena Berger"
                                                 << "1980-01-02" << true;
        QTest::newRow("edited: typed after a click, month 13") << true << "type"
                                                               << "|32.13.2024"
                                                               << "1980-01-02" << true;
    }

    // Brings each row through the dialog to the database. Two results are possible: a date is
    // there, typed or kept, and the save succeeds; or the field is still empty, and the save is
    // refused and the dialog stays open.
    void typedBirthDate()
    {
        QFETCH(bool, edited);
        QFETCH(QString, way);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(bool, refused);

        if (edited)
            addPatient(1, "Berger", true); // born 02.01.1980
        Patient screen;
        ModalDriver &driver = *modal;
        QString shown;
        QString toolTip;
        // Starts as true so that the rows that type, and do not paste, pass the check below. For
        // the others it becomes what pasteInto answers.
        bool pasted = true;
        driver.handleDialog(onDialog<PatientForm>([&](PatientForm *form) {
                  auto *birth = child<QDateEdit>(form, "geburtsdatum_field");
                  birth->setFocus();
                  if (way == "type")
                      typeIntoDate(birth, typed);
                  else
                      pasted = pasteInto(birth, typed, way);
                  // Read before the save, while the dialog is certainly still there. The tool tip
                  // is taken at the same moment: it carries the reason for a refusal, and the test
                  // expects one exactly in the rows marked as refused.
                  shown = birth->text();
                  toolTip = birth->toolTip();
                  // The stored patient comes from addPatient and has no insurer yet, so one is
                  // chosen to let the save through. A new patient needs the other fields as well;
                  // the invalid date passed there keeps fillRequired from overwriting the date
                  // just typed.
                  if (edited) {
                      auto *insurer = child<QComboBox>(form, "krankenkasse_filed");
                      insurer->setCurrentIndex(insurer->findText("BARMER"));
                  } else {
                      fillRequired(form, "Berger", "A123456789", QDate());
                  }
                  save(form);
              }))
            .press();
        // Without a date the save is refused and the dialog stays, so it needs a second handler to
        // close it. A refused date on an edited patient needs none: the old date is still valid
        // and the save goes through.
        if (stored.isEmpty())
            driver.handleDialog(cancelForm());
        if (edited)
            clickRow(screen, 0, true);
        else
            clickTile(screen, "btn_new_patient");

        QVERIFY(pasted);
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(!toolTip.isEmpty(), refused);
        const QVariantList birthDates = sharedColumn("SELECT to_char(geburtsdatum, 'YYYY-MM-DD') FROM patients");
        if (stored.isEmpty()) {
            QCOMPARE(shown, QString("--/--/----"));
            QVERIFY2(sameBox(driver.boxes[0], QMessageBox::Critical, "Patient",
                             "• Sie müssen noch das Geburtsdatum eingeben\n"),
                     qPrintable(describe(driver.boxes)));
            QCOMPARE(birthDates, QVariantList());
        } else {
            QCOMPARE(shown, QDate::fromString(stored, Qt::ISODate).toString("dd.MM.yyyy"));
            QVERIFY2(sameBox(driver.boxes[0], QMessageBox::Information, "Patient",
                             edited ? "Der Patient wurde erfolgreich bearbeitet!"
                                    : "Der neue Patient wurde erfolgreich angelegt!"),
                     qPrintable(describe(driver.boxes)));
            QCOMPARE(birthDates, QVariantList{stored});
        }
    }

    // The wheel over a field of the patient dialog that has not the keyboard
    // focus changes nothing (the dialog has nothing to scroll), and the
    // patient is stored as shown.
    void wheelOverUnfocusedFieldsChangesNothing()
    {
        addPatient(1, "Berger", true); // born 02.01.1980
        Patient screen;
        QStringList before, after;
        bool nameKeptFocus = false;
        modal->handleDialog(onDialog<PatientForm>([&](PatientForm *form) {
                 auto *insurer = child<QComboBox>(form, "krankenkasse_filed");
                 // Chosen before the first reading of the values, so that both readings contain it
                 // and it does not count as a change made by the wheel.
                 insurer->setCurrentIndex(insurer->findText("BARMER"));
                 auto *name = child<QLineEdit>(form, "familienname_field");
                 // The name holds the focus, so the date and the choice lists are all without it
                 // when the wheel is turned over them. Whether it still has it afterwards is
                 // checked too: a field that took the focus would react to the next turn.
                 name->setFocus();
                 const QList<QWidget *> fields = form->findChildren<QWidget *>();
                 auto values = [&fields] {
                     QStringList shown;
                     for (QWidget *widget : fields) {
                         if (auto *date = qobject_cast<QDateEdit *>(widget))
                             shown << widget->objectName() + ": " + date->text();
                         else if (auto *combo = qobject_cast<QComboBox *>(widget))
                             shown << widget->objectName() + ": " + combo->currentText();
                     }
                     return shown;
                 };
                 before = values();
                 for (QWidget *widget : fields) {
                     if (qobject_cast<QDateEdit *>(widget) || qobject_cast<QComboBox *>(widget)) {
                         // One notch up and one down could cancel each other out and hide a
                         // change. The two further notches down leave a field that reacts on a
                         // different value.
                         for (int notches : {1, -1, -2})
                             turnWheel(widget, notches);
                     }
                 }
                 after = values();
                 nameKeptFocus = name->hasFocus();
                 save(form);
             }))
            .press();
        clickRow(screen, 0, true);

        QCOMPARE(modal->boxes.size(), 1);
        // Guards against comparing two lists that lack the fields meant: five are the birth date
        // and the four choice lists, and the date must show what was stored. Without this the
        // comparison after it would also pass if no field had been found.
        QVERIFY2(before.size() >= 5 && before.contains("geburtsdatum_field: 02.01.1980"), qPrintable(before.join(", ")));
        QCOMPARE(after, before);
        QVERIFY(nameKeptFocus);
        QCOMPARE(sharedColumn("SELECT to_char(geburtsdatum, 'YYYY-MM-DD') FROM patients"), QVariantList{"1980-01-02"});
    }

    void requiredFieldsRefused()
    {
        Patient screen;
        ModalDriver &driver = *modal;
        // A refused save brings two things in a row, the box and then the dialog again. The flag
        // tells whether the second happened, and the empty table at the end that nothing was
        // stored on the way.
        bool stillOpen = false;
        driver.handleDialog(onDialog<PatientForm>([](PatientForm *form) { save(form); }))
            .press()
            .handleDialog(cancelForm(&stillOpen));
        clickTile(screen, "btn_new_patient");
        QVERIFY(stillOpen);
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(driver.boxes[0].title, QString("Patient"));
        QVERIFY(driver.boxes[0].text.contains("• Sie müssen noch das Geburtsdatum eingeben\n"));
        QVERIFY(numbers().isEmpty());
    }

    void insuranceNumberRules_data()
    {
        QTest::addColumn<QString>("versichertenNr");
        QTest::addColumn<QString>("message");
        // One capital letter and nine digits, ten characters in all. The rows below break one part
        // each: the first has a small letter, the second eight digits, the third is ten characters
        // long but has a letter in second place.
        const QString pattern = "Die Versichertennummer muss mit einem Großbuchstaben beginnen, gefolgt von 9 Ziffern";
        QTest::newRow("valid") << "A123456789" << "";
        QTest::newRow("lower case") << "a123456789" << pattern;
        QTest::newRow("too few digits") << "A12345678" << pattern;
        QTest::newRow("two letters") << "AB12345678" << pattern;
        // The field takes no more than the column holds: the eleventh is not taken.
        QTest::newRow("eleven characters") << "A1234567890" << "";
    }

    void insuranceNumberRules()
    {
        QFETCH(QString, versichertenNr);
        QFETCH(QString, message);
        Patient screen;
        ModalDriver &driver = *modal;
        driver.handleDialog(onDialog<PatientForm>([&](PatientForm *form) {
                  fillRequired(form, "Berger", versichertenNr);
                  save(form);
              }))
            .press();
        // A refused number leaves the dialog open after the box, and the second handler closes it.
        // For a valid one no further dialog may be queued, as it would be left over and fail the
        // cleanup.
        if (!message.isEmpty())
            driver.handleDialog(cancelForm());
        clickTile(screen, "btn_new_patient");
        QCOMPARE(driver.boxes.size(), 1);
        if (message.isEmpty()) {
            QCOMPARE(driver.boxes[0].icon, QMessageBox::Information);
            // The database was empty, so the new patient has the number 1 that was proposed to
            // him.
            QCOMPARE(numbers(), QVariantList{1});
        } else {
            QVERIFY2(sameBox(driver.boxes[0], QMessageBox::Critical, "Patient", message),
                     qPrintable(describe(driver.boxes)));
            QVERIFY(numbers().isEmpty());
        }
    }

    void textStoredWithoutControlCharactersAndOuterBlanks()
    {
        Patient screen;
        ModalDriver &driver = *modal;
        driver.handleDialog(onDialog<PatientForm>([](PatientForm *form) {
                  // Leaves the name empty and fills the other required fields, so that the steps
                  // below can bring their texts in by different ways: pasted, inserted as if
                  // typed, and set by the program.
                  fillRequired(form, "", "A123456789");
                  // The escape \x01 ends before the l, which is no hexadecimal digit. With a
                  // letter from a to f or a digit in that place the compiler would read it as part
                  // of the escape and the text would be another one.
                  pasteInto(child<QLineEdit>(form, "familienname_field"), "  Mül\x01ler\v ");
                  child<QLineEdit>(form, "vorname_field")->clear();
                  // The tab between the two names becomes one blank and is not just dropped, which
                  // would give LenaMarie. The control character inside the family name is dropped
                  // with nothing in its place.
                  child<QLineEdit>(form, "vorname_field")->insert(" Lena\tMarie ");
                  pasteInto(child<QLineEdit>(form, "strasse_field"), "Hauptstr. 1\r\n");
                  child<QLineEdit>(form, "stadt_field")->setText("  Bad Homburg  ");
                  // The birth date is still typed as digits.
                  auto *birth = child<QDateEdit>(form, "geburtsdatum_field");
                  birth->setFocus();
                  // Typing starts in the selected section, so the day is selected first; the
                  // digits then run on into month and year.
                  birth->setSelectedSection(QDateTimeEdit::DaySection);
                  QTest::keyClicks(birth, "17051990");
                  save(form);
              }))
            .press();
        clickTile(screen, "btn_new_patient");
        QVERIFY2(sameBox(driver.boxes.last(), QMessageBox::Information, "Patient",
                         "Der neue Patient wurde erfolgreich angelegt!"),
                 qPrintable(describe(driver.boxes)));
        QCOMPARE(testenv::practiceRows("SELECT familienname, vorname, strasse, stadt, "
                                       "to_char(geburtsdatum, 'YYYY-MM-DD') FROM patients"),
                 (QList<QVariantList>{{"Müller", "Lena Marie", "Hauptstr. 1", "Bad Homburg", "1990-05-17"}}));
    }

    void nameOfBlanksIsMissing()
    {
        Patient screen;
        ModalDriver &driver = *modal;
        bool stillOpen = false;
        driver.handleDialog(onDialog<PatientForm>([](PatientForm *form) {
                  // The other required fields are filled, so the box may name the family name and
                  // nothing else. The form's own check, asked directly in newPatientForm, counts a
                  // blank as given; here the name goes through the save.
                  fillRequired(form, "   ", "A123456789");
                  save(form);
              }))
            .press()
            .handleDialog(cancelForm(&stillOpen));
        clickTile(screen, "btn_new_patient");
        QVERIFY(stillOpen);
        // value(0) gives an empty entry if no box was seen, so the comparison fails with a
        // readable message where an index into the empty list would stop the program.
        QVERIFY2(sameBox(driver.boxes.value(0), QMessageBox::Critical, "Patient",
                         "• Sie müssen noch den Familienname eingeben\n"),
                 qPrintable(describe(driver.boxes)));
        QVERIFY(numbers().isEmpty());
    }

    void longNameCutToItsColumn()
    {
        // The name has 19 characters, so 18 copies make 342, cut to 331. The column takes 50: two
        // whole copies are 38, and 12 more characters follow. The umlauts count as one character
        // each, so a limit counted in bytes would cut earlier and fail.
        const QString longName = QString("Müller-Lüdenscheidt").repeated(18).left(331);
        Patient screen;
        ModalDriver &driver = *modal;
        driver.handleDialog(onDialog<PatientForm>([&](PatientForm *form) {
                  fillRequired(form, "", "A123456789");
                  pasteInto(child<QLineEdit>(form, "familienname_field"), longName);
                  save(form);
              }))
            .press();
        clickTile(screen, "btn_new_patient");
        QVERIFY2(driver.boxes.value(0).icon == QMessageBox::Information, qPrintable(describe(driver.boxes)));
        QCOMPARE(sharedColumn("SELECT familienname FROM patients"), QVariantList{longName.left(50)});
    }

    void inputLimitsFollowTheSchema()
    {
        // The inputs and their columns come from the form itself and are held against the patients
        // table. No length is written down here, so a column and its field have to be changed
        // together, not this test.
        PatientForm form;
        // The patient number is digits only and stored as a number.
        checkColumnLimits(&form, PatientForm::columnInputs(), "patients", {"patient_nr_field"});
    }

    void everyInputDropsControlCharacters()
    {
        PatientForm form;
        // The list names the inputs that let a control character through, so an empty one is the
        // pass and a failure shows which inputs to look at. Dialog and list screen are both asked,
        // as the search fields take text too.
        QCOMPARE(testenv::inputsTakingControlCharacters(&form), QStringList());
        Patient screen;
        QCOMPARE(testenv::inputsTakingControlCharacters(&screen), QStringList());
    }

    void numberOfAutomaticPatient_data()
    {
        QTest::addColumn<bool>("agree");
        QTest::newRow("Yes renumbers") << true;
        QTest::newRow("Cancel changes nothing") << false;
    }

    // Asks for number 1 while the automatic patients have 1 and 2. After Yes the first one moves
    // to 3, the next number free, and the new patient gets 1; after Cancel the question is closed,
    // the dialog is still open and both keep their numbers.
    void numberOfAutomaticPatient()
    {
        QFETCH(bool, agree);
        addPatient(1, "Auto1", true);
        addPatient(2, "Auto2", true);
        Patient screen;
        ModalDriver &driver = *modal;
        bool stillOpen = false;
        driver.handleDialog(onDialog<PatientForm>([](PatientForm *form) {
                                        fillRequired(form, "Berger", "A123456789");
                                        child<QLineEdit>(form, "patient_nr_field")->setText("1");
                                        save(form);
                                    }))
            .press(agree ? QMessageBox::Yes : QMessageBox::Cancel);
        // What follows the question depends on the answer: after Yes the message that the patient
        // was stored, after Cancel the dialog once more, which then has to be closed.
        if (agree)
            driver.press();
        else
            driver.handleDialog(cancelForm(&stillOpen));
        clickTile(screen, "btn_new_patient");

        QVERIFY2(sameBox(driver.boxes[0], QMessageBox::Question, "Patient",
                         "Die angegebene Patientennummer steht im Konflikt mit einer anderen Patientennummer, die "
                         "automatisch generierte wurde. Wollen Sie fortsetzen ?\nIn diesem Fall wird die automatisch "
                         "generierte Patientennummer neue vergeben. "),
                 qPrintable(describe(driver.boxes)));
        if (agree) {
            QVERIFY(!stillOpen);
            QCOMPARE(driver.boxes.size(), 2);
            QCOMPARE(driver.boxes[1].text, QString("Der neue Patient wurde erfolgreich angelegt!"));
            // The moved patient takes the next free automatic number.
            QCOMPARE(numbers(), (QVariantList{3, 2, 1}));
            // The moved patient is still marked as automatic and could be moved again. The new one
            // typed his number and counts as numbered by hand, so it is protected from now on.
            QCOMPARE(sharedColumn("SELECT patient_nr_auto FROM patients ORDER BY id"),
                     (QVariantList{true, true, false}));
        } else {
            QVERIFY(stillOpen);
            QCOMPARE(driver.boxes.size(), 1);
            QCOMPARE(numbers(), (QVariantList{1, 2}));
        }
    }

    // A number given by hand is not moved for somebody else. So no question is asked, in contrast
    // to an automatic number: the box only tells that it is taken, and the dialog stays open for
    // another one.
    void numberOfManualPatient()
    {
        addPatient(4, "Hand", false);
        Patient screen;
        ModalDriver &driver = *modal;
        driver.handleDialog(onDialog<PatientForm>([](PatientForm *form) {
                  fillRequired(form, "Berger", "A123456789");
                  child<QLineEdit>(form, "patient_nr_field")->setText("4");
                  save(form);
              }))
            .press()
            .handleDialog(cancelForm());
        clickTile(screen, "btn_new_patient");
        QCOMPARE(driver.boxes.size(), 1);
        QVERIFY2(sameBox(driver.boxes[0], QMessageBox::Critical, "Alert",
                         "Die angegebene Patientennummer ist bereit im Abrechnungssystem belegt"),
                 qPrintable(describe(driver.boxes)));
        QCOMPARE(numbers(), QVariantList{4});
    }

    void failedInsertKeepsOtherNumber()
    {
        // The insurance number is passed in so that the new patient can collide with it. The one
        // addPatient makes by itself, X000000001, would let the insert succeed.
        addPatient(1, "Auto", true, "A123456789");
        Patient screen;
        ModalDriver &driver = *modal;
        driver.handleDialog(onDialog<PatientForm>([](PatientForm *form) {
                  // The insurance number is taken: the insert fails.
                  fillRequired(form, "Berger", "A123456789");
                  child<QLineEdit>(form, "patient_nr_field")->setText("1");
                  save(form);
              }))
            .press(QMessageBox::Yes)
            .press()
            .handleDialog(cancelForm());
        clickTile(screen, "btn_new_patient");
        // First the question about the number, answered with Yes, then the error of the save.
        QCOMPARE(driver.boxes.size(), 2);
        QCOMPARE(driver.boxes[1].icon, QMessageBox::Critical);
        QCOMPARE(driver.boxes[1].title, QString("Patient-Fehler"));
        QVERIFY2(driver.boxes[1].text.startsWith("Error when saving patient: "), qPrintable(driver.boxes[1].text));
        // Giving the old patient another number and storing the new one belong together. The
        // insert fails after the user agreed, and the old patient must still have 1, not the 2 he
        // would have moved to.
        QCOMPARE(numbers(), QVariantList{1});
    }

    // The answer to the commit of a new patient is lost, and the server
    // cannot be reached again while the program waits to ask it: the user
    // reads that it is unknown whether the patient is stored, as a failure,
    // and once the server is back the next patient is stored.
    void saveInDoubtToldAsUnknown()
    {
        testenv::TcpProxy proxy(testenv::pg().host, quint16(testenv::pg().port));
        // Made after the proxy and therefore let go before it, as local variables end in reverse
        // order. The connection that runs through the proxy must not outlive it.
        const auto back = testenv::sharedConnectionThrough(practice.name, proxy.port());
        Patient screen;
        ModalDriver &driver = *modal;
        driver
            .handleDialog(onDialog<PatientForm>([&proxy](PatientForm *form) {
                fillRequired(form, "Berger", "A123456789");
                // Done inside the dialog, right before the save, because the screen and the dialog
                // need the connection to open. New connections are refused from here on, while the
                // one already open still carries the save up to its commit.
                proxy.refuseNew(true);
                // The answer is lost, not the commit, so the server has stored the patient
                // although the program cannot know it. That is why the box must tell neither
                // success nor failure as certain, and why the table holds him afterwards.
                proxy.loseAt("COMMIT", testenv::TcpProxy::Lost::Answer, testenv::TcpProxy::Then::Cut);
                save(form);
            }))
            .press()
            // The server is back when the user closes the form.
            .handleDialog(onDialog<PatientForm>([&proxy](PatientForm *form) {
                // Has to come before the dialog is closed: the list is loaded anew after it, and
                // the check further down expects the patient to be shown there.
                proxy.refuseNew(false);
                form->reject();
            }));
        clickTile(screen, "btn_new_patient");
        QCOMPARE(driver.boxes.size(), 1);
        QVERIFY2(sameBox(driver.boxes[0], QMessageBox::Critical, "Patient-Fehler",
                         "Error when saving patient: Die Verbindung zum Datenbankserver brach beim Speichern ab, und "
                         "Tarv konnte nicht feststellen, ob die Änderung gespeichert wurde. Bitte sehen Sie in der "
                         "Liste nach, ob sie vorhanden ist, bevor Sie sie noch einmal eingeben."),
                 qPrintable(describe(driver.boxes)));
        const QString names = "SELECT familienname FROM patients ORDER BY id";
        QCOMPARE(testenv::practiceColumn(names), QVariantList{"Berger"});
        // The list the user is sent to shows the patient.
        QCOMPARE(columnTexts(&screen, 1), QStringList{"Berger"});

        // Forgets the boxes seen so far, so that the count and boxes[0] below belong to the second
        // patient.
        driver.clearSeen();
        driver
            .handleDialog(onDialog<PatientForm>([](PatientForm *form) {
                // Another insurance number is needed: the first patient was stored in spite of the
                // message, and his number is taken.
                fillRequired(form, "Keller", "B123456789");
                save(form);
            }))
            .press();
        clickTile(screen, "btn_new_patient");
        QCOMPARE(driver.boxes.size(), 1);
        QVERIFY2(sameBox(driver.boxes[0], QMessageBox::Information, "Patient",
                         "Der neue Patient wurde erfolgreich angelegt!"),
                 qPrintable(describe(driver.boxes)));
        QCOMPARE(testenv::practiceColumn(names), (QVariantList{"Berger", "Keller"}));
    }

    // The dialog opens with the proposal 1, and while it is open another patient is stored under
    // it. Nobody typed this number, so no question is asked: the save takes the next free one by
    // itself and reports success.
    void proposalTakenMeanwhile()
    {
        Patient screen;
        ModalDriver &driver = *modal;
        driver.handleDialog(onDialog<PatientForm>([](PatientForm *form) {
                  // Another workstation stores a patient under the proposal.
                  addPatient(1, "Anderswo", true);
                  fillRequired(form, "Berger", "A123456789");
                  save(form);
              }))
            .press();
        clickTile(screen, "btn_new_patient");
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Information);
        QCOMPARE(sharedColumn("SELECT patient_nr FROM patients WHERE familienname = 'Berger'"), QVariantList{2});
        // The number 2 he ends up with is not the one proposed, and it is stored as not automatic.
        // In newPatientWithProposal, where the proposal was still free, the same column holds
        // true.
        QCOMPARE(sharedColumn("SELECT patient_nr_auto FROM patients WHERE familienname = 'Berger'"),
                 QVariantList{false});
    }

    void tableAndSearch()
    {
        // Stored in another order than that of the numbers, so that a table sorted by id would be
        // noticed: the ids 1, 2, 3 belong to the numbers 3, 1, 2.
        addPatient(3, "Bergmann", true);
        addPatient(1, "Berger", true);
        addPatient(2, "Keller", false);
        // Keller loses his number and gets a gender code the table shows as empty. He covers two
        // cases at once: a patient without a number comes last, and a code without a text leaves
        // its cell blank.
        sharedColumn("UPDATE patients SET patient_nr = NULL, geschlecht = 5 WHERE familienname = 'Keller'");
        Patient screen;
        QStandardItemModel *model = tableModel(screen);
        QCOMPARE(model->columnCount(), 5);
        QStringList headers;
        for (int c = 0; c < 5; ++c)
            headers.append(model->headerData(c, Qt::Horizontal).toString());
        QCOMPARE(headers, (QStringList{"Patientennummer", "Name", "Vorname", "Geburtsdatum", "Geschlecht"}));
        QCOMPARE(columnTexts(&screen, 0), (QStringList{"1", "3", ""}));
        QCOMPARE(columnTexts(&screen, 1), (QStringList{"Berger", "Bergmann", "Keller"}));
        QCOMPARE(columnTexts(&screen, 3), (QStringList{"02.01.1980", "04.01.1980", "03.01.1980"}));
        QCOMPARE(columnTexts(&screen, 4), (QStringList{"Weiblich", "Weiblich", ""}));
        // The first column carries the patient's id behind the text. The third row is Keller, who
        // was stored third, so it is 3, though his number cell is empty; the id still identifies
        // him.
        QCOMPARE(model->index(2, 0).data(Qt::UserRole).toInt(), 3);

        auto *name = child<QLineEdit>(&screen, "nachname_field");
        auto *number = child<QLineEdit>(&screen, "patiennummer_field");
        auto *birth = child<QDateEdit>(&screen, "geburtsdatum_field");
        auto *search = child<QPushButton>(&screen, "suche_btn");
        // The empty filter shows one blank and not an empty text. Qt takes an empty special text
        // of a spin box as none at all and would show a date instead.
        QCOMPARE(birth->text(), QString(" "));

        name->setText("BERG");
        search->click();
        QCOMPARE(columnTexts(&screen, 1), (QStringList{"Berger", "Bergmann"}));
        // Blanks around the name are no part of it.
        for (const char *typed : {"Berger ", " berger", "\tBerger  "}) {
            name->setText(typed);
            search->click();
            QCOMPARE(columnTexts(&screen, 1), QStringList{"Berger"});
        }
        // Name and number are applied together: the name alone finds two patients, and number 3
        // leaves Bergmann. The letter typed after the 3 is refused by the field, so the search
        // does not see it.
        name->setText("BERG");
        QTest::keyClicks(number, "3x");
        QCOMPARE(number->text(), QString("3"));
        search->click();
        QCOMPARE(columnTexts(&screen, 1), QStringList{"Bergmann"});
        number->clear();
        name->clear();
        // The other two filters were emptied first, so this search goes by the date alone. 3
        // January is the date that came from Keller's former number 2; taking the number away
        // later did not change it.
        birth->setDate(QDate(1980, 1, 3));
        search->click();
        QCOMPARE(columnTexts(&screen, 1), QStringList{"Keller"});

        // Resetting empties the filters but keeps the table; Alle anzeigen shows all.
        child<QPushButton>(&screen, "btn_reset_filter")->click();
        QCOMPARE(birth->text(), QString(" "));
        QCOMPARE(columnTexts(&screen, 1), QStringList{"Keller"});
        name->setText("kell");
        // Showing everybody does three things, checked one after the other: it sends its signal
        // once, empties the name just typed, and fills the table again.
        QSignalSpy all(&screen, &Patient::alleAnzeigenEmit);
        child<QPushButton>(&screen, "alle_anzeigen")->click();
        QCOMPARE(all.size(), 1);
        QVERIFY(name->text().isEmpty());
        QCOMPARE(columnTexts(&screen, 1), (QStringList{"Berger", "Bergmann", "Keller"}));

        // The card reading's way back: a search by number.
        screen.manageSearchPatient(3);
        // The 3 is a patient number and not an id: taken as an id it would find Keller, who was
        // stored third.
        QCOMPARE(columnTexts(&screen, 1), QStringList{"Bergmann"});
    }

    // A birth date to search for that is no date leaves the filter's date
    // as it was (a blank one blank), framed red with the reason, and the
    // search goes by the date kept. "zurücksetzen" empties the filter and
    // takes the frame away, also from a filter that was blank.
    void refusedFilterDate()
    {
        addPatient(1, "Berger", true);  // born 02.01.1980
        addPatient(2, "Keller", false); // born 03.01.1980
        Patient screen;
        auto *birth = child<QDateEdit>(&screen, "geburtsdatum_field");
        auto *reset = child<QPushButton>(&screen, "btn_reset_filter");
        // The tool tip and the style are noted before the first refusal. After a reset the field
        // must have exactly these again, so a remainder of the red frame or of the message would
        // be found.
        const QString toolTip = birth->toolTip();
        const QString sheet = birth->styleSheet();
        auto framed = [birth] { return birth->styleSheet().contains("#dc3545"); };

        // First with an empty filter, the harder case for the reset: the text was blank before and
        // is blank after, so the frame has to go although the date does not change.
        QVERIFY(pasteInto(birth, "32.13.2024"));
        QCOMPARE(birth->text(), QString(" "));
        QVERIFY(framed());
        QCOMPARE(birth->toolTip(), QString("Den 32.13.2024 gibt es nicht."));
        reset->click();
        QCOMPARE(birth->text(), QString(" "));
        QCOMPARE(birth->styleSheet(), sheet);
        QCOMPARE(birth->toolTip(), toolTip);

        birth->setFocus();
        QTest::keyClicks(birth, "03011980");
        QCOMPARE(birth->text(), QString("03.01.1980"));
        QVERIFY(pasteInto(birth, "32.13.2024"));
        QCOMPARE(birth->text(), QString("03.01.1980"));
        QVERIFY(framed());
        // Typed, the date is refused as soon as day and month are known, so the message names
        // 31.04. without a year; the pasted one was refused as a whole and names the full date.
        // The digits of the year that still follow must not alter the date kept.
        QTest::keyClicks(birth, "31041980");
        QCOMPARE(birth->text(), QString("03.01.1980"));
        QCOMPARE(birth->toolTip(), QString("Den 31.04. gibt es nicht."));
        child<QPushButton>(&screen, "suche_btn")->click();
        // The search goes by 03.01.1980, the date that was kept, and finds the patient born then.
        // Had the refusal emptied the filter, both patients would be listed.
        QCOMPARE(columnTexts(&screen, 1), QStringList{"Keller"});
        reset->click();
        QCOMPARE(birth->text(), QString(" "));
        QCOMPARE(birth->styleSheet(), sheet);
        QCOMPARE(birth->toolTip(), toolTip);
    }

    void editPatient()
    {
        addPatient(1, "Berger", true);
        addPatient(2, "Keller", false);
        // The dialog does not carry this count, so an edit that stored the form's data as they are
        // would set it to 0. A value other than 0 is put in first to make that visible.
        sharedColumn("UPDATE patients SET nr_of_documentations = 3");
        Patient screen;
        QSignalSpy selected(&screen, &Patient::patientSelected);
        ModalDriver &driver = *modal;
        bool numberReadOnly = false;
        driver.handleDialog(onDialog<PatientForm>([&](PatientForm *form) {
                  QCOMPARE(form->windowTitle(), QString("Patient bearbeiten"));
                  numberReadOnly = child<QLineEdit>(form, "patient_nr_field")->isReadOnly();
                  child<QLineEdit>(form, "familienname_field")->setText("Bergerin");
                  auto *insurer = child<QComboBox>(form, "krankenkasse_filed");
                  insurer->setCurrentIndex(insurer->findText("BARMER"));
                  save(form);
              }))
            .press();
        clickRow(screen, 0, true);
        QVERIFY(numberReadOnly);
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Information);
        QCOMPARE(driver.boxes[0].text, QString("Der Patient wurde erfolgreich bearbeitet!"));
        QCOMPARE(sharedColumn("SELECT familienname FROM patients ORDER BY id"), (QVariantList{"Bergerin", "Keller"}));
        // Both counts are still 3, and the marks below are as before: the edit of the name changed
        // neither the values the dialog does not show nor the other patient.
        QCOMPARE(sharedColumn("SELECT nr_of_documentations FROM patients ORDER BY id"), (QVariantList{3, 3}));
        QCOMPARE(sharedColumn("SELECT patient_nr_auto FROM patients ORDER BY id"), (QVariantList{true, false}));
        // The edited patient is selected again.
        QCOMPARE(screen.selectedIndex().row(), 0);
        // The signal carries the id of the patient, here 1 for the first one stored, and not the
        // row, which is 0.
        QCOMPARE(selected.last().at(0).toInt(), 1);

        // Edited out of the filtered list: nobody stays selected.
        child<QLineEdit>(&screen, "nachname_field")->setText("kel");
        child<QPushButton>(&screen, "suche_btn")->click();
        driver.clearSeen();
        driver.handleDialog(onDialog<PatientForm>([](PatientForm *form) {
                  child<QLineEdit>(form, "familienname_field")->setText("Neumann");
                  auto *insurer = child<QComboBox>(form, "krankenkasse_filed");
                  insurer->setCurrentIndex(0);
                  save(form);
              }))
            .press();
        // Row 0 of the filtered list is Keller, who was in row 1 before the search. Renamed to
        // Neumann he no longer matches "kel", so the list loaded after the save is empty and there
        // is no row left to select.
        clickRow(screen, 0);
        clickTile(screen, "btn_edit_patient");
        QCOMPARE(driver.boxes.size(), 1);
        QVERIFY(columnTexts(&screen, 1).isEmpty());
        QVERIFY(!screen.selectedIndex().isValid());
        QCOMPARE(selected.last().at(0).toInt(), -1);
    }

    // Three failures in turn: an update the database refuses, a patient that cannot be read, and a
    // list that cannot be read. Each must be told in a box, and the table must still show its rows
    // afterwards.
    void failuresShown()
    {
        addPatient(1, "Berger", true, "A123456789");
        addPatient(2, "Keller", true, "B123456789");
        Patient screen;
        ModalDriver &driver = *modal;
        driver.handleDialog(onDialog<PatientForm>([](PatientForm *form) {
                  // Berger's insurance number: the update is refused.
                  child<QLineEdit>(form, "versicherten_nr_field")->setText("A123456789");
                  auto *insurer = child<QComboBox>(form, "krankenkasse_filed");
                  insurer->setCurrentIndex(0);
                  save(form);
              }))
            .press()
            .handleDialog(cancelForm());
        clickRow(screen, 1, true);
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(driver.boxes[0].title, QString("Patient-Fehler"));
        QVERIFY2(driver.boxes[0].text.startsWith("Error when saving patient: "), qPrintable(driver.boxes[0].text));
        QCOMPARE(sharedColumn("SELECT versicherten_nr FROM patients ORDER BY id"),
                 (QVariantList{"A123456789", "B123456789"}));

        // Without the table neither the single patient nor the list can be read any more. The
        // screen still has its rows, so one can be clicked as before.
        sharedColumn("DROP TABLE patients CASCADE");
        driver.clearSeen();
        // Two boxes and no dialog are queued: if the patient cannot be read, the dialog must not
        // open at all. An empty form here would be one the driver does not expect.
        driver.press().press();
        clickRow(screen, 0);
        clickTile(screen, "btn_edit_patient");
        child<QPushButton>(&screen, "alle_anzeigen")->click();
        QCOMPARE(driver.boxes.size(), 2);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(driver.boxes[0].title, QString("Patient bearbeiten"));
        QVERIFY2(driver.boxes[0].text.startsWith("Error when getting patient: "), qPrintable(driver.boxes[0].text));
        QCOMPARE(driver.boxes[1].icon, QMessageBox::Critical);
        QCOMPARE(driver.boxes[1].title, QString("Patient"));
        QVERIFY2(driver.boxes[1].text.startsWith("Error when getting patient list: "), qPrintable(driver.boxes[1].text));
        // The table keeps what it showed.
        QCOMPARE(columnTexts(&screen, 1), (QStringList{"Berger", "Keller"}));
    }

    void deletePatient_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("documentations"); // -1: the count fails; -2: no counter
        QTest::addColumn<int>("expectedIcon");
        QTest::addColumn<QString>("expectedTitle");
        QTest::addColumn<QString>("expectedText");
        QTest::addColumn<bool>("deleted");
        // An icon of 0 is used as the sign that no second box follows. It is also the value of
        // QMessageBox::NoIcon, so it does not stand for one of the boxes expected here.
        QTest::newRow("cancelled") << int(QMessageBox::Cancel) << 0 << 0 << "" << "" << false;
        QTest::newRow("documentations left")
            << int(QMessageBox::Yes) << 2 << int(QMessageBox::Critical) << "Patient"
            << "(2) Dokumentationen sind mit diesem Patienten verknüpft,\nBitte löschen Sie zuerst alle "
               "Dokumentationen, die dem Patient gehören"
            << false;
        // A count that fails must not be taken for no documentations: the patient stays, and the
        // text of the exception is shown as it is.
        QTest::newRow("count fails") << int(QMessageBox::Yes) << -1 << int(QMessageBox::Warning) << "Patient-Fehler"
                                     << "Error when counting: gone" << false;
        QTest::newRow("no documentations") << int(QMessageBox::Yes) << 0 << int(QMessageBox::Information)
                                           << "Patient" << "Der Patient wurde erfolgreich gelöscht" << true;
        QTest::newRow("no counter yet") << int(QMessageBox::Yes) << -2 << int(QMessageBox::Information) << "Patient"
                                        << "Der Patient wurde erfolgreich gelöscht" << true;
    }

    // Deletes the second patient and varies what the count of his documentations says. The
    // deletion goes through in two cases, with a count of 0 and with no counter set; the other
    // rows leave both patients in place.
    void deletePatient()
    {
        QFETCH(int, answer);
        QFETCH(int, documentations);
        QFETCH(int, expectedIcon);
        QFETCH(QString, expectedTitle);
        QFETCH(QString, expectedText);
        QFETCH(bool, deleted);
        addPatient(1, "Berger", true);
        addPatient(2, "Keller", true);
        QList<int> asked;
        if (documentations != -2) {
            // The hook notes which id it was asked for and then answers, or throws for -1. It
            // refers to local variables of this test, which is why cleanup has to take it away
            // again.
            hooks().countDocumentationsOfPatient = [&](int id) {
                asked.append(id);
                if (documentations < 0)
                    throw std::runtime_error("Error when counting: gone");
                return documentations;
            };
        }
        Patient screen;
        QSignalSpy selected(&screen, &Patient::patientSelected);
        ModalDriver &driver = *modal;
        driver.press(QMessageBox::StandardButton(answer));
        // The first answer is for the question, this one for the box that tells the outcome. After
        // Cancel there is no such box, and an answer queued for it would be left over.
        if (expectedIcon)
            driver.press();
        clickRow(screen, 1);
        clickTile(screen, "btn_patient_delete");

        QVERIFY2(sameBox(driver.boxes[0], QMessageBox::Question, "Patient",
                         "Wollen Sie wirklich den gewählte Patient löschen?"),
                 qPrintable(describe(driver.boxes)));
        QCOMPARE(driver.boxes.size(), expectedIcon ? 2 : 1);
        if (expectedIcon) {
            QVERIFY2(sameBox(driver.boxes[1], QMessageBox::Icon(expectedIcon), expectedTitle, expectedText),
                     qPrintable(describe(driver.boxes)));
        }
        // Asked once, and for the id 2, Keller's, not for his row 1. The row answered with Cancel
        // is left out of this check.
        if (documentations != -2 && answer == QMessageBox::Yes)
            QCOMPARE(asked, QList<int>{2});
        QCOMPARE(sharedColumn("SELECT familienname FROM patients ORDER BY id"),
                 deleted ? QVariantList{"Berger"} : (QVariantList{"Berger", "Keller"}));
        QCOMPARE(columnTexts(&screen, 1), deleted ? QStringList{"Berger"} : (QStringList{"Berger", "Keller"}));
        // Nobody is selected afterwards, whether the patient was deleted, kept or the question
        // cancelled, so a second click on the tile cannot hit a patient by mistake.
        QVERIFY(!screen.selectedIndex().isValid());
        QCOMPARE(selected.last().at(0).toInt(), -1);
    }

    // A patient another workstation removed while this list still shows
    // him: opening him, saving him from his dialog opened before, or
    // deleting him tells that he is gone, loads the list anew (nobody is
    // then selected) and stores nothing.
    void patientRemovedElsewhereIsToldAsGone_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("edit") << "edit";
        QTest::newRow("save") << "save";
        QTest::newRow("delete") << "delete";
    }

    // The moment of the removal decides what is tested. For the save he is removed while his
    // dialog is open, for the other two after the list was loaded and before his row is clicked.
    void patientRemovedElsewhereIsToldAsGone()
    {
        QFETCH(QString, action);
        addPatient(1, "Berger", true);
        addPatient(2, "Keller", true);
        const int keller = testenv::practiceValue("SELECT id FROM patients WHERE familienname = 'Keller'").toInt();
        Patient screen;
        QSignalSpy selected(&screen, &Patient::patientSelected);
        // As another workstation does, on a connection of its own.
        const auto removeElsewhere = [keller] {
            testenv::practiceExec(QString("DELETE FROM patients WHERE id = %1").arg(keller));
        };
        ModalDriver &driver = *modal;
        bool dialogClosed = false;
        if (action == "save") {
            driver
                .handleDialog(onDialog<PatientForm>([&](PatientForm *form) {
                    removeElsewhere();
                    child<QLineEdit>(form, "familienname_field")->setText("Neu");
                    auto *insurer = child<QComboBox>(form, "krankenkasse_filed");
                    insurer->setCurrentIndex(insurer->findText("BARMER"));
                    save(form);
                    // Read directly after the save, which has already shown its box by then: the
                    // dialog must have closed itself, as there is no patient left to save. If it
                    // did not, it is closed here, so that the test fails at its check and does not
                    // wait in the open dialog.
                    dialogClosed = !form->isVisible();
                    if (!dialogClosed)
                        form->reject();
                }))
                .press();
        } else {
            removeElsewhere();
            // Deleting asks first, so the box that tells he is gone comes second. Opening him goes
            // straight to that box, and no dialog is queued for it.
            if (action == "delete")
                driver.press(QMessageBox::Yes);
            driver.press();
        }
        clickRow(screen, 1);
        // The list does not know yet that he is gone and still reports his id. This makes sure
        // that the tile below really acts on a patient who no longer exists.
        QCOMPARE(selected.last().at(0).toInt(), keller);
        clickTile(screen, action == "delete" ? "btn_patient_delete" : "btn_edit_patient");

        QCOMPARE(driver.pending(), 0);
        QCOMPARE(driver.boxes.size(), action == "delete" ? 2 : 1);
        QVERIFY2(sameBox(driver.boxes.last(), QMessageBox::Warning, "Patient",
                         "Der gewählte Patient ist nicht mehr vorhanden: Der Eintrag wurde inzwischen gelöscht, "
                         "vermutlich an einem anderen Arbeitsplatz. Es wurde nichts gespeichert. Die Liste wurde neu "
                         "geladen."),
                 qPrintable(describe(driver.boxes)));
        QCOMPARE(dialogClosed, action == "save");
        QCOMPARE(columnTexts(&screen, 1), QStringList{"Berger"});
        QVERIFY(!screen.selectedIndex().isValid());
        QCOMPARE(selected.last().at(0).toInt(), -1);
        QCOMPARE(testenv::practiceColumn("SELECT familienname FROM patients ORDER BY id"), QVariantList{"Berger"});
    }

    void tilesNeedSelection_data()
    {
        QTest::addColumn<QString>("tile");
        QTest::newRow("edit") << "btn_edit_patient";
        QTest::newRow("delete") << "btn_patient_delete";
    }

    // Each tile takes the patient the list shows selected, however the user
    // reached his row, and the documentation list follows that row; with the
    // row deselected (Ctrl+Space; the list has no empty area) nobody is
    // chosen. The row clicked, the move after it, the row acted on (-1:
    // none).
    void tilesTakeThePatientShownSelected_data()
    {
        QTest::addColumn<QString>("tile");
        QTest::addColumn<int>("clicked");
        QTest::addColumn<QString>("move");
        QTest::addColumn<int>("target");
        for (const QString tile : {"btn_patient_delete", "btn_edit_patient"}) {
            // Starts a row with the name put together from tile and move and the tile as its first
            // value, and returns it so that the other three values can be added behind the call.
            // The tile is held by reference, which is fine as the helper ends with its turn of the
            // loop.
            const auto row = [&tile](const char *name) -> QTestData & {
                return QTest::newRow(qPrintable(tile + ": " + name)) << tile;
            };
            row("Down from the first") << 0 << "Down" << 1;
            row("Ctrl+End from the first") << 0 << "Ctrl+End" << 2;
            row("Ctrl+Home from the last") << 2 << "Ctrl+Home" << 0;
            row("Ctrl+Space on the first") << 0 << "Ctrl+Space" << -1;
        }
        // Page up moves by as many rows as fit into the table. With three patients and the window
        // size set in the test the last row leads to the first.
        QTest::newRow("btn_edit_patient: PgUp from the last") << "btn_edit_patient" << 2 << "PgUp" << 0;
    }

    // Clicks one row, moves on by keyboard and then uses the tile. The tile must act on the row
    // now shown as selected: a screen that remembered the row last clicked would edit or delete
    // the wrong patient.
    void tilesTakeThePatientShownSelected()
    {
        QFETCH(QString, tile);
        QFETCH(int, clicked);
        QFETCH(QString, move);
        QFETCH(int, target);
        addPatient(1, "Anton", true);
        addPatient(2, "Berger", true);
        addPatient(3, "Claus", true);
        Patient screen;
        // The keyboard moves need a table that is shown and laid out, and large enough for its
        // three rows to fit on one page; otherwise page up would stop earlier.
        screen.resize(900, 600);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QSignalSpy selected(&screen, &Patient::patientSelected);
        const QStringList listed = columnTexts(&screen, 1);
        QCOMPARE(listed.size(), 3);
        const QString targetName = target < 0 ? QString() : listed.at(target);

        ModalDriver &driver = *modal;
        // The answers depend on where the move ends. With nobody selected there is one box, for a
        // deletion the question and the message, for an edit the dialog and the message.
        if (target < 0) {
            driver.press();
        } else if (tile == "btn_patient_delete") {
            driver.press(QMessageBox::Yes).press();
        } else {
            driver
                .handleDialog(onDialog<PatientForm>([](PatientForm *form) {
                    child<QLineEdit>(form, "familienname_field")->setText("Neu");
                    auto *insurer = child<QComboBox>(form, "krankenkasse_filed");
                    insurer->setCurrentIndex(insurer->findText("BARMER"));
                    save(form);
                }))
                .press();
        }
        clickRow(screen, clicked);
        moveInTable(tableOf(&screen), move);
        // The signal reports ids, so the id is looked up by the name shown in the target row. With
        // no target the name is empty and no patient is found; -1 is then expected in its place.
        const QVariantList targetId = sharedColumn("SELECT id FROM patients WHERE familienname = '" + targetName + "'");
        QCOMPARE(selected.last().at(0).toInt(), target < 0 ? -1 : targetId.value(0).toInt());
        clickTile(screen, qPrintable(tile));

        QCOMPARE(driver.pending(), 0);
        if (target < 0) {
            QCOMPARE(driver.boxes.size(), 1);
            QCOMPARE(driver.boxes[0].text, QString("Sie müssen zunächst einen Patient aus der list wählen!"));
        }
        // Works out from the three names what must be stored: the target is taken out or renamed,
        // and with no target the list stays whole. Both others are compared too, so a tile that
        // hit the wrong patient is found.
        QVariantList names{"Anton", "Berger", "Claus"};
        if (target >= 0 && tile == "btn_patient_delete")
            names.removeOne(targetName);
        else if (target >= 0)
            names.replace(names.indexOf(targetName), "Neu");
        QCOMPARE(sharedColumn("SELECT familienname FROM patients ORDER BY id"), names);
    }

    void tilesNeedSelection()
    {
        QFETCH(QString, tile);
        addPatient(1, "Berger", true);
        Patient screen;
        ModalDriver &driver = *modal;
        // Queues one box and no dialog: without a selection neither the question before a deletion
        // nor the edit form may appear.
        driver.press();
        clickTile(screen, qPrintable(tile));
        QCOMPARE(driver.boxes.size(), 1);
        QVERIFY2(sameBox(driver.boxes[0], QMessageBox::Warning, "Patient",
                         "Sie müssen zunächst einen Patient aus der list wählen!"),
                 qPrintable(describe(driver.boxes)));
        QCOMPARE(numbers(), QVariantList{1});
    }

    void cardTile()
    {
        Patient screen;
        auto *label = child<QLabel>(&screen, "import_patient_label");
        QCOMPARE(label->text(), QString("eGK lesen"));
        // No hook is set at this point, because cleanup empties it after each test, and the click
        // must then do nothing at all. The same click with a hook set follows below.
        clickTile(screen, "btn_import_patient"); // no reader yet: nothing happens
        QList<QWidget *> readFor;
        // Plays the reader: it notes the widget it is called with, which must be this screen, and
        // sets the busy state itself. The label therefore changes because of setCardReadingBusy
        // and not through the click as such.
        hooks().readHealthCard = [&](QWidget *w) {
            readFor.append(w);
            screen.setCardReadingBusy(true);
        };
        clickTile(screen, "btn_import_patient");
        QCOMPARE(readFor, QList<QWidget *>{&screen});
        QVERIFY(screen.isCardReadingBusy());
        QCOMPARE(label->text(), QString("eGK lesen..."));
        screen.setCardReadingBusy(false);
        QCOMPARE(label->text(), QString("eGK lesen"));
        QVERIFY(!screen.isCardReadingBusy());
    }
};

// The class with Q_OBJECT stands in this source file and not in a header, so the output of moc has
// to be included here, after the class it refers to.
TARV_TEST_MAIN(TestPatientScreens)
#include "tst_patientscreens.moc"

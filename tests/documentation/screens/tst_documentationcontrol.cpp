/*
 * Runs the list screen of the cases against a real practice database: rows go in by SQL, the
 * screen is built, and its tree, counter, filters and dialogs are checked. The screen reads its
 * list while it is constructed, so each test prepares its rows, or its broken connection, first.
 * Answers to dialogs and boxes are queued on the driver before the click that opens them. init()
 * and cleanup() give each test function a database and a driver of its own, while the recording
 * main window is shared by them all.
 */
#include "appsettings.h"
#include "documentationcontrol.h"
#include "documentationform.h"
#include "imainwindow.h"
#include "modaldriver.h"
#include "patientform.h"
#include "screendriver.h"
#include "screenstest.h"
#include "testenv.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTreeView>

#include <memory>

using namespace screenstest;

namespace {

// Asks the view for its model at each call instead of keeping it, so the helpers read the current
// rows even if a reload gives the view another model.
QAbstractItemModel *tree(QWidget &screen)
{
    return child<QTreeView>(&screen, "treeView")->model();
}

// The case ids of the tree's top rows, in order.
QList<int> caseIds(QWidget &screen)
{
    QList<int> ids;
    // A top row carries its case as a map under Qt::UserRole. The id is taken from there because
    // the visible text tells no more than the begin date, which two cases may share.
    for (int row = 0; row < tree(screen)->rowCount(); ++row)
        ids.append(tree(screen)->index(row, 0).data(Qt::UserRole).toMap().value("id").toInt());
    return ids;
}

// The number as the screen displays it, read apart from the tree so that a counter out of step
// with the rows is noticed.
QString count(QWidget &screen)
{
    return child<QLabel>(&screen, "nbr_month")->text();
}

void search(QWidget &screen)
{
    child<QPushButton>(&screen, "suche_btn")->click();
}

// The row's position is known only once the view is laid out, hence the wait. A plain click goes
// before the double click, as it does with a real mouse. qFatal stands in for QVERIFY, which would
// merely leave this helper and let the test go on. A dialog opened by the click is answered before
// this returns, so its answers must be queued beforehand.
void doubleClick(QWidget &screen, const QModelIndex &index)
{
    screen.show();
    if (!QTest::qWaitForWindowExposed(&screen))
        qFatal("screen not shown");
    auto *view = child<QTreeView>(&screen, "treeView");
    const QPoint point = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, point);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, point);
}

// Works on the patient dialog once the driver has let go of it.
std::function<void(QWidget *)> onPatientForm(std::function<void(PatientForm *)> step)
{
    // The step may press the save button, which opens a box the driver has to answer; run inside
    // the handler, it would hold the driver up. The zero timer starts it after the handler has
    // returned, and with the form as its context it is dropped if the form is destroyed first.
    return [step](QWidget *w) {
        auto *form = qobject_cast<PatientForm *>(w);
        QVERIFY(form);
        QTimer::singleShot(0, form, [form, step] { step(form); });
    };
}

} // namespace

class TestDocumentationControl : public QObject
{
    Q_OBJECT

    Practice practice;
    // Refers to the pointer inside practice, not to a driver: start() creates a new one for each
    // test and finish() drops it, and this name follows both.
    std::unique_ptr<ModalDriver> &driver = practice.driver;
    int adler = 0;
    int zeller = 0;
    int berger = 0;
    int klein = 0;
    // Registered once by address in initTestCase, so it has to live as long as the test object.
    RecordingWindow window;

private slots:
    void initTestCase() { setMainWindowApi(&window); }

    void init()
    {
        practice.start();
        // Added against the alphabet, so that the filter test can tell an order by family name
        // from the order of insertion.
        zeller = addDoctor("Anna", "Zeller");
        adler = addDoctor("Bernd", "Adler");
        berger = addPatient(42, "Berger", "Lena", QDate(1985, 4, 3));
        klein = addPatient(43, "Klein", "Tom", QDate(1990, 2, 1));
        // The window outlives the single test, so pages noted by an earlier one must go before the
        // next compares them.
        window.pages.clear();
    }

    void cleanup() { practice.finish(); }

    void listsEveryCaseWithItsPatient()
    {
        const int first = addCase(berger, adler, "35421", QDate(2024, 10, 1), true);
        const int second = addCase(klein, zeller, "35401", QDate(), false);
        const int third = addCase(berger, zeller, "35421", QDate(2025, 1, 2), false);
        // A case whose patient is gone is not listed.
        const int orphan = addPatient(44, "Weg", "Ist", QDate(1970, 1, 1));
        addCase(orphan, adler, "35421", QDate(2024, 1, 1));
        // The case row stays and just its link to the patient is emptied, which leaves four cases
        // in the table and three in the list.
        exec(QString("UPDATE documentations SET patient_id = NULL WHERE patient_id = %1").arg(orphan));

        DocumentationControl screen;
        QCOMPARE(count(screen), QString("3"));
        QCOMPARE(child<QLabel>(&screen, "label_10")->text(), QString(" Dokumentationen wurden gefunden"));
        // The latest added comes first. The begin does not decide: the second case has none and
        // still stands between the other two.
        QCOMPARE(caseIds(screen), QList<int>({third, second, first}));
        QAbstractItemModel *model = tree(screen);
        QCOMPARE(model->index(0, 0).data().toString(), QString("Dokumentation - TARV (02.01.2025)"));
        QCOMPARE(model->index(1, 0).data().toString(), QString("Dokumentation - TARV ()"));
        QCOMPARE(model->index(2, 0).data(Qt::UserRole).toMap().value("complete").toBool(), true);
        QCOMPARE(model->index(0, 0).data(Qt::UserRole).toMap().value("complete").toBool(), false);

        // The patient is the single child row of its case and holds its own id in the same role,
        // so a double click can tell a patient row from a case row.
        const QModelIndex patientRow = model->index(0, 0, model->index(0, 0));
        QCOMPARE(model->rowCount(model->index(0, 0)), 1);
        QCOMPARE(patientRow.data().toString(), QString("Berger, Lena (*03.04.1985): Patient.nr: 42"));
        QCOMPARE(patientRow.data(Qt::UserRole).toMap().value("id").toInt(), berger);
        QVERIFY(child<QTreeView>(&screen, "treeView")->isExpanded(model->index(0, 0)));
        QVERIFY(child<QTreeView>(&screen, "treeView")->isHeaderHidden());

        // The breadcrumb reaches the main window set in initTestCase, and the recorder notes the
        // page number it was asked for.
        child<QPushButton>(&screen, "breadcrumb_admin")->click();
        QCOMPARE(window.pages, QList<int>({1}));
    }

    void filtersApplyOnSearch()
    {
        const int old = addCase(berger, adler, "35421", QDate(2024, 10, 1));
        const int recent = addCase(berger, zeller, "35421", QDate(2024, 10, 1));
        const int recentAdler = addCase(klein, adler, "35421", QDate(2024, 10, 1));
        // Two months back lies outside the month filter and inside the quarter filter, so the two
        // radio buttons must give different lists.
        exec(QString("UPDATE documentations SET sys_created = NOW() - INTERVAL '2 months' WHERE id = %1").arg(old));

        DocumentationControl screen;
        auto *doctors = child<QComboBox>(&screen, "combobox_doctor");
        QCOMPARE(doctors->count(), 3);
        QCOMPARE(doctors->itemText(0), QString(""));
        QCOMPARE(doctors->itemData(0).toInt(), 0);
        QCOMPARE(doctors->itemText(1), QString("Bernd Adler"));
        QCOMPARE(doctors->itemText(2), QString("Anna Zeller"));
        // Nothing chosen (-1) differs from the blank entry (0), yet neither narrows the list.
        QCOMPARE(doctors->currentIndex(), -1);
        QCOMPARE(caseIds(screen), QList<int>({recentAdler, recent, old}));

        // Filters count only once searched for.
        doctors->setCurrentIndex(1);
        QCOMPARE(caseIds(screen).size(), 3);
        search(screen);
        QCOMPARE(caseIds(screen), QList<int>({recentAdler, old}));
        QCOMPARE(count(screen), QString("2"));

        // The psychotherapist stays chosen, so both conditions must hold: the case named recent is
        // new enough but belongs to the other one.
        child<QRadioButton>(&screen, "radio_monat")->click();
        search(screen);
        QCOMPARE(caseIds(screen), QList<int>({recentAdler}));
        child<QRadioButton>(&screen, "radio_quartal")->click();
        search(screen);
        QCOMPARE(caseIds(screen), QList<int>({recentAdler, old}));

        // The blank entry means every psychotherapist.
        doctors->setCurrentIndex(0);
        child<QRadioButton>(&screen, "radio_monat")->click();
        search(screen);
        QCOMPARE(caseIds(screen), QList<int>({recentAdler, recent}));

        child<QPushButton>(&screen, "btn_reset_filter")->click();
        QCOMPARE(doctors->currentIndex(), -1);
        for (const char *radio : {"radio_monat", "radio_quartal", "radio_six_monat", "radio_jahr"})
            QVERIFY(!child<QRadioButton>(&screen, radio)->isChecked());
        // The reset clears the fields and leaves the list of the last search standing; the full
        // list of three comes with the next search.
        QCOMPARE(caseIds(screen), QList<int>({recentAdler, recent}));
        search(screen);
        QCOMPARE(caseIds(screen).size(), 3);

        // No case at all.
        doctors->setCurrentIndex(2);
        child<QRadioButton>(&screen, "radio_monat")->click();
        // Entry 2, Anna Zeller, has one case. Moving all cases back a year takes it out of the
        // month too, so the search finds nothing.
        exec("UPDATE documentations SET sys_created = NOW() - INTERVAL '1 year'");
        search(screen);
        QCOMPARE(count(screen), QString("0"));
        QCOMPARE(tree(screen)->rowCount(), 0);
    }

    void doubleClickOnACaseOpensTheWizard()
    {
        addCase(berger, adler, "35421", QDate(2024, 10, 1));
        DocumentationControl screen;
        QString title;
        QDate beginn;
        driver->handleDialog([&](QWidget *w) {
            auto *wizard = qobject_cast<DocumentationForm *>(w);
            QVERIFY(wizard);
            title = wizard->windowTitle();
            beginn = child<QDateEdit>(wizard, "therapie_beginn_field")->date();
            // Meanwhile another case is added; closing the wizard reads the list again.
            addCase(klein, adler, "35401", QDate(2024, 11, 1));
            QTimer::singleShot(0, wizard, [wizard] { wizard->close(); });
        });
        // For the question the wizard asks before it closes.
        driver->press(QMessageBox::Yes);
        doubleClick(screen, tree(screen)->index(0, 0));
        QCOMPARE(title, QString("Dokumentation bearbeiten"));
        QCOMPARE(beginn, QDate(2024, 10, 1));
        // The second case was added after the screen had read its list, so a count of two proves
        // the reload.
        QCOMPARE(count(screen), QString("2"));
    }

    void doubleClickOnAPatientEditsIt()
    {
        addCase(berger, adler, "35421", QDate(2024, 10, 1));
        exec(QString("UPDATE patients SET nr_of_documentations = 1 WHERE id = %1").arg(berger));
        DocumentationControl screen;
        QString title;
        // Three rounds on the same patient: an empty first name is refused, then number 43 because
        // Klein has it, and the third is stored. Input survives a refusal: "Lea" is typed in the
        // second round and stored in the third.
        driver->handleDialog(onPatientForm([&](PatientForm *form) {
                  title = form->windowTitle();
                  child<QLineEdit>(form, "vorname_field")->clear();
                  child<QPushButton>(form, "btn_save")->click();
              }))
            .press(QMessageBox::Ok)
            .handleDialog(onPatientForm([](PatientForm *form) {
                child<QLineEdit>(form, "vorname_field")->setText("Lea");
                child<QLineEdit>(form, "patient_nr_field")->setText("43");
                child<QPushButton>(form, "btn_save")->click();
            }))
            .press(QMessageBox::Ok)
            .handleDialog(onPatientForm([](PatientForm *form) {
                child<QLineEdit>(form, "patient_nr_field")->setText("40");
                child<QLineEdit>(form, "familienname_field")->setText("Bergmann");
                child<QPushButton>(form, "btn_save")->click();
            }))
            .press(QMessageBox::Ok);
        const QModelIndex caseRow = tree(screen)->index(0, 0);
        doubleClick(screen, tree(screen)->index(0, 0, caseRow));

        QCOMPARE(title, QString("Patient bearbeiten"));
        QCOMPARE(driver->boxes.size(), 3);
        QCOMPARE(driver->boxes.at(0).icon, QMessageBox::Critical);
        QCOMPARE(driver->boxes.at(0).title, QString("Patient"));
        QCOMPARE(driver->boxes.at(0).text, QString("• Sie müssen noch den Vorname eingeben\n"));
        QCOMPARE(driver->boxes.at(1).icon, QMessageBox::Warning);
        QCOMPARE(driver->boxes.at(1).title, QString("Alert"));
        QCOMPARE(driver->boxes.at(1).text, QString("Es gibt bereits einen Patient mit dieser Patientennummer"));
        QCOMPARE(driver->boxes.at(2).icon, QMessageBox::Information);
        QCOMPARE(driver->boxes.at(2).text, QString("Der Patient wurde erfolgreich bearbeitet!"));

        QCOMPARE(value(QString("SELECT familienname FROM patients WHERE id = %1").arg(berger)).toString(),
                 QString("Bergmann"));
        // addPatient starts the count of cases at 0 and the test set it to 1, so a save that wrote
        // a fresh record over the row would show here.
        QCOMPARE(value(QString("SELECT nr_of_documentations FROM patients WHERE id = %1").arg(berger)).toInt(), 1);
        // Name, first name and number are all the new ones, so the tree was read again after the
        // edit.
        QCOMPARE(tree(screen)->index(0, 0, tree(screen)->index(0, 0)).data().toString(),
                 QString("Bergmann, Lea (*03.04.1985): Patient.nr: 40"));
    }

    // An entry another workstation removed meanwhile, as it removes them (on
    // a connection of its own): told as gone over the tree loaded anew, and
    // nothing stored.
    void entryRemovedElsewhereIsToldAsGone_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("open a case") << "open case";
        QTest::newRow("edit a patient") << "edit patient";
        QTest::newRow("save a patient removed while its form is open") << "save patient";
    }

    void entryRemovedElsewhereIsToldAsGone()
    {
        QFETCH(QString, action);
        const int removedCase = addCase(berger, adler, "35421", QDate(2024, 10, 1));
        const int kept = addCase(klein, adler, "35401", QDate(2024, 9, 1));
        DocumentationControl screen;
        QCOMPARE(caseIds(screen), QList<int>({kept, removedCase}));
        const QString removePatient = QString("DELETE FROM patients WHERE id = %1").arg(berger);
        bool formOpened = false;
        // In the first two rows the entry is gone before the double click, so the screen must
        // notice it on opening. In the third it vanishes under the open form, and the save has to
        // find out.
        if (action == "open case")
            testenv::practiceExec(QString("DELETE FROM documentations WHERE id = %1").arg(removedCase));
        else if (action == "edit patient")
            testenv::practiceExec(removePatient);
        else
            driver->handleDialog(onPatientForm([&](PatientForm *form) {
                formOpened = true;
                testenv::practiceExec(removePatient);
                child<QLineEdit>(form, "familienname_field")->setText("Bergmann");
                child<QPushButton>(form, "btn_save")->click();
            }));
        driver->press(QMessageBox::Ok);
        // The removed case was added first and therefore stands below the kept one, in row 1; its
        // patient is the child of that row.
        const QModelIndex caseRow = tree(screen)->index(1, 0);
        doubleClick(screen, action == "open case" ? caseRow : tree(screen)->index(0, 0, caseRow));

        QCOMPARE(formOpened, action == "save patient");
        QCOMPARE(driver->pending(), 0);
        QCOMPARE(driver->boxes.size(), 1);
        const bool caseGone = action == "open case";
        QVERIFY2(sameBox(driver->boxes.last(), QMessageBox::Warning, caseGone ? "Dokumentation" : "Patient",
                         QString(caseGone ? "Die gewählte Dokumentation" : "Der gewählte Patient")
                             + " ist nicht mehr vorhanden: Der Eintrag wurde inzwischen gelöscht, vermutlich an "
                               "einem anderen Arbeitsplatz. Es wurde nichts gespeichert. Die Liste wurde neu geladen."),
                 qPrintable(describe(driver->boxes)));
        // The tree loaded anew: a case whose patient is gone is not listed.
        QCOMPARE(caseIds(screen), QList<int>({kept}));
        // The third row tried to save this name; a patient stored under it would mean that the
        // save had put the removed one back.
        QCOMPARE(value("SELECT COUNT(*) FROM patients WHERE familienname = 'Bergmann'").toInt(), 0);
    }

    void unreachableDatabaseLeavesTheTreeEmpty()
    {
        // Selected before the screen is built, because the reads that fail happen in its
        // constructor.
        practice.selectMissingDatabase();
        // Each service that cannot open the database: the connection's
        // warning, then the screen's own box.
        driver->press(QMessageBox::Ok).press(QMessageBox::Ok).press(QMessageBox::Ok).press(QMessageBox::Ok);
        DocumentationControl screen;
        QCOMPARE(driver->boxes.size(), 4);
        QCOMPARE(driver->boxes.at(1).icon, QMessageBox::Critical);
        QVERIFY2(driver->boxes.at(3).text.startsWith("Verbindungsfehler: "), qPrintable(driver->boxes.at(3).text));
        QCOMPARE(count(screen), QString("0"));
        QCOMPARE(tree(screen)->rowCount(), 0);
        // Points the settings and the shared connection back to this test's database before
        // cleanup() ends with it.
        practice.selectAgain();
    }
};

TARV_TEST_MAIN(TestDocumentationControl)
#include "tst_documentationcontrol.moc"

/*
 * Checks the list of documentation cases against a real database: what it shows, which case or
 * patient its tiles act on, and how it reports entries that are gone. Each test stores its cases
 * and builds a Patient list and a Documentation list that follows it. It then acts through mouse
 * and keyboard and compares the table, the boxes seen by the driver and the stored rows. Dialogs
 * block the click that opens them, so their handlers and the answers to boxes are queued
 * beforehand. Removals by another workstation are run with testenv::practiceExec(), while exec(),
 * value() and column() serve the test's own statements and queries.
 */
#include "appsettings.h"
#include "commentform.h"
#include "documentation.h"
#include "documentationform.h"
#include "modaldriver.h"
#include "patient.h"
#include "patientservice.h"
#include "screendriver.h"
#include "screenstest.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableView>

#include <memory>

using namespace screenstest;

namespace {

// The list's text for a procedure: the code, three spaces and the name. The order of these texts
// is also the order of the rows, so 35401 comes before 35421 and 35421 before 35425.
const QString label35401 = "35401   Tiefenpsychologisch fundierte Kurzzeittherapie 1, Einzeltherapie";
const QString label35421 = "35421   Verhaltenstherapie, Kurzzeittherapie 1, Einzeltherapie";
const QString label35425 = "35425   Verhaltenstherapie, Langzeittherapie, Einzeltherapie";

// Fetched from the table at each call and not kept, so that a model set by a reload is seen. It
// can be null; columnTexts() and ids() then return an empty list.
QAbstractItemModel *rows(QWidget &screen)
{
    return child<QTableView>(&screen, "table_data")->model();
}

QStringList columnTexts(QWidget &screen, int column)
{
    QStringList texts;
    QAbstractItemModel *model = rows(screen);
    for (int row = 0; model && row < model->rowCount(); ++row)
        texts.append(model->index(row, column).data().toString());
    return texts;
}

// The ids in the order of the rows shown. The id is not a visible text: it is kept under
// Qt::UserRole in the first column, which lets a test tell apart cases with equal texts.
QList<int> ids(QWidget &screen)
{
    QList<int> result;
    QAbstractItemModel *model = rows(screen);
    for (int row = 0; model && row < model->rowCount(); ++row)
        result.append(model->index(row, 0).data(Qt::UserRole).toInt());
    return result;
}

// Clicks the middle of the row's first cell. visualRect() gives coordinates of the viewport, so
// the events go to the viewport and not to the table. With `twice` a plain click comes first and
// the double-click follows on the same spot.
void clickRow(QWidget &screen, int row, bool twice = false)
{
    auto *table = child<QTableView>(&screen, "table_data");
    const QRect cell = table->visualRect(table->model()->index(row, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    if (twice)
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
}

// Looks the tile up as a plain QWidget, so it serves for labels and frames as well as for buttons.
// The tests also use it for the steps inside the wizard. When the click opens a dialog, the call
// returns after that dialog has ended.
void clickTile(QWidget &screen, const char *name)
{
    QTest::mouseClick(child<QWidget>(&screen, name), Qt::LeftButton);
}

// Clicks the patient's row in the patient list.
void choosePatient(Patient &patients, int patientId)
{
    auto *table = child<QTableView>(&patients, "table_data");
    for (int row = 0; row < table->model()->rowCount(); ++row) {
        if (table->model()->index(row, 0).data(Qt::UserRole).toInt() == patientId) {
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                              table->visualRect(table->model()->index(row, 0)).center());
            return;
        }
    }
    // A void helper cannot make the calling test return, and going on without a chosen patient
    // would only give misleading failures later. qFatal() ends the run here instead.
    qFatal("patient %d not listed", patientId);
}

// Looks at the wizard the list opened, then closes it the way a user does.
std::function<void(QWidget *)> inspectWizard(QString *title, QDate *beginn)
{
    // The handler keeps the two pointers and writes through them when the dialog opens, so the
    // caller's variables have to live until the click that opens the wizard has returned.
    return [title, beginn](QWidget *w) {
        auto *wizard = qobject_cast<DocumentationForm *>(w);
        QVERIFY(wizard);
        *title = wizard->windowTitle();
        *beginn = child<QDateEdit>(wizard, "therapie_beginn_field")->date();
        // Closing waits for the next turn of the event loop, so this handler has returned by then.
        // The wizard is the timer's context: if it is destroyed first, the call is dropped.
        // Closing raises a question, for which the callers queue a Yes.
        QTimer::singleShot(0, wizard, [wizard] { wizard->close(); });
    };
}

} // namespace

class TestDocumentationList : public QObject
{
    Q_OBJECT

    Practice practice;
    // Refers to the pointer inside `practice`, which must therefore stay declared before it.
    std::unique_ptr<ModalDriver> &driver = practice.driver;
    // The ids of the doctor and the two patients. init() stores these anew before each test, so no
    // test may rely on ids from an earlier one.
    int doctorId = 0;
    int berger = 0;
    int ohneNummer = 0;

    // What became of a wizard whose save came after another workstation
    // removed what it shows.
    struct SavedAfterRemoval
    {
        bool closed = false;
        // Stays false when the step is saved, since no comment dialog is opened in that case.
        bool commentLeftOpen = false;
    };

    // Opens the wizard by the list's tile, lets `prepare` change it, runs
    // `removal` as another workstation does (on a connection of its own) and
    // saves the step or, given `commentField`, the comment behind that
    // button; a wizard or comment dialog the save left open is closed.
    SavedAfterRemoval saveAfterRemoval(Documentation &list, const char *tile,
                                       const std::function<void(DocumentationForm *)> &prepare,
                                       const QString &removal, const char *commentField = nullptr)
    {
        SavedAfterRemoval result;
        // The handler captures by reference, which holds because it runs inside the clickTile() at
        // the end of this method, while the arguments and `result` still exist.
        driver->handleDialog(onDialog<DocumentationForm>([&](DocumentationForm *wizard) {
            // The save may close the wizard and destroy it. The guarded pointer turns null then,
            // and `!alive ||` keeps isVisible() from being called on a deleted object.
            const QPointer<DocumentationForm> alive(wizard);
            prepare(wizard);
            // Runs after `prepare`, so the wizard is opened and changed while the entry still
            // exists, and before the save, which is the first to meet the gap.
            testenv::practiceExec(removal);
            if (commentField) {
                // Queued from within the wizard's handler, because the comment dialog opens on top
                // of the wizard. It has to stand before the Ok below: the dialog appears first,
                // and the box is raised by the save inside it.
                driver->handleDialog(onDialog<CommentForm>([&](CommentForm *form) {
                    child<QPlainTextEdit>(form, "comment")->setPlainText("neu");
                    child<QPushButton>(form, "btn_save")->click();
                    // Whatever the save told has been answered by now.
                    result.commentLeftOpen = form->isVisible();
                    // A dialog left open would keep the click on the comment button from
                    // returning, and the test would hang instead of reporting the result.
                    if (result.commentLeftOpen)
                        form->reject();
                }));
            }
            driver->press(QMessageBox::Ok);
            child<QPushButton>(wizard, commentField ? commentField : "btn_save_documentation_stape")->click();
            result.closed = !alive || !wizard->isVisible();
            if (!result.closed) {
                // The Yes answers the question raised by closing. It is queued only if the wizard
                // is still open; otherwise it would remain unused and break the callers' check
                // that pending() is 0.
                driver->press(QMessageBox::Yes);
                wizard->close();
            }
        }));
        clickTile(list, tile);
        return result;
    }

private slots:
    void init()
    {
        practice.start();
        doctorId = addDoctor("Bernd", "Adler");
        // The two patients differ where the list's heading does: berger has the number 42 and is a
        // private patient, ohneNummer has the number 0 and is not.
        berger = addPatient(42, "Berger", "Lena", QDate(1985, 4, 3), true);
        ohneNummer = addPatient(0, "Ohne", "Nummer", QDate(1990, 1, 1));
    }

    void cleanup() { practice.finish(); }

    void followsThePatientList()
    {
        // Covers the cases that matter for order and status: one text of two lines, two equal
        // texts with different dates, one with codes that have no label, and both open and
        // completed cases with an exclusion.
        const int open = addCase(berger, doctorId, "35421", QDate(2024, 10, 1));
        const int closedExcluded = addCase(berger, doctorId, "35401,35421", QDate(2024, 11, 1), true, "EXCLUDE");
        const int other = addCase(ohneNummer, doctorId, "35421,,99999", QDate(2024, 12, 1), false, "exclude");
        const int newest = addCase(ohneNummer, doctorId, "35421", QDate(2025, 1, 1), true);

        Patient patients;
        Documentation list(&patients);
        auto *title = child<QLabel>(&list, "patient_documentation_select");
        auto *privat = child<QLabel>(&list, "private_patient");
        QCOMPARE(title->text(), QString("Liste aller Dokumentationen"));
        QCOMPARE(rows(list)->columnCount(), 3);
        QCOMPARE(rows(list)->headerData(0, Qt::Horizontal).toString(), QString("Dokumentation"));
        QCOMPARE(rows(list)->headerData(1, Qt::Horizontal).toString(), QString("DeQS-Modul"));
        QCOMPARE(rows(list)->headerData(2, Qt::Horizontal).toString(), QString("Status"));

        // By the procedure text; equal texts newest first.
        QCOMPARE(ids(list), QList<int>({closedExcluded, newest, open, other}));
        // Each code between the commas gets a line. "35421,,99999" has an empty and an unknown
        // code, which gives the label and two empty lines. That text is longer than the plain
        // 35421 label, so the row comes last although its date is later than that of `open`.
        QCOMPARE(columnTexts(list, 0), QStringList({label35401 + "\n" + label35421, label35421, label35421,
                                                    label35421 + "\n\n"}));
        QCOMPARE(columnTexts(list, 1), QStringList({"QS-tARV", "QS-tARV", "QS-tARV", "QS-tARV"}));
        // An exclusion is added to the status of a completed case. The last row has one as well,
        // but is still open and reads like any other open case.
        QCOMPARE(columnTexts(list, 2), QStringList({"Abgeschlossen - Ausgeschlossen", "Abgeschlossen",
                                                    "In Bearbeitung", "In Bearbeitung"}));
        // The first two rows are the completed ones and are green, the third is open and amber.
        // The weight is bold for both kinds, so colour alone tells them apart.
        for (int row : {0, 1}) {
            const QModelIndex status = rows(list)->index(row, 2);
            QCOMPARE(status.data(Qt::ForegroundRole).value<QBrush>().color(), QColor("#008000"));
            QCOMPARE(status.data(Qt::FontRole).value<QFont>().weight(), QFont::Bold);
        }
        QCOMPARE(rows(list)->index(2, 2).data(Qt::ForegroundRole).value<QBrush>().color(), QColor("#E1A624"));
        QCOMPARE(rows(list)->index(3, 2).data(Qt::FontRole).value<QFont>().weight(), QFont::Bold);

        choosePatient(patients, berger);
        QCOMPARE(title->text(), QString("Dokumentation - 42 Berger Lena"));
        QCOMPARE(privat->text(), QString(" - Privater Patient"));
        QCOMPARE(ids(list), QList<int>({closedExcluded, open}));

        choosePatient(patients, ohneNummer);
        // The number 0 is shown as nothing, but the space after it stays, hence the two spaces
        // before the name. The mark of the private patient chosen before has to vanish too.
        QCOMPARE(title->text(), QString("Dokumentation -  Ohne Nummer"));
        QCOMPARE(privat->text(), QString(""));
        QCOMPARE(ids(list), QList<int>({newest, other}));

        child<QPushButton>(&patients, "alle_anzeigen")->click();
        QCOMPARE(title->text(), QString("Liste aller Dokumentationen"));
        QCOMPARE(ids(list).size(), 4);
    }

    void rowsFitTheirTexts()
    {
        // These cases give texts of two, one and three lines. Sorted by text they come out in just
        // that order, so row 1 is the lowest and row 2 the highest.
        addCase(berger, doctorId, "35401,35421", QDate(2024, 11, 1));
        addCase(berger, doctorId, "35421", QDate(2024, 10, 1));
        addCase(ohneNummer, doctorId, "35421,35401,35425", QDate(2024, 12, 1), true, "EXCLUDE");
        Patient patients;
        Documentation list(&patients);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // Wider than the test's screen: a window opens fitted to the screen,
        // so it is made wider once open.
        list.resize(1400, 800);
        // Lets the events of the resize be handled, so that the heights read below belong to the
        // new width.
        QCoreApplication::processEvents();
        auto *table = child<QTableView>(&list, "table_data");
        // Only reads the heights as the list has set them and changes nothing, unlike `needed`
        // below.
        auto shown = [table] {
            QList<int> heights;
            for (int row = 0; row < table->model()->rowCount(); ++row)
                heights.append(table->rowHeight(row));
            return heights;
        };
        // What the table itself finds each row needs.
        auto needed = [table, &shown] {
            // This changes the table: afterwards the rows fit whether or not the list had fitted
            // them. The list's own heights must therefore be taken with shown() before needed() is
            // called.
            for (int row = 0; row < table->model()->rowCount(); ++row)
                table->resizeRowToContents(row);
            return shown();
        };
        QCOMPARE(columnTexts(list, 0), QStringList({label35401 + "\n" + label35421, label35421,
                                                    label35421 + "\n" + label35401 + "\n" + label35425}));

        const QList<int> wide = shown();
        // One line, two lines, three lines: the rows have different heights, so a single height
        // for the whole table cannot pass.
        QVERIFY2(wide.at(1) < wide.at(0) && wide.at(0) < wide.at(2), qPrintable(QDebug::toString(wide)));
        QCOMPARE(wide, needed());

        // Narrower columns wrap the texts: the rows grow with them.
        list.resize(600, 800);
        // The rows may be fitted only once events have been handled after the resize, so the check
        // is repeated until the single-line row has grown.
        QTRY_VERIFY(shown().at(1) > wide.at(1));
        const QList<int> narrow = shown();
        QCOMPARE(narrow, needed());

        // A reload fits the rows at once.
        list.loadTable();
        // Compared without waiting: loadTable() must have fitted the rows by the time it returns.
        // The width is still 600, so the heights have to equal those before the reload.
        QCOMPARE(shown(), narrow);
    }

    void tilesNeedAChoice()
    {
        addCase(berger, doctorId, "35421", QDate(2024, 10, 1));
        Patient patients;
        Documentation list(&patients);

        // One Ok for each of the three clicks. A new case needs a patient, the other two tiles
        // need a case, and so the first box differs from the next two.
        driver->press(QMessageBox::Ok).press(QMessageBox::Ok).press(QMessageBox::Ok);
        clickTile(list, "btn_new_documentation");
        clickTile(list, "btn_edit_documentation");
        clickTile(list, "btn_delete_documentation");
        QCOMPARE(driver->boxes.size(), 3);
        QCOMPARE(driver->boxes.at(0).icon, QMessageBox::Warning);
        QCOMPARE(driver->boxes.at(0).title, QString("Alert"));
        QCOMPARE(driver->boxes.at(0).text, QString("Sie müssen zunächst einen Patient aus der List wählen!"));
        for (int i : {1, 2}) {
            QCOMPARE(driver->boxes.at(i).title, QString("Dokumentation"));
            QCOMPARE(driver->boxes.at(i).text, QString("Sie müssen zunächst eine Dokumentation aus der List wählen!"));
        }

        // A reload forgets the clicked row.
        clickRow(list, 0);
        // Choosing the patient loads the list again. The same case is still in it, yet the edit
        // tile has to ask for a choice. The boxes are counted from the start of the test, so this
        // is the fourth.
        choosePatient(patients, berger);
        driver->press(QMessageBox::Ok);
        clickTile(list, "btn_edit_documentation");
        QCOMPARE(driver->boxes.size(), 4);
    }

    // Each action takes the case the list shows selected, however the user
    // reached its row; after a click on the list's empty area none is
    // chosen. The row clicked, the move after it, the row acted on (-1:
    // none).
    void actionsTakeTheCaseShownSelected_data()
    {
        QTest::addColumn<QString>("tile");
        QTest::addColumn<int>("clicked");
        QTest::addColumn<QString>("move");
        QTest::addColumn<int>("target");
        for (const QString tile : {"btn_delete_documentation", "btn_edit_documentation"}) {
            const auto row = [&tile](const char *name) -> QTestData & {
                // Takes the second part of the tile's name, so "btn_delete_documentation" gives
                // rows such as "delete: Down from the first". The tile is already filled in as the
                // first column; each call adds the other three values.
                return QTest::newRow(qPrintable(tile.section('_', 1, 1) + ": " + name)) << tile;
            };
            row("Down from the first") << 0 << "Down" << 1;
            row("Ctrl+End from the first") << 0 << "Ctrl+End" << 2;
            row("Ctrl+Home from the last") << 2 << "Ctrl+Home" << 0;
            row("empty area after the first") << 0 << "empty" << -1;
        }
        QTest::newRow("delete: Up from the last") << "btn_delete_documentation" << 2 << "Up" << 1;
    }

    void actionsTakeTheCaseShownSelected()
    {
        QFETCH(QString, tile);
        QFETCH(int, clicked);
        QFETCH(QString, move);
        QFETCH(int, target);
        // Three codes and three dates: the texts sort in the order of storing, and the date alone
        // identifies a case. No patient is chosen, so the list shows the cases of both.
        addCase(berger, doctorId, "35401", QDate(2024, 10, 1));
        addCase(berger, doctorId, "35421", QDate(2024, 11, 1));
        addCase(ohneNummer, doctorId, "35425", QDate(2024, 12, 1));
        Patient patients;
        Documentation list(&patients);
        list.resize(900, 600);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // Kept from before the action, since a deletion loads the list anew and the row numbers no
        // longer fit. With -1 as target there is no id to look up.
        const QList<int> listed = ids(list);
        QCOMPARE(listed.size(), 3);
        const int targetId = target < 0 ? -1 : listed.at(target);

        QString title;
        QDate beginn;
        // The answers depend on what the tile will raise: the hint that nothing is chosen, the
        // question and the success message of a deletion, or the wizard and the question on
        // closing it.
        if (target < 0)
            driver->press(QMessageBox::Ok);
        else if (tile == "btn_delete_documentation")
            driver->press(QMessageBox::Yes).press(QMessageBox::Ok);
        else
            driver->handleDialog(inspectWizard(&title, &beginn)).press(QMessageBox::Yes);
        clickRow(list, clicked);
        moveInTable(child<QTableView>(&list, "table_data"), move);
        clickTile(list, qPrintable(tile));

        // Nothing may be left in the queue. A leftover answer means that a box or dialog the test
        // counted on did not appear.
        QCOMPARE(driver->pending(), 0);
        if (target < 0) {
            QCOMPARE(driver->boxes.size(), 1);
            QCOMPARE(driver->boxes.at(0).text, QString("Sie müssen zunächst eine Dokumentation aus der List wählen!"));
        }
        // The list is ordered by text and the query below by id, so the ids are sorted before
        // comparing.
        QList<int> stored = listed;
        std::sort(stored.begin(), stored.end());
        // Without a target the id is -1, which no row has, so nothing is taken out and all three
        // cases must still be stored.
        if (tile == "btn_delete_documentation")
            stored.removeOne(targetId);
        QList<int> left;
        for (const QVariant &id : column("SELECT id FROM documentations ORDER BY id"))
            left.append(id.toInt());
        QCOMPARE(left, stored);
        // The date shows which case the wizard opened. Down from the first row, for example, must
        // lead to the case of 1 November 2024 and not to the clicked one of 1 October.
        if (tile == "btn_edit_documentation" && target >= 0) {
            QCOMPARE(title, QString("Dokumentation bearbeiten"));
            QCOMPARE(
                beginn,
                value("SELECT therapie_beginn::date FROM documentations WHERE id = :id", {{"id", targetId}}).toDate());
        }
    }

    // A new case is for the patient the patient list shows selected, however
    // the user reached his row; with the row deselected (Ctrl+Space) no
    // patient is chosen.
    void newCaseIsForThePatientShownSelected_data()
    {
        QTest::addColumn<int>("clicked");
        QTest::addColumn<QString>("move");
        QTest::addColumn<int>("target");
        // There are just two patients, so Ctrl+End and Down from the first row both end on row 1.
        QTest::newRow("Down from the first") << 0 << "Down" << 1;
        QTest::newRow("Up from the second") << 1 << "Up" << 0;
        QTest::newRow("Ctrl+End from the first") << 0 << "Ctrl+End" << 1;
        QTest::newRow("Ctrl+Space on the first") << 0 << "Ctrl+Space" << -1;
    }

    void newCaseIsForThePatientShownSelected()
    {
        QFETCH(int, clicked);
        QFETCH(QString, move);
        QFETCH(int, target);
        Patient patients;
        patients.resize(900, 600);
        // The list is shown and its window exposed so that its rows have a place to click and the
        // keys reach the table.
        patients.show();
        QVERIFY(QTest::qWaitForWindowExposed(&patients));
        Documentation list(&patients);
        auto *table = child<QTableView>(&patients, "table_data");
        QCOMPARE(table->model()->rowCount(), 2);
        const int targetId = target < 0 ? -1 : table->model()->index(target, 0).data(Qt::UserRole).toInt();

        QString shownFor;
        if (target < 0) {
            driver->press(QMessageBox::Ok);
        } else {
            driver
                ->handleDialog([&shownFor](QWidget *w) {
                    // Read while the wizard exists; after the click on the tile has returned only
                    // the copied text is left to compare. The wizard is closed by a timer, as in
                    // inspectWizard().
                    shownFor = child<QLabel>(w, "patient_documentation")->text();
                    QTimer::singleShot(0, w, [w] { w->close(); });
                })
                .press(QMessageBox::Yes);
        }
        const QRect cell = table->visualRect(table->model()->index(clicked, 0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        moveInTable(table, move);
        clickTile(list, "btn_new_documentation");

        QCOMPARE(driver->pending(), 0);
        if (target < 0) {
            QCOMPARE(driver->boxes.size(), 1);
            QCOMPARE(driver->boxes.at(0).text, QString("Sie müssen zunächst einen Patient aus der List wählen!"));
            // Deselecting the row must also take the documentation list back to all patients, so
            // that its heading does not name someone who is no longer chosen.
            QCOMPARE(child<QLabel>(&list, "patient_documentation_select")->text(),
                     QString("Liste aller Dokumentationen"));
        } else {
            // The wizard's heading is compared with the patient read from the database by the id
            // of the target row, so moving the selection without passing on the patient would fail
            // here.
            QCOMPARE(shownFor, "DeQS-RL, Modul tARV - " + PatientService().getById(targetId).displayTitle());
        }
        // Opening the wizard and closing it without a save leaves no case behind.
        QCOMPARE(value("SELECT COUNT(*) FROM documentations").toInt(), 0);
    }

    void newAndOpenRouteToTheWizard()
    {
        const int stored = addCase(berger, doctorId, "35421", QDate(2024, 10, 1));
        Patient patients;
        Documentation list(&patients);

        QString title;
        QDate beginn;
        choosePatient(patients, berger);
        driver->handleDialog(inspectWizard(&title, &beginn)).press(QMessageBox::Yes);
        clickTile(list, "btn_new_documentation");
        QCOMPARE(title, QString("Neue Dokumentation"));
        // A new case starts without a date, while an opened one shows the stored date. This tells
        // the two ways into the wizard apart, beyond the title.
        QCOMPARE(beginn, emptyDate());

        // A double-click opens the case like the edit tile.
        driver->handleDialog(inspectWizard(&title, &beginn)).press(QMessageBox::Yes);
        clickRow(list, 0, true);
        QCOMPARE(title, QString("Dokumentation bearbeiten"));
        QCOMPARE(beginn, QDate(2024, 10, 1));

        driver->handleDialog(inspectWizard(&title, &beginn)).press(QMessageBox::Yes);
        clickRow(list, 0);
        clickTile(list, "btn_edit_documentation");
        QCOMPARE(title, QString("Dokumentation bearbeiten"));
        QCOMPARE(ids(list), QList<int>({stored}));
        // The wizard was opened three times and each closing asked once. A double-click that
        // opened it twice would give a further box.
        QCOMPARE(driver->boxes.size(), 3);
    }

    // A complete case opened from the list: the wizard opens with the focus
    // on the therapy's beginning, a field the user never touched. The wheel
    // over it changes no date, saving the page stores the date as it was,
    // and the case stays complete.
    void wheelOverTheFieldFocusedOnOpeningChangesNoDate()
    {
        const int young = addPatient(9, "Jung", "Mia", QDate(2010, 6, 1));
        // Date and completeness in one text, such as "2025-10-01 true". In SQL a null in either
        // part makes the whole text null, so a missing date or flag fails the comparison too.
        const QString row = "SELECT to_char(therapie_beginn, 'YYYY-MM-DD') || ' ' || complete FROM documentations";
        {
            // Made complete as a user makes it: a shortened case needs its
            // first and last step.
            DocumentationForm wizard(DocumentationModel(), PatientService().getById(young));
            wizard.show();
            QVERIFY(QTest::qWaitForWindowExposed(&wizard));
            child<QDateEdit>(&wizard, "therapie_beginn_field")->setDate(QDate(2025, 10, 1));
            child<QComboBox>(&wizard, "psychotherapeut_field")->setCurrentIndex(0);
            child<QComboBox>(&wizard, "verfahren_field_1")->setCurrentIndex(7); // 35421
            auto *pages = child<QStackedWidget>(&wizard, "form_stackwidget_container");
            // Fills the page now shown. currentWidget() is asked again after the step has changed,
            // because the same call then gives the last page.
            fillPage(pages->currentWidget());
            driver->press(QMessageBox::Ok);
            QTest::mouseClick(child<QPushButton>(&wizard, "btn_save_documentation_stape"), Qt::LeftButton);
            // Leaving the step raises a question. The No moves on without another save, as the
            // first step has just been stored.
            driver->press(QMessageBox::No);
            clickTile(wizard, "open_form_documentation_therapieende");
            fillPage(pages->currentWidget());
            driver->press(QMessageBox::Ok);
            QTest::mouseClick(child<QPushButton>(&wizard, "btn_save_documentation_stape"), Qt::LeftButton);
            QCOMPARE(testenv::practiceValue(row).toString(), QString("2025-10-01 true"));
            driver->press(QMessageBox::Yes);
            wizard.close();
        }
        // Forgets the boxes raised while preparing the case, so that the count of two below covers
        // only the opening from the list.
        driver->clearSeen();

        Patient patients;
        Documentation list(&patients);
        choosePatient(patients, young);
        clickRow(list, 0);
        QWidget *focusedOnOpening = nullptr;
        QString shown;
        driver
            ->handleDialog(onDialog<DocumentationForm>([&](DocumentationForm *wizard) {
                // Qt reports a focus widget only for an active window. Without waiting,
                // focusWidget() could be null or belong to another window.
                QVERIFY(QTest::qWaitForWindowActive(wizard));
                focusedOnOpening = QApplication::focusWidget();
                auto *beginn = child<QDateEdit>(wizard, "therapie_beginn_field");
                // Two turns over the field that has the focus without a click from the user. If
                // the wheel were obeyed, the date would differ in both the field and the database.
                turnWheel(beginn, 1);
                turnWheel(beginn, 1);
                // Copied before saving and closing, because the field may not be used once the
                // wizard is gone.
                shown = beginn->text();
                QTest::mouseClick(child<QPushButton>(wizard, "btn_save_documentation_stape"), Qt::LeftButton);
                wizard->close();
            }))
            .press(QMessageBox::Ok)
            .press(QMessageBox::Yes);
        clickTile(list, "btn_edit_documentation");

        QVERIFY(focusedOnOpening);
        QCOMPARE(focusedOnOpening->objectName(), QString("therapie_beginn_field"));
        QCOMPARE(driver->boxes.size(), 2);
        QVERIFY2(driver->boxes.at(0).text.startsWith("Der aktuelle Bogen wurde erfolgreich gespeichert!"),
                 qPrintable(driver->boxes.at(0).text));
        QCOMPARE(testenv::practiceValue(row).toString(), QString("2025-10-01 true"));
        QCOMPARE(shown, QString("01.10.2025"));
    }

    void wizardThatCannotBeBuiltIsReported()
    {
        addCase(berger, doctorId, "35421", QDate(2024, 10, 1));
        Patient patients;
        Documentation list(&patients);
        // The lists were loaded before the table is renamed, so the failure strikes only when the
        // wizard asks for the doctors. The list has to report it in one box and stay usable. The
        // name is restored at the end of the test.
        exec("ALTER TABLE doctors RENAME TO doctors_elsewhere");
        driver->press(QMessageBox::Ok);
        clickRow(list, 0, true);
        QCOMPARE(driver->boxes.size(), 1);
        QCOMPARE(driver->boxes.at(0).icon, QMessageBox::Critical);
        QCOMPARE(driver->boxes.at(0).title, QString("Dokumentation"));
        QVERIFY2(driver->boxes.at(0).text.startsWith("Error when getting Psychotherapeut list: "),
                 qPrintable(driver->boxes.at(0).text));
        exec("ALTER TABLE doctors_elsewhere RENAME TO doctors");
    }

    void deleteAsksFirst()
    {
        // Both cases have the same date, so the text decides the order: `keep` is row 0 and `gone`
        // is row 1.
        const int keep = addCase(berger, doctorId, "35401", QDate(2024, 10, 1));
        const int gone = addCase(berger, doctorId, "35421", QDate(2024, 10, 1));
        // A comment on the case to be deleted, to see at the end that it goes together with the
        // case.
        exec(QString("INSERT INTO documentation_comments (documentation_id, documentation_field, comment, sys_created) "
                     "VALUES (%1, 'global_comment', 'x', NOW())")
                 .arg(gone));
        Patient patients;
        Documentation list(&patients);

        clickRow(list, 1);
        driver->press(QMessageBox::Cancel);
        clickTile(list, "btn_delete_documentation");
        QCOMPARE(driver->boxes.at(0).icon, QMessageBox::Question);
        QCOMPARE(driver->boxes.at(0).text, QString("Wollen Sie wirklich die gewählte Dokumentation  löschen?"));
        QCOMPARE(ids(list), QList<int>({keep, gone}));
        // Reloaded all the same: the row has to be chosen again.
        driver->press(QMessageBox::Ok);
        clickTile(list, "btn_delete_documentation");
        QCOMPARE(driver->boxes.at(1).text, QString("Sie müssen zunächst eine Dokumentation aus der List wählen!"));

        clickRow(list, 1);
        driver->press(QMessageBox::Yes).press(QMessageBox::Ok);
        clickTile(list, "btn_delete_documentation");
        // The boxes so far: the cancelled question at 0, the hint at 1, the confirmed question at
        // 2 and this message at 3.
        QCOMPARE(driver->boxes.at(3).icon, QMessageBox::Information);
        QCOMPARE(driver->boxes.at(3).text, QString("Die Dokumentation wurde erfolgreich gelöscht"));
        QCOMPARE(ids(list), QList<int>({keep}));
        QCOMPARE(value("SELECT COUNT(*) FROM documentation_comments").toInt(), 0);
    }

    // A case or a patient another workstation removed while the lists still
    // show it: opening or deleting the case, opening a case of the patient,
    // or a new case for him, tells that it is gone, loads the lists anew and
    // stores nothing.
    void entryRemovedElsewhereIsToldAsGone_data()
    {
        // The test body branches on the start of this text: both actions beginning with "new"
        // remove the patient without cases, "open, patient" the one with two cases, and the others
        // a single case.
        QTest::addColumn<QString>("action");
        QTest::newRow("open a case") << "open";
        QTest::newRow("delete a case") << "delete";
        QTest::newRow("new case for a patient") << "new";
        QTest::newRow("new case for a patient removed before he was chosen") << "new, chosen after";
        QTest::newRow("open a case of a patient removed") << "open, patient";
    }

    void entryRemovedElsewhereIsToldAsGone()
    {
        QFETCH(QString, action);
        const int kept = addCase(berger, doctorId, "35401", QDate(2024, 10, 1));
        const int removed = addCase(berger, doctorId, "35421", QDate(2024, 11, 1));
        Patient patients;
        // Watches from the beginning, so that the last signal can be checked: after the reload it
        // has to report -1, which means no patient.
        QSignalSpy selected(&patients, &Patient::patientSelected);
        Documentation list(&patients);
        // The patient removed, or the case.
        const bool patientGoes = action.startsWith("new") || action == "open, patient";
        // As another workstation does, on a connection of its own.
        const auto removeElsewhere = [&] {
            if (action.startsWith("new"))
                testenv::practiceExec(QString("DELETE FROM patients WHERE id = %1").arg(ohneNummer));
            else if (action == "open, patient")
                testenv::practiceExec(QString("DELETE FROM patients WHERE id = %1").arg(berger));
            else
                testenv::practiceExec(QString("DELETE FROM documentations WHERE id = %1").arg(removed));
        };
        // The patient list has already been loaded and still shows him, so he can be chosen
        // although his row in the database is gone.
        if (action == "new, chosen after")
            removeElsewhere();
        choosePatient(patients, action.startsWith("new") ? ohneNummer : berger);
        if (action == "new")
            QCOMPARE(ids(list), QList<int>());
        // The case to be acted on is in the second row: both cases belong to berger and 35401
        // sorts before 35421.
        if (!action.startsWith("new")) {
            QCOMPARE(ids(list), QList<int>({kept, removed}));
            clickRow(list, 1);
        }
        if (action != "new, chosen after")
            removeElsewhere();
        // A deletion asks before it looks for the case, so the Yes comes before the Ok for the
        // message. This is also why two boxes are expected for it and one for the other actions.
        if (action == "delete")
            driver->press(QMessageBox::Yes);
        driver->press(QMessageBox::Ok);
        clickTile(list, action.startsWith("new") ? "btn_new_documentation"
                        : action == "delete"     ? "btn_delete_documentation"
                                                 : "btn_edit_documentation");

        QCOMPARE(driver->pending(), 0);
        QCOMPARE(driver->boxes.size(), action == "delete" ? 2 : 1);
        const QString entry = patientGoes ? "Der gewählte Patient" : "Die gewählte Dokumentation";
        QVERIFY2(sameBox(driver->boxes.last(), QMessageBox::Warning, "Dokumentation",
                         entry
                             + " ist nicht mehr vorhanden: Der Eintrag wurde inzwischen gelöscht, vermutlich an "
                               "einem anderen Arbeitsplatz. Es wurde nichts gespeichert. Die Liste wurde neu geladen."),
                 qPrintable(describe(driver->boxes)));
        // Removing a patient leaves both cases stored, removing a case leaves one. A new case
        // stored by mistake would raise the first count to three.
        QCOMPARE(value("SELECT COUNT(*) FROM documentations").toInt(), patientGoes ? 2 : 1);
        if (patientGoes) {
            // The patient list without him, nobody selected, and so the
            // documentation list of every patient (his cases stay, without
            // a patient).
            QCOMPARE(columnTexts(&patients, 1), QStringList{action.startsWith("new") ? "Berger" : "Ohne"});
            QVERIFY(!patients.selectedIndex().isValid());
            QCOMPARE(selected.last().at(0).toInt(), -1);
            QCOMPARE(child<QLabel>(&list, "patient_documentation_select")->text(),
                     QString("Liste aller Dokumentationen"));
            QCOMPARE(ids(list), QList<int>({kept, removed}));
        } else {
            // When only the case is gone, the patient stays selected and the list still shows his
            // cases, here the one that was kept.
            QCOMPARE(ids(list), QList<int>({kept}));
            QVERIFY(patients.selectedIndex().isValid());
        }
    }

    // A case another workstation removed while its wizard is open: saving
    // its step or one of its comments tells that it is gone and closes the
    // wizard; nothing is stored, and the list no longer shows the case.
    void caseRemovedWhileItsWizardIsOpenIsToldAsGone_data()
    {
        QTest::addColumn<QString>("saved");
        // "comment" and "first comment" press the same button. They differ in whether the case
        // already has a stored comment, so saving either changes a row or adds one.
        QTest::newRow("the step") << "step";
        QTest::newRow("a comment") << "comment";
        QTest::newRow("the case's first comment") << "first comment";
    }

    void caseRemovedWhileItsWizardIsOpenIsToldAsGone()
    {
        QFETCH(QString, saved);
        const int kept = addCase(berger, doctorId, "35401", QDate(2024, 10, 1));
        const int removed = addCase(berger, doctorId, "35421", QDate(2024, 11, 1));
        const bool comment = saved != "step";
        // The old comment is stored before the wizard opens, so the wizard knows of it and its
        // save is a change.
        if (saved == "comment")
            exec(QString("INSERT INTO documentation_comments (documentation_id, documentation_field, comment, "
                         "sys_created) VALUES (%1, 'global_comment', 'alt', NOW())")
                     .arg(removed));
        Patient patients;
        Documentation list(&patients);
        choosePatient(patients, berger);
        // Row 1 is the case to be removed: its text for 35421 comes after that of the case kept.
        clickRow(list, 1);

        const SavedAfterRemoval outcome = saveAfterRemoval(
            list, "btn_edit_documentation",
            [&](DocumentationForm *wizard) {
                if (comment) {
                    // Step 7 holds the comment on the whole case.
                    driver->press(QMessageBox::No);
                    clickTile(*wizard, "open_form_documentation_therapieende");
                }
            },
            QString("DELETE FROM documentations WHERE id = %1").arg(removed),
            comment ? "global_comment_cmt_field" : nullptr);

        QCOMPARE(driver->pending(), 0);
        QVERIFY2(sameBox(driver->boxes.last(), QMessageBox::Warning, "Dokumentation",
                         "Die gewählte Dokumentation ist nicht mehr vorhanden: Der Eintrag wurde inzwischen gelöscht, "
                         "vermutlich an einem anderen Arbeitsplatz. Es wurde nichts gespeichert."),
                 qPrintable(describe(driver->boxes)));
        QVERIFY(outcome.closed);
        QCOMPARE(ids(list), QList<int>({kept}));
        QCOMPARE(value(QString("SELECT COUNT(*) FROM documentations WHERE id = %1").arg(removed)).toInt(), 0);
        // Holds for all three ways: the old comment has gone with its case, and the new text "neu"
        // was not stored.
        QCOMPARE(value("SELECT COUNT(*) FROM documentation_comments").toInt(), 0);
    }

    // A patient another workstation removed while a new case of his is open
    // in the wizard: saving its step, or its first comment, tells that he is
    // gone and closes the wizard (and the comment's dialog); nothing is
    // stored, and the patient list no longer shows him.
    void patientRemovedWhileHisNewCaseIsOpenIsToldAsGone_data()
    {
        QTest::addColumn<bool>("byComment");
        QTest::newRow("the step") << false;
        QTest::newRow("the first comment") << true;
    }

    void patientRemovedWhileHisNewCaseIsOpenIsToldAsGone()
    {
        QFETCH(bool, byComment);
        Patient patients;
        Documentation list(&patients);
        // ohneNummer has no cases, so anything found in the tables at the end can only come from
        // the save.
        choosePatient(patients, ohneNummer);

        const SavedAfterRemoval outcome = saveAfterRemoval(
            list, "btn_new_documentation",
            [&](DocumentationForm *wizard) {
                // The new case is not stored yet; what disappears under the open wizard is the
                // patient. With the header filled, a save that went through would show as a row in
                // the documentations.
                fillHeader(*wizard, QDate(2024, 10, 1));
                if (byComment) {
                    // Step 2, without saving the header on the way.
                    driver->press(QMessageBox::No);
                    clickTile(*wizard, "open_form_documentation_anfangsphase1");
                }
            },
            QString("DELETE FROM patients WHERE id = %1").arg(ohneNummer),
            byComment ? "kanfangsphase_omorbiditaten_somatische_cmt_field" : nullptr);

        QCOMPARE(driver->pending(), 0);
        QVERIFY2(sameBox(driver->boxes.last(), QMessageBox::Warning, "Dokumentation",
                         "Der gewählte Patient ist nicht mehr vorhanden: Der Eintrag wurde inzwischen gelöscht, "
                         "vermutlich an einem anderen Arbeitsplatz. Es wurde nichts gespeichert."),
                 qPrintable(describe(driver->boxes)));
        // Checked apart from the wizard: the comment dialog has to close by itself as well, and
        // not only because the helper rejected it.
        QVERIFY(!outcome.commentLeftOpen);
        QVERIFY(outcome.closed);
        QCOMPARE(columnTexts(&patients, 1), QStringList{"Berger"});
        QVERIFY(!patients.selectedIndex().isValid());
        QCOMPARE(value("SELECT COUNT(*) FROM documentations").toInt(), 0);
        QCOMPARE(value("SELECT COUNT(*) FROM documentation_comments").toInt(), 0);
    }

    // A patient another workstation removed while one of his cases is open
    // in the wizard: saving its step, or one of its comments, tells that he
    // is gone and closes the wizard (and the comment's dialog); nothing is
    // stored in the case he left, and both lists are loaded anew without him.
    void patientRemovedWhileHisCaseIsOpenIsToldAsGone_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::newRow("the step") << "step";
        QTest::newRow("a comment") << "comment";
        QTest::newRow("the case's first comment") << "first comment";
    }

    void patientRemovedWhileHisCaseIsOpenIsToldAsGone()
    {
        QFETCH(QString, saved);
        // This case belongs to the other patient and sorts first once all cases are listed. With
        // berger chosen the list has just his case, hence the click on row 0.
        const int other = addCase(ohneNummer, doctorId, "35401", QDate(2024, 10, 1));
        const int opened = addCase(berger, doctorId, "35421", QDate(2024, 11, 1));
        const bool comment = saved != "step";
        if (saved == "comment")
            exec(QString("INSERT INTO documentation_comments (documentation_id, documentation_field, comment, "
                         "sys_created) VALUES (%1, 'global_comment', 'alt', NOW())")
                     .arg(opened));
        Patient patients;
        Documentation list(&patients);
        choosePatient(patients, berger);
        clickRow(list, 0);

        const SavedAfterRemoval outcome = saveAfterRemoval(
            list, "btn_edit_documentation",
            [&](DocumentationForm *wizard) {
                // A change of the header that a save would store.
                child<QCheckBox>(wizard, "gruppentherapie_field")->setChecked(true);
                if (comment) {
                    // Step 7 holds the comment on the whole case.
                    driver->press(QMessageBox::No);
                    clickTile(*wizard, "open_form_documentation_therapieende");
                } else {
                    // The helper saves this step, so its page gets values, and a save that went
                    // through would leave traces in the case's row checked below.
                    fillPage(child<QStackedWidget>(wizard, "form_stackwidget_container")->currentWidget());
                }
            },
            QString("DELETE FROM patients WHERE id = %1").arg(berger),
            comment ? "global_comment_cmt_field" : nullptr);

        QCOMPARE(driver->pending(), 0);
        QVERIFY2(sameBox(driver->boxes.last(), QMessageBox::Warning, "Dokumentation",
                         "Der gewählte Patient ist nicht mehr vorhanden: Der Eintrag wurde inzwischen gelöscht, "
                         "vermutlich an einem anderen Arbeitsplatz. Es wurde nichts gespeichert."),
                 qPrintable(describe(driver->boxes)));
        QVERIFY(!outcome.commentLeftOpen);
        QVERIFY(outcome.closed);
        // Nothing of the save in the case he left: neither the header, nor
        // the step, nor the comment.
        QCOMPARE(column(QString("SELECT gruppentherapie FROM documentations WHERE id = %1 AND patient_id IS NULL "
                                "AND sys_updated IS NULL AND therapie_complete IS NULL")
                            .arg(opened)),
                 QVariantList{false});
        // Unlike a removed case, the case outlives its patient, and so does its old comment "alt".
        // With no comment before, the table must stay empty.
        QCOMPARE(column("SELECT comment FROM documentation_comments"),
                 saved == "comment" ? QVariantList{"alt"} : QVariantList());
        // The patient list without him, nobody selected, and so the
        // documentation list of every patient.
        QCOMPARE(columnTexts(&patients, 1), QStringList{"Ohne"});
        QVERIFY(!patients.selectedIndex().isValid());
        QCOMPARE(child<QLabel>(&list, "patient_documentation_select")->text(), QString("Liste aller Dokumentationen"));
        // The case that lost its patient is still listed when all are shown, after that of the
        // other patient, because 35401 sorts before 35421.
        QCOMPARE(ids(list), QList<int>({other, opened}));
    }

    void unreachableDatabaseLeavesTheListEmpty()
    {
        // Built while the database can still be reached, so the two boxes below come from the
        // documentation list alone.
        Patient patients;
        practice.selectMissingDatabase();
        driver->press(QMessageBox::Ok).press(QMessageBox::Ok);
        Documentation list(&patients);
        QCOMPARE(driver->boxes.size(), 2);
        QCOMPARE(driver->boxes.at(1).icon, QMessageBox::Critical);
        QCOMPARE(driver->boxes.at(1).title, QString("Dokumentation"));
        QVERIFY2(driver->boxes.at(1).text.startsWith("Verbindungsfehler: "), qPrintable(driver->boxes.at(1).text));
        QCOMPARE(ids(list), QList<int>());
        // Turns back from the missing database before cleanup() finishes the practice.
        practice.selectAgain();
    }
};

TARV_TEST_MAIN(TestDocumentationList)
#include "tst_documentationlist.moc"

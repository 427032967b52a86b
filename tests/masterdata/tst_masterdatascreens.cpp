/*
 * Drives the master-data list screens, their dialogs and the administration frame through their
 * widgets against a PostgreSQL practice database, then checks message boxes, displayed lists and
 * stored rows. Tests shared by the six list screens take a pane name as their data row and look up
 * the expected texts, table and fields in panes(). Around each data row init() and cleanup() start
 * and finish the database and replace the modal driver. Answers to dialogs and boxes are queued in
 * that driver before the click that opens them, in the order they open, and the results are
 * checked after the click.
 */
#include "appsettings.h"
#include "assistance.h"
#include "databaseconnection.h"
#include "datenbankverwaltung.h"
#include "doctor.h"
#include "doctorform.h"
#include "employee.h"
#include "hooks.h"
#include "imainwindow.h"
#include "institution.h"
#include "institutionform.h"
#include "insurance.h"
#include "insuranceform.h"
#include "masterdatascreens.h"
#include "monitoring.h"
#include "personform.h"
#include "pageenum.h"
#include "screendriver.h"
#include "screenfactory.h"
#include "testenv.h"

#include <QLabel>
#include <QLayout>
#include <QPointer>

#include <memory>
#include <stdexcept>

using testenv::RecordingWindow;
using testenv::practiceExec;
using testenv::practiceRows;
using testenv::practiceValue;

namespace {

// What the tests need to know of each list pane, as the screens are meant to
// behave; nothing here is taken from the program's own tables.
struct Pane
{
    // Creates the screen on the heap without a parent; open() takes ownership of the result at
    // once.
    std::function<QWidget *()> make;
    // Table and column names are pasted into SQL text with arg(), so they have to be plain
    // identifiers that need no quoting.
    QString table;
    QString nameColumn;
    // Object name of the line edit for the name, as looked up with findChild() in the dialog. It
    // differs from the column in places: the Institution and staff panes follow the pattern column
    // plus "_field", and so does krankenkasse_field.
    const char *nameField;
    // Fields besides the name that a save needs, with a value that passes; empty for the four
    // staff panes. outerBlanksNeverStored() derives the column by cutting "_field" from the key,
    // so bsnr_field must belong to column bsnr and kassen_nr_field to kassen_nr.
    QList<QPair<const char *, QString>> otherRequired;
    // Title of the box shown when the list cannot be loaded. It is kept apart from entityTitle
    // because the two can differ: "Doctor" here against "Psychotherapeut/in" there.
    QString listErrorTitle;
    QString newTitle;
    // Serves twice: as the window title of the edit dialog and as the title of the box when the
    // record to edit cannot be read.
    QString editTitle;
    QString entityTitle; // required-field box and failed save of a new entry
    QString noRowText;
    QString noRowTitle;
    // Compared in full, including the final newline. The dialog gives one line per missing field,
    // which institutionBothRequired() shows with two lines in one box.
    QString requiredMessage;
    // This and the two prefixes below are compared with startsWith() because the text that follows
    // them comes from the database error.
    QString savePrefix;
    QString getPrefix;
    QString listPrefix;
};

// The map is built on first use and shared by the tests. On a const QMap, operator[] returns a
// copy, so "const Pane &p = panes()[pane]" binds to a temporary whose life is extended to the end
// of the scope. An unknown name yields a default Pane with an empty make, which cannot be called,
// so data rows take their names from these keys.
const QMap<QString, Pane> &panes()
{
    // Each entry is filled by position in the order of Pane's members. Nearly all of them are
    // strings, so a swapped or forgotten value still compiles and shows up only as a wrong
    // expectation in a test.
    static const QMap<QString, Pane> value{
        {"Institution",
         {[] { return new Institution(); }, "institutions", "institution_name", "institution_name_field",
          {{"bsnr_field", "123456789"}}, "Institution", "Neue Institution", "Institution bearbeiten", "Institution",
          "Sie müssen zunächst eine Institution aus der list wählen!", "Alert",
          "Sie müssen noch das Institut eingeben\n", "Error when saving institution: ",
          "Error when getting institution: ", "Error when getting institution list: "}},
        {"Doctor",
         {[] { return new Doctor(); }, "doctors", "familienname", "familienname_field", {}, "Doctor",
          "Neuer/Neue Psychotherapeut/in", "Psychotherapeut/in bearbeiten", "Psychotherapeut/in",
          "Sie müssen zunächst ein(e) Psychotherapeut/in aus der list wählen!", "Psychotherapeut/in",
          "Sie müssen noch den Familienname eingeben\n", "Error when saving Psychotherapeut: ",
          "Error when getting doctor: ", "Error when getting Psychotherapeut list: "}},
        {"Assistance",
         {[] { return new Assistance(); }, "assistances", "familienname", "familienname_field", {}, "Assistance",
          "Neue Assistenz", "Assistenz bearbeiten", "Assistenz", "Sie müssen zunächst eine Assistenz aus der list wählen!",
          "Assistenz", "Sie müssen noch den Familienname eingeben\n", "Error when saving assistenz: ",
          "Error when getting assistance: ", "Error when getting assistenz list: "}},
        {"Employee",
         {[] { return new Employee(); }, "employees", "familienname", "familienname_field", {}, "Employee",
          "Neuer Mitarbeiter", "Employee bearbeiten", "Employee", "Sie müssen zunächst eine Employee aus der list wählen!",
          "Employee", "Sie müssen noch den Familienname eingeben\n", "Error when saving employee: ",
          "Error when getting employee: ", "Error when getting employee list: "}},
        {"Monitoring",
         {[] { return new Monitoring(); }, "monitorings", "familienname", "familienname_field", {}, "Monitoring",
          "Neue Monitoring", "Monitoring bearbeiten", "Monitoring",
          "Sie müssen zunächst ein Monitoring aus der list wählen!", "Monitoring",
          "Sie müssen noch den Familienname eingeben\n", "Error when saving monitoring: ",
          "Error when getting monitoring: ", "Error when getting monitoring list: "}},
        {"Insurance",
         {[] { return new Insurance(); }, "insurances", "krankenkasse", "krankenkasse_field",
          {{"kassen_nr_field", "123456789"}}, "Krankenkasse", "Neue Krankenkasse", "Krankenkasse bearbeiten",
          "Krankenkasse", "Sie müssen zunächst eine Krankenkasse aus der list wählen!", "Krankenkasse",
          "Sie müssen noch den Namen der Krankenkasse eingeben\n", "Error when saving insurance: ",
          "Error when getting insurance: ", "Error when getting insurance list: "}},
    };
    return value;
}

// The six dialogs by class name, with the table that stores their records.
void addFormRows()
{
    // The row tag itself is the class name: the tests using these rows pass
    // QTest::currentDataTag() to makeForm(), so a tag cannot carry any extra remark.
    QTest::addColumn<QString>("table");
    QTest::newRow("InstitutionForm") << "institutions";
    QTest::newRow("InsuranceForm") << "insurances";
    QTest::newRow("DoctorForm") << "doctors";
    QTest::newRow("AssistanceForm") << "assistances";
    QTest::newRow("EmployeeForm") << "employees";
    QTest::newRow("MonitoringForm") << "monitorings";
}

// Builds one dialog without a list pane around it, so that its inputs can be tested alone. The
// caller owns the result and never gets null, because a name that matches no class ends the
// program in qFatal().
std::unique_ptr<MasterDataForm> makeForm(const QString &className)
{
    std::unique_ptr<MasterDataForm> form;
    if (className == "InstitutionForm")
        form = std::make_unique<InstitutionForm>();
    else if (className == "InsuranceForm")
        form = std::make_unique<InsuranceForm>();
    else if (className == "DoctorForm")
        form = std::make_unique<DoctorForm>();
    else if (className == "AssistanceForm")
        form = std::make_unique<AssistanceForm>();
    else if (className == "EmployeeForm")
        form = std::make_unique<EmployeeForm>();
    else if (className == "MonitoringForm")
        form = std::make_unique<MonitoringForm>();
    // The null test has to come first, since objectName() would otherwise be called on nothing.
    // The name comparison also stops the run when a dialog's object name differs from its class
    // name.
    if (!form || form->objectName() != className)
        qFatal("no dialog %s", qPrintable(className));
    return form;
}

void addPaneRows()
{
    QTest::addColumn<QString>("pane");
    // Tag and value are the same name, so a single pane can be picked on the command line by its
    // tag. The rows come in key order, beginning with Assistance, as QMap sorts its keys.
    for (const QString &name : panes().keys())
        QTest::newRow(qPrintable(name)) << name;
}

// One row in the pane's table, written as another program would.
void insertNamed(const Pane &pane, const QString &name)
{
    // The name goes into the statement between single quotes, so it must not contain one itself.
    // Only the name and the creation time are set, plus geschlecht = 0 for the staff tables; bsnr
    // and kassen_nr are left out, which is why tests that edit such a row fill in otherRequired
    // before they save.
    if (pane.table == "institutions" || pane.table == "insurances")
        practiceExec(QString("INSERT INTO %1 (%2, sys_created) VALUES ('%3', NOW())").arg(pane.table, pane.nameColumn, name));
    else
        practiceExec(QString("INSERT INTO %1 (familienname, geschlecht, sys_created) VALUES ('%2', 0, NOW())")
                         .arg(pane.table, name));
}

// The condition is inserted as raw SQL after WHERE, so callers write the quotes around text values
// themselves.
int countWhere(const QString &table, const QString &condition)
{
    return practiceValue(QString("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, condition)).toInt();
}

// A column of the row stored last.
QString lastStored(const QString &table, const QString &column)
{
    // The highest id stands for the newest row. An edit leaves the id as it is, so this finds the
    // row inserted last and not the one changed last.
    return practiceValue(QString("SELECT %1 FROM %2 ORDER BY id DESC LIMIT 1").arg(column, table)).toString();
}

} // namespace

// Qt Test calls the private slots: initTestCase() once, then init(), the test and cleanup() for
// each data row. A slot whose name ends in _data supplies the rows for the slot of the same name,
// so renaming one of the pair means renaming both.
class TestMasterdataScreens : public QObject
{
    Q_OBJECT

    RecordingWindow window;
    // Its name member is what the database_selected setting holds while a test runs; the tests
    // that point the setting elsewhere write this name back.
    testenv::PracticeDatabase practice;
    // Queues the answers to modal windows and records the boxes that appeared. It is a pointer so
    // that init() can put a fresh driver in place, with an empty queue and no boxes seen.
    std::unique_ptr<ModalDriver> modals;

    // Creates a pane by name and shows it. Rows that a test expects in the first list must be in
    // the database before this call. The caller holds the screen as a local variable, so it is
    // destroyed when the test returns and before cleanup() ends the database.
    std::unique_ptr<QWidget> open(const QString &pane)
    {
        std::unique_ptr<QWidget> screen(panes().value(pane).make());
        // Mouse clicks are aimed at cells, so the table needs a real, laid-out viewport. The
        // height also leaves free space below a list of three rows, which the clicks on the empty
        // area rely on.
        screen->resize(900, 600);
        screen->show();
        return screen;
    }

private slots:
    // The window is a member of the test object and so outlives the tests. It is registered once;
    // init() merely empties its page list.
    void initTestCase() { setMainWindowApi(&window); }

    void init()
    {
        practice.start();
        // Clears the practice name, so that a value from an earlier row cannot show in the frame's
        // breadcrumb.
        AppSettings::setValue("bezeichnung_selected", QVariant());
        // The hook is global, and psychotherapistDeleteHook() puts a lambda there that refers to
        // its own local variables. Resetting it here as well as in cleanup() means that a test
        // does not depend on how the one before it ended.
        hooks().afterPsychotherapistDeleted = nullptr;
        window.pages.clear();
        modals = std::make_unique<ModalDriver>();
    }

    void cleanup()
    {
        // An answer still queued means that an expected dialog or box never appeared. The next
        // check covers the opposite case, a window that appeared although no answer was queued for
        // it. Together they make the queued answers an exact script of the modal windows in each
        // test.
        QCOMPARE(modals->pending(), 0);
        QVERIFY2(modals->unexpected.isEmpty(), qPrintable(modals->unexpected.join(" | ")));
        // The driver goes before the database is finished; by now the test's own screens are gone
        // too.
        modals.reset();
        hooks().afterPsychotherapistDeleted = nullptr;
        practice.finish();
    }

    // --- behaviour shared by the six list panes ---------------------------

    // Enter in the last one-line field of each master-data dialog presses
    // Save, as in any dialog.
    void enterInTheLastFieldSaves_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("input");
        QTest::newRow("InstitutionForm") << "InstitutionForm"
                                         << "contact_person_field";
        QTest::newRow("InsuranceForm") << "InsuranceForm"
                                       << "krankenkasse_field";
        QTest::newRow("DoctorForm") << "DoctorForm"
                                    << "institut_field";
        // institut_field is a combo box, so a second row covers Enter in a text field of the same
        // dialog. The tag carries a remark here, which is possible because the class name has a
        // column of its own.
        QTest::newRow("DoctorForm, a text") << "DoctorForm"
                                            << "arztnr_field";
        QTest::newRow("AssistanceForm") << "AssistanceForm"
                                        << "institut_field";
        QTest::newRow("EmployeeForm") << "EmployeeForm"
                                      << "title_field";
        QTest::newRow("MonitoringForm") << "MonitoringForm"
                                        << "institut_field";
    }

    void enterInTheLastFieldSaves()
    {
        QFETCH(QString, className);
        QFETCH(QString, input);
        // The dialog is used without a pane and with its fields empty. The completed signal is
        // still expected, so it means that Save was pressed, not that the entries passed the check
        // for required fields.
        std::unique_ptr<MasterDataForm> form = makeForm(className);
        QSignalSpy completed(form.get(), &MasterDataForm::dialogCompleted);
        // The whole list is compared: Enter must press btn_save once and no other button, such as
        // Cancel, along with it.
        QCOMPARE(pressEnterIn(testenv::child<QWidget>(form.get(), qPrintable(input))), QStringList{"btn_save"});
        QCOMPARE(completed.size(), 1);
    }

    void noSelectionWarnings_data() { addPaneRows(); }
    void noSelectionWarnings()
    {
        QFETCH(QString, pane);
        const Pane &p = panes()[pane];
        // With a row in the list, the warnings can only come from the missing selection and not
        // from an empty table.
        insertNamed(p, "Zeile");
        auto screen = open(pane);
        // One answer for each of the two clicks below. The warnings are recorded as they appear,
        // so both can be checked together afterwards.
        modals->press().press();
        clickButton(screen.get(), "btn_edit");
        clickButton(screen.get(), "btn_delete");
        QCOMPARE(modals->boxes.size(), 2);
        for (const ModalDriver::Box &box : modals->boxes)
            QVERIFY2(sameBox(box, QMessageBox::Warning, p.noRowTitle, p.noRowText), qPrintable(describe(modals->boxes)));
    }

    // Edit and delete take the row the list shows selected, however the user
    // reached it; after a click on the list's empty area none is chosen. The
    // row clicked and the row acted on count from the top (-1: the last row;
    // target -2: none).
    void actionsTakeTheRowShownSelected_data()
    {
        QTest::addColumn<QString>("pane");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("clicked");
        QTest::addColumn<QString>("move");
        QTest::addColumn<int>("target");
        for (const QString &pane : panes().keys()) {
            // These two rows run for each pane. Down from the first row lands on row 1 and
            // Ctrl+End on the last row, whatever the length of the list, so they also hold for the
            // insurers, whose table does not start empty.
            QTest::newRow(qPrintable(pane + ": delete after Down")) << pane << "btn_delete" << 0 << "Down" << 1;
            QTest::newRow(qPrintable(pane + ": edit after Ctrl+End")) << pane << "btn_edit" << 0 << "Ctrl+End" << -1;
        }
        QTest::newRow("Institution: delete after Ctrl+Home") << "Institution"
                                                             << "btn_delete" << -1 << "Ctrl+Home" << 0;
        // Up from the last row reaches row 1 only if there are exactly three rows. That holds for
        // institutions, whose table starts empty, but not for insurances with its seeded rows.
        QTest::newRow("Institution: edit after Up") << "Institution"
                                                    << "btn_edit" << -1 << "Up" << 1;
        // The empty-area cases use tables that start empty, because the list must be short enough
        // to leave space below its last row.
        QTest::newRow("Institution: edit after a click on the empty area") << "Institution"
                                                                           << "btn_edit" << 0 << "empty" << -2;
        QTest::newRow("Doctor: delete after a click on the empty area") << "Doctor"
                                                                        << "btn_delete" << 0 << "empty" << -2;
    }

    void actionsTakeTheRowShownSelected()
    {
        // The clicked row and the selected row differ on purpose. After a click on row 0 and the
        // Down key, Delete has to remove the entry in row 1; a screen that only remembered the
        // click would remove row 0 instead.
        QFETCH(QString, pane);
        QFETCH(QString, button);
        QFETCH(int, clicked);
        QFETCH(QString, move);
        QFETCH(int, target);
        const Pane &p = panes()[pane];
        for (const QString name : {"Anna", "Bert", "Carl"})
            insertNamed(p, name);
        auto screen = open(pane);
        QTableView *table = tableOf(screen.get());
        // Three rows were added, but the table may hold more: the insurers start with 134, which
        // makes 137.
        const int rows = table->model()->rowCount();
        QVERIFY(rows >= 3);
        // The id is read from the list model, so the test need not know how the server sorted the
        // names. With three rows, target -1 becomes row 2. For target -2 the id is a mere
        // placeholder, and the checks for that case do not use it.
        const int targetId =
            target == -2 ? 0 : table->model()->index(target < 0 ? rows - 1 : target, 0).data(Qt::UserRole).toInt();
        // The first arg() fills %1 and %2 and leaves %3 for the number in the second one.
        const QString select = QString("SELECT %1 FROM %2 WHERE id = %3").arg(p.nameColumn, p.table).arg(targetId);
        const QString targetName = practiceValue(select).toString();
        // Counted before the click, because a table with seeded rows has no fixed total.
        const int before = practiceValue("SELECT COUNT(*) FROM " + p.table).toInt();

        QString shown;
        // The queue follows the expected course: without a row a single warning, for a delete the
        // question and then the result, for an edit the dialog and then the result.
        if (target == -2) {
            modals->press();
        } else if (button == "btn_delete") {
            modals->press(QMessageBox::Yes).press();
        } else {
            modals
                ->handleDialog([&](QWidget *dialog) {
                    // Read before the field is overwritten. Comparing it later with the name
                    // stored under the target id proves that the dialog opened the right record.
                    shown = textOf(dialog, p.nameField);
                    // The rows from insertNamed() lack these values, and the save would stop at
                    // the required-field message without them.
                    fillIn(dialog, p.otherRequired);
                    fillIn(dialog, {{p.nameField, "Neu"}});
                    clickButton(dialog, "btn_save");
                })
                .press();
        }
        // The move must follow the click: the click sets the starting row, and the move changes
        // the selection without another click on a cell.
        clickCell(screen.get(), clicked < 0 ? rows - 1 : clicked);
        moveInTable(table, move);
        clickButton(screen.get(), qPrintable(button));

        // Checked before the boxes are read by index, so that a missing box is reported here and
        // does not lead to an access past the end of the list.
        QCOMPARE(modals->pending(), 0);
        if (target == -2) {
            QCOMPARE(modals->boxes.size(), 1);
            QVERIFY2(sameBox(modals->boxes[0], QMessageBox::Warning, p.noRowTitle, p.noRowText),
                     qPrintable(describe(modals->boxes)));
            QCOMPARE(practiceValue("SELECT COUNT(*) FROM " + p.table).toInt(), before);
            QCOMPARE(countWhere(p.table, p.nameColumn + " = 'Neu'"), 0);
        } else if (button == "btn_delete") {
            QCOMPARE(practiceValue("SELECT COUNT(*) FROM " + p.table).toInt(), before - 1);
            // The query asks for the target id, so this shows that the intended row is gone, while
            // the count above shows that it was the only one.
            QVERIFY(practiceValue(select).isNull());
        } else {
            QCOMPARE(shown, targetName);
            QCOMPARE(practiceValue(select).toString(), QString("Neu"));
            // Exactly one "Neu" rules out an update that reached further rows or stored the change
            // as a new entry.
            QCOMPARE(countWhere(p.table, p.nameColumn + " = 'Neu'"), 1);
        }
    }

    // An entry another workstation removed while this list still shows it:
    // opening it, saving it from its dialog opened before, or deleting it
    // tells that it is gone, loads the list anew and stores nothing.
    void entryRemovedElsewhereIsToldAsGone_data()
    {
        QTest::addColumn<QString>("pane");
        QTest::addColumn<QString>("action");
        // Six panes with three actions each give 18 rows.
        for (const QString &pane : panes().keys()) {
            for (const QString action : {"edit", "save", "delete"})
                QTest::newRow(qPrintable(pane + ": " + action)) << pane << action;
        }
    }

    void entryRemovedElsewhereIsToldAsGone()
    {
        QFETCH(QString, pane);
        QFETCH(QString, action);
        const Pane &p = panes()[pane];
        // The entry as the box names it, and the title of a delete's boxes.
        static const QMap<QString, QPair<QString, QString>> gone{
            {"Institution", {"Die gewählte Institution", "Institution"}},
            {"Doctor", {"Der/Die gewählte Psychotherapeut/in", "Psychotherapeut/in"}},
            {"Assistance", {"Die gewählte Assistenz", "Assistenz"}},
            {"Employee", {"Der/Die gewählte Mitarbeiter/in", "Employee"}},
            {"Monitoring", {"Das gewählte Monitoring", "Monitoring"}},
            {"Insurance", {"Die gewählte Krankenkasse", "Insurance"}},
        };
        // One entry stays and one goes, so the test can tell a reloaded list from one that was
        // simply emptied.
        insertNamed(p, "Bleibt");
        insertNamed(p, "Weg");
        const int id = practiceValue(QString("SELECT id FROM %1 WHERE %2 = 'Weg'").arg(p.table, p.nameColumn)).toInt();
        // The count expected at the end, taken before the removal. For the insurers it is 134 + 2
        // - 1 = 135.
        const int left = practiceValue("SELECT COUNT(*) FROM " + p.table).toInt() - 1;
        auto screen = open(pane);
        clickCell(screen.get(), rowWithText(screen.get(), "Weg"));
        // As another workstation does, on a connection of its own.
        const auto removeElsewhere = [&] {
            practiceExec(QString("DELETE FROM %1 WHERE id = %2").arg(p.table).arg(id));
        };

        bool dialogClosed = false;
        if (action == "save") {
            // For "save" the removal has to wait until the dialog is open. The dialog has then
            // read the record, and the loss can only be noticed when it is saved.
            modals
                ->handleDialog([&](QWidget *dialog) {
                    removeElsewhere();
                    fillIn(dialog, p.otherRequired);
                    fillIn(dialog, {{p.nameField, "Neu"}});
                    clickButton(dialog, "btn_save");
                    // A dialog that wrongly stayed open is cancelled below, because the click that
                    // opened it would not return otherwise. The flag keeps the result for the
                    // check after the click.
                    dialogClosed = !dialog->isVisible();
                    if (!dialogClosed)
                        clickButton(dialog, "btn_cancel");
                })
                .press();
        } else {
            // For "edit" and "delete" the row vanishes after it was selected but before the button
            // is pressed, so the list still offers it.
            removeElsewhere();
            if (action == "delete")
                modals->press(QMessageBox::Yes);
            modals->press();
        }
        clickButton(screen.get(), action == "delete" ? "btn_delete" : "btn_edit");

        QCOMPARE(modals->pending(), 0);
        // The delete question counts as a box as well, which makes two. The dialog of the save
        // case is not among the boxes, so the other two actions have just the warning.
        QCOMPARE(modals->boxes.size(), action == "delete" ? 2 : 1);
        const QString text = gone[pane].first
                             + " ist nicht mehr vorhanden: Der Eintrag wurde inzwischen gelöscht, vermutlich an einem "
                               "anderen Arbeitsplatz. Es wurde nichts gespeichert. Die Liste wurde neu geladen.";
        QVERIFY2(sameBox(modals->boxes.last(), QMessageBox::Warning,
                         action == "delete" ? gone[pane].second : p.entityTitle, text),
                 qPrintable(describe(modals->boxes)));
        // Must be true for "save": the dialog closes, since there is no entry left to save to. The
        // other actions open no dialog, so the flag keeps its initial false.
        QCOMPARE(dialogClosed, action == "save");
        QCOMPARE(rowWithText(screen.get(), "Weg"), -1);
        QVERIFY(rowWithText(screen.get(), "Bleibt") >= 0);
        QCOMPARE(practiceValue("SELECT COUNT(*) FROM " + p.table).toInt(), left);
        // Saving an id that no longer exists must not create a new row under the changed name.
        QCOMPARE(countWhere(p.table, p.nameColumn + " = 'Neu'"), 0);
    }

    void requiredFieldKeepsDialogOpen_data() { addPaneRows(); }
    void requiredFieldKeepsDialogOpen()
    {
        QFETCH(QString, pane);
        const Pane &p = panes()[pane];
        auto screen = open(pane);
        const int before = practiceValue("SELECT COUNT(*) FROM " + p.table).toInt();
        bool stayedOpen = false;
        bool kept = false;
        // The dialog comes first in the queue and the boxes after it, although both boxes open
        // while the handler is still running: the first answers the refused save, the second the
        // successful one.
        modals
            ->handleDialog([&](QWidget *dialog) {
                QCOMPARE(dialog->windowTitle(), p.newTitle);
                // With the other fields filled in, the name is the only thing missing, so the
                // message must match requiredMessage and nothing more.
                fillIn(dialog, p.otherRequired);
                clickButton(dialog, "btn_save");
                stayedOpen = dialog->isVisible();
                // A refused save must not clear what was already typed. The staff panes have no
                // other required field, so there is nothing to compare and the flag becomes true.
                kept = p.otherRequired.isEmpty() || textOf(dialog, p.otherRequired.first().first) == p.otherRequired.first().second;
                fillIn(dialog, {{p.nameField, "Neu angelegt"}});
                clickButton(dialog, "btn_save");
            }).press().press();
        clickButton(screen.get(), "btn_neu");
        QVERIFY(stayedOpen);
        QVERIFY(kept);
        QVERIFY2(sameBox(modals->boxes.first(), QMessageBox::Critical, p.entityTitle, p.requiredMessage),
                 qPrintable(describe(modals->boxes)));
        // Two presses of Save, one new row: the refused attempt left nothing behind.
        QCOMPARE(practiceValue("SELECT COUNT(*) FROM " + p.table).toInt(), before + 1);
        QVERIFY(rowWithText(screen.get(), "Neu angelegt") >= 0);
    }

    void saveFailureKeepsDialogOpen_data() { addPaneRows(); }
    void saveFailureKeepsDialogOpen()
    {
        QFETCH(QString, pane);
        const Pane &p = panes()[pane];
        // The constraint makes the server refuse one particular name that the dialog itself has no
        // objection to. "Fehlerfrei" passes since the comparison is with the whole text.
        // PostgreSQL names the violated constraint in its error, and the check on the box text
        // looks for that name.
        practiceExec(QString("ALTER TABLE %1 ADD CONSTRAINT no_fehler CHECK (%2 <> 'Fehler')").arg(p.table, p.nameColumn));
        auto screen = open(pane);
        bool stayedOpen = false;
        modals
            ->handleDialog([&](QWidget *dialog) {
                fillIn(dialog, p.otherRequired);
                fillIn(dialog, {{p.nameField, "Fehler"}});
                clickButton(dialog, "btn_save");
                // Visible and unchanged: after a failed save the user can correct the entry and
                // press Save again, which the next two steps do.
                stayedOpen = dialog->isVisible() && textOf(dialog, p.nameField) == "Fehler";
                fillIn(dialog, {{p.nameField, "Fehlerfrei"}});
                clickButton(dialog, "btn_save");
            }).press().press();
        clickButton(screen.get(), "btn_neu");
        QVERIFY(stayedOpen);
        // The boxes appear in order, the failed save first and the success second.
        const ModalDriver::Box failure = modals->boxes.first();
        QCOMPARE(failure.icon, QMessageBox::Critical);
        QCOMPARE(failure.title, p.entityTitle);
        QVERIFY2(failure.text.startsWith(p.savePrefix) && failure.text.contains("no_fehler"), qPrintable(failure.text));
        QCOMPARE(modals->boxes.at(1).icon, QMessageBox::Information);
        QCOMPARE(countWhere(p.table, p.nameColumn + " = 'Fehlerfrei'"), 1);
        QVERIFY(rowWithText(screen.get(), "Fehlerfrei") >= 0);
    }

    void readFailuresReported_data() { addPaneRows(); }
    void readFailuresReported()
    {
        QFETCH(QString, pane);
        const Pane &p = panes()[pane];
        insertNamed(p, "Aaa erste Zeile");
        auto screen = open(pane);
        // Taken while the table can still be read, to show at the end that a failed reload does
        // not empty the list.
        const int rows = tableOf(screen.get())->model()->rowCount();
        clickCell(screen.get(), rowWithText(screen.get(), "Aaa erste Zeile"));
        // Renaming the table makes later reads fail on the server itself, while the open screen
        // keeps its list and its selection. Both places marked %1 are replaced by the same arg().
        practiceExec(QString("ALTER TABLE %1 RENAME TO %1_away").arg(p.table));
        modals->press().press();
        clickButton(screen.get(), "btn_edit");
        // The record cannot be read: no dialog; the reload that follows fails too.
        QCOMPARE(modals->boxes.size(), 2);
        // The two boxes have different titles: the first belongs to opening the record, the second
        // to loading the list.
        QCOMPARE(modals->boxes.at(0).title, p.editTitle);
        QVERIFY2(modals->boxes.at(0).text.startsWith(p.getPrefix), qPrintable(modals->boxes.at(0).text));
        QCOMPARE(modals->boxes.at(1).title, p.listErrorTitle);
        QVERIFY2(modals->boxes.at(1).text.startsWith(p.listPrefix), qPrintable(modals->boxes.at(1).text));
        for (const ModalDriver::Box &box : modals->boxes)
            QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(tableOf(screen.get())->model()->rowCount(), rows); // the previous list stays
    }

    void cancelStoresNothingAndForgetsRow_data() { addPaneRows(); }
    void cancelStoresNothingAndForgetsRow()
    {
        QFETCH(QString, pane);
        const Pane &p = panes()[pane];
        insertNamed(p, "Bleibt");
        auto screen = open(pane);
        const int before = practiceValue("SELECT COUNT(*) FROM " + p.table).toInt();

        // No answer follows the dialog in the queue, so a box after Cancel would be reported as
        // unexpected in cleanup().
        modals->handleDialog([&](QWidget *dialog) {
            fillIn(dialog, p.otherRequired);
            fillIn(dialog, {{p.nameField, "Verworfen"}});
            clickButton(dialog, "btn_cancel");
        });
        clickButton(screen.get(), "btn_neu");

        clickCell(screen.get(), rowWithText(screen.get(), "Bleibt"));
        // Here it is the question before the delete that is cancelled. The single count below
        // covers both: the discarded new entry and the entry that was not deleted.
        modals->press(QMessageBox::Cancel);
        clickButton(screen.get(), "btn_delete");
        QCOMPARE(modals->boxes.last().icon, QMessageBox::Question);
        QCOMPARE(practiceValue("SELECT COUNT(*) FROM " + p.table).toInt(), before);

        // The list was loaded again, so no row is remembered any more.
        modals->press();
        // "Bleibt" was clicked above and still exists, yet Edit must ask for a row, because a
        // cancelled delete clears the choice.
        clickButton(screen.get(), "btn_edit");
        QVERIFY(sameBox(modals->boxes.last(), QMessageBox::Warning, p.noRowTitle, p.noRowText));
    }

    // --- text inputs of the six dialogs ------------------------------------

    void controlCharactersNeverStored_data() { addPaneRows(); }
    void controlCharactersNeverStored()
    {
        QFETCH(QString, pane);
        const Pane &p = panes()[pane];
        auto screen = open(pane);
        modals
            ->handleDialog([&](QWidget *dialog) {
                fillIn(dialog, p.otherRequired);
                auto *name = dialog->findChild<QLineEdit *>(p.nameField);
                // Two ways into the field are tested, pasting and insert(). The vertical tab
                // becomes a blank and the \x01 disappears, which gives "Praxis Nord-West". The hex
                // escape ends at the hyphen; a following hex digit such as A would be read as part
                // of it.
                pasteInto(name, "Praxis\vNord");
                name->insert("\x01-West");
                clickButton(dialog, "btn_save");
            })
            .press();
        clickButton(screen.get(), "btn_neu");
        QCOMPARE(modals->boxes.last().icon, QMessageBox::Information);
        QCOMPARE(lastStored(p.table, p.nameColumn), QString("Praxis Nord-West"));
    }

    void outerBlanksNeverStored_data() { addPaneRows(); }
    void outerBlanksNeverStored()
    {
        QFETCH(QString, pane);
        const Pane &p = panes()[pane];
        auto screen = open(pane);
        // The other required values get blanks on both sides, for example "  123456789 ". They
        // have to be trimmed before they are checked, or a nine-digit number would be refused.
        QList<QPair<const char *, QString>> padded;
        for (const auto &[field, value] : p.otherRequired)
            padded.append({field, "  " + value + " "});
        modals
            ->handleDialog([&](QWidget *dialog) {
                // Blanks alone are no name.
                fillIn(dialog, padded);
                // The first save must end in the required-field box, as if the name were empty.
                // The padded values stay in the dialog for the second save.
                fillIn(dialog, {{p.nameField, "   "}});
                clickButton(dialog, "btn_save");
                // Only the outer blanks go: " Praxis  Nord  " is stored as "Praxis  Nord", with
                // both blanks in the middle.
                fillIn(dialog, {{p.nameField, " Praxis  Nord  "}});
                clickButton(dialog, "btn_save");
            })
            .press()
            .press();
        clickButton(screen.get(), "btn_neu");
        QVERIFY2(sameBox(modals->boxes.first(), QMessageBox::Critical, p.entityTitle, p.requiredMessage),
                 qPrintable(describe(modals->boxes)));
        QCOMPARE(modals->boxes.last().icon, QMessageBox::Information);
        QCOMPARE(lastStored(p.table, p.nameColumn), QString("Praxis  Nord"));
        for (const auto &[field, value] : p.otherRequired) {
            // Cutting the ending turns kassen_nr_field into the column kassen_nr.
            const QString column = QString(field).remove("_field");
            QCOMPARE(lastStored(p.table, column), value);
        }
        QVERIFY(rowWithText(screen.get(), "Praxis  Nord") >= 0);
    }

    void longNameCutToItsColumn_data() { addPaneRows(); }
    void longNameCutToItsColumn()
    {
        QFETCH(QString, pane);
        const Pane &p = panes()[pane];
        const QString longName = QString("Müller").repeated(56); // 336 characters
        auto screen = open(pane);
        modals
            ->handleDialog([&](QWidget *dialog) {
                fillIn(dialog, p.otherRequired);
                // The name is pasted in one piece, so the limit has to apply to the paste as a
                // whole and not just to single keys.
                pasteInto(dialog->findChild<QLineEdit *>(p.nameField), longName);
                clickButton(dialog, "btn_save");
                // If the save was refused, the dialog is cancelled so that the test goes on and
                // fails at the icon check with the texts of the boxes.
                if (dialog->isVisible())
                    clickButton(dialog, "btn_cancel");
            })
            .press();
        clickButton(screen.get(), "btn_neu");
        QVERIFY2(modals->boxes.last().icon == QMessageBox::Information, qPrintable(describe(modals->boxes)));
        // The limit counts characters, not bytes, although "ü" takes two bytes in UTF-8. 255
        // characters are 42 whole "Müller" (252) and "Mül".
        QCOMPARE(lastStored(p.table, p.nameColumn), longName.left(255));
    }

    void inputLimitsFollowTheSchema_data() { addFormRows(); }
    void inputLimitsFollowTheSchema()
    {
        QFETCH(QString, table);
        auto form = makeForm(QTest::currentDataTag());
        // The dialog itself names its inputs and their columns through columnInputs(), and the
        // data row adds the table they are held against.
        checkColumnLimits(form.get(), form->columnInputs(), table);
    }

    void everyInputDropsControlCharacters_data() { addFormRows(); }
    void everyInputDropsControlCharacters()
    {
        auto form = makeForm(QTest::currentDataTag());
        // An empty list is the expected result: no input of the dialog accepted a control
        // character.
        QCOMPARE(testenv::inputsTakingControlCharacters(form.get()), QStringList());
    }

    // --- staff ------------------------------------------------------------

    void staffCreateEditDelete_data()
    {
        QTest::addColumn<QString>("pane");
        // The order matters, since the test reads the texts by index from 0 to 3. They are
        // compared in full, so wording such as "Die neue Employee" is part of what the screen must
        // show.
        QTest::addColumn<QStringList>("texts"); // created, edited, question, deleted
        QTest::newRow("Doctor") << "Doctor"
                                << QStringList{"Der/Die neue Psychotherapeut/in wurde erfolgreich erstellt!",
                                               "Der/Die Psychotherapeut/in wurde erfolgreich bearbeitet!",
                                               "Wollen Sie wirklich der/die gewählte Psychotherapeut/in löschen?",
                                               "Der/Die neue Psychotherapeut/in wurde erfolgreich gelöscht"};
        QTest::newRow("Assistance") << "Assistance"
                                    << QStringList{"Die neue Assistenz wurde erfolgreich erstellt!",
                                                   "Die Assistenz wurde erfolgreich umbenannt!",
                                                   "Wollen Sie wirklich die gewählte Assistenz abmelden?",
                                                   "Die Assistenz wurde erfolgreich gelöscht"};
        QTest::newRow("Employee") << "Employee"
                                  << QStringList{"Die neue Employee wurde erfolgreich erstellt!",
                                                 "Die Employee wurde erfolgreich umbenannt!",
                                                 "Wollen Sie wirklich die gewählte Employee abmelden?",
                                                 "Die Employee wurde erfolgreich gelöscht"};
        QTest::newRow("Monitoring") << "Monitoring"
                                    << QStringList{"Die neue Monitoring wurde erfolgreich erstellt!",
                                                   "Das Monitoring wurde erfolgreich umbenannt!",
                                                   "Wollen Sie wirklich das gewählte Monitoring löschen?",
                                                   "Das Monitoring wurde erfolgreich gelöscht"};
    }

    void staffCreateEditDelete()
    {
        QFETCH(QString, pane);
        QFETCH(QStringList, texts);
        const Pane &p = panes()[pane];
        // Exactly one institution exists, so the dialog's combo box must offer one item, and its
        // id can be read without a condition.
        practiceExec("INSERT INTO institutions (institution_name, sys_created) VALUES ('Praxis Mitte', NOW())");
        const int institutionId = practiceValue("SELECT id FROM institutions").toInt();
        auto screen = open(pane);

        // A new entry opens empty: no gender, no institution chosen.
        QString openedEmpty;
        modals
            ->handleDialog([&](QWidget *dialog) {
                auto *institut = dialog->findChild<QComboBox *>("institut_field");
                // One item is on offer but the index is -1: the institution can be chosen yet is
                // not preselected.
                if (textOf(dialog, "familienname_field").isEmpty() && checkedGender(dialog).isEmpty()
                    && institut->currentIndex() == -1 && institut->count() == 1)
                    openedEmpty = "yes";
                // The gender fields are buttons, so their text is left empty and being named is
                // enough to choose them. The checks show how the choice is stored: weiblich_field
                // as 2, divers_field as 3 and no choice as 0.
                fillIn(dialog, {{"familienname_field", "Meier"},
                                {"vorname_field", "Eva"},
                                {"title_field", "Dr."},
                                {"institut_field", "Praxis Mitte"},
                                {"weiblich_field", ""}});
                clickButton(dialog, "btn_save");
            }).press();
        clickButton(screen.get(), "btn_neu");
        QCOMPARE(openedEmpty, QString("yes"));
        QVERIFY2(sameBox(modals->boxes.last(), QMessageBox::Information, p.entityTitle, texts.at(0)),
                 qPrintable(describe(modals->boxes)));
        // The institution is stored by its id, although the dialog showed and took its name.
        QCOMPARE(practiceRows(QString("SELECT vorname, titel, geschlecht, institution_id, sys_created IS NOT NULL FROM %1")
                                  .arg(p.table)),
                 (QList<QVariantList>{{"Eva", "Dr.", 2, institutionId, true}}));

        // Saved without a gender: stored as 0 and without an institution.
        modals->handleDialog([](QWidget *dialog) {
                  fillIn(dialog, {{"familienname_field", "Bauer"}});
                  clickButton(dialog, "btn_save");
              }).press();
        clickButton(screen.get(), "btn_neu");
        QCOMPARE(practiceRows(QString("SELECT geschlecht, institution_id IS NULL FROM %1 WHERE familienname = 'Bauer'")
                                  .arg(p.table)),
                 (QList<QVariantList>{{0, true}}));
        // The list is sorted by name: Bauer was created second but stands in row 0, so Meier is in
        // row 1 from here on.
        QCOMPARE(columnTexts(screen.get(), 0), (QStringList{"Bauer", "Meier"}));
        QCOMPARE(tableRow(screen.get(), 1), (QStringList{"Meier", "Eva", "Dr."}));

        // Editing shows what was stored and writes the change.
        QStringList shown;
        // The click lands in the third column, to show that any cell of a row selects the whole
        // entry.
        clickCell(screen.get(), 1, 2);
        modals
            ->handleDialog([&](QWidget *dialog) {
                shown = {dialog->windowTitle(), textOf(dialog, "familienname_field"), textOf(dialog, "vorname_field"),
                         textOf(dialog, "title_field"), textOf(dialog, "institut_field"), checkedGender(dialog)};
                // Just the first name and the gender change; the other values have to come through
                // from what the dialog loaded.
                fillIn(dialog, {{"vorname_field", "Anna"}, {"divers_field", ""}});
                clickButton(dialog, "btn_save");
            }).press();
        clickButton(screen.get(), "btn_edit");
        QCOMPARE(shown, (QStringList{p.editTitle, "Meier", "Eva", "Dr.", "Praxis Mitte", "weiblich_field"}));
        QVERIFY(sameBox(modals->boxes.last(), QMessageBox::Information, p.entityTitle, texts.at(1)));
        QCOMPARE(practiceRows(QString("SELECT vorname, geschlecht, sys_updated IS NOT NULL FROM %1 WHERE familienname = "
                                      "'Meier'")
                                  .arg(p.table)),
                 (QList<QVariantList>{{"Anna", 3, true}}));

        // The entry without gender stays without one when saved unchanged.
        clickCell(screen.get(), 0);
        modals->handleDialog([&](QWidget *dialog) {
                  shown = {checkedGender(dialog), QString::number(
                                                      dialog->findChild<QComboBox *>("institut_field")->currentIndex())};
                  // Saved without touching anything. The missing gender and institution must not
                  // turn into the first choice on the way through the dialog.
                  clickButton(dialog, "btn_save");
              }).press();
        clickButton(screen.get(), "btn_edit");
        QCOMPARE(shown, (QStringList{"", "-1"}));
        QCOMPARE(countWhere(p.table, "familienname = 'Bauer' AND geschlecht = 0 AND institution_id IS NULL"), 1);

        // Delete after the question.
        clickCell(screen.get(), rowWithText(screen.get(), "Bauer"));
        modals->press(QMessageBox::Yes).press();
        clickButton(screen.get(), "btn_delete");
        // The driver keeps the boxes of the whole test, so the question and the result of the
        // delete are counted from the end.
        const int n = int(modals->boxes.size());
        QVERIFY(sameBox(modals->boxes.at(n - 2), QMessageBox::Question, p.entityTitle, texts.at(2)));
        QVERIFY(sameBox(modals->boxes.at(n - 1), QMessageBox::Information, p.entityTitle, texts.at(3)));
        QCOMPARE(columnTexts(screen.get(), 0), QStringList{"Meier"});
        QCOMPARE(practiceValue("SELECT COUNT(*) FROM " + p.table).toInt(), 1);
    }

    void doctorProfileAndNumber()
    {
        auto screen = open("Doctor");
        QStringList items;
        // Starts at 0 so that the expected -1 can only come from the dialog.
        int openedIndex = 0;
        modals
            ->handleDialog([&](QWidget *dialog) {
                auto *profile = dialog->findChild<QComboBox *>("profile_field");
                openedIndex = profile->currentIndex();
                for (int i = 0; i < profile->count(); ++i)
                    items.append(profile->itemText(i) + "=" + profile->itemData(i).toString());
                fillIn(dialog, {{"familienname_field", "Krause"},
                                {"arztnr_field", "123456701"},
                                {"profile_field", "Psychologische/psychologischer Psychotheurapeut/in"}});
                clickButton(dialog, "btn_save");
            }).press();
        clickButton(screen.get(), "btn_neu");
        QCOMPARE(openedIndex, -1);
        QCOMPARE(items, (QStringList{"Ärztlicher/ärztliche Psychotheurapeut/in=1",
                                     "Psychologische/psychologischer Psychotheurapeut/in=2"}));
        // The second profile is stored as its code 2, while the doctor's number comes back as
        // text.
        QCOMPARE(practiceRows("SELECT arztnr, profile FROM doctors"), (QList<QVariantList>{{"123456701", 2}}));

        clickCell(screen.get(), 0);
        QStringList shown;
        modals
            ->handleDialog([&](QWidget *dialog) {
                shown = {textOf(dialog, "arztnr_field"), textOf(dialog, "profile_field")};
                fillIn(dialog, {{"profile_field", "Ärztlicher/ärztliche Psychotheurapeut/in"}});
                clickButton(dialog, "btn_save");
            }).press();
        clickButton(screen.get(), "btn_edit");
        QCOMPARE(shown, (QStringList{"123456701", "Psychologische/psychologischer Psychotheurapeut/in"}));
        QCOMPARE(practiceValue("SELECT profile FROM doctors").toInt(), 1);
    }

    void doubleClickOpensEdit()
    {
        practiceExec("INSERT INTO doctors (familienname, vorname, sys_created) VALUES ('Adler', 'Tim', NOW()), "
                     "('Krause', 'Eva', NOW())");
        auto screen = open("Doctor");
        QStringList shown;
        // The handler is queued before the mouse events, because the double click opens the
        // dialog. It ends with Cancel, so no result box is expected.
        modals->handleDialog([&](QWidget *dialog) {
            shown = {dialog->windowTitle(), textOf(dialog, "familienname_field"), textOf(dialog, "vorname_field")};
            clickButton(dialog, "btn_cancel");
        });
        QTableView *table = tableOf(screen.get());
        // visualRect() gives viewport coordinates, so the events go to the viewport and not to the
        // table itself. Row 1 is Krause, since the list is sorted by name.
        const QPoint cell = table->visualRect(table->model()->index(1, 2)).center();
        // A single click comes before the double click, as it does with a real mouse.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell);
        QCOMPARE(shown, (QStringList{"Psychotherapeut/in bearbeiten", "Krause", "Eva"}));
    }

    void psychotherapistDeleteHook()
    {
        practiceExec("INSERT INTO doctors (familienname, sys_created) VALUES ('Adler', NOW()), ('Krause', NOW())");
        int calls = 0;
        int doctorsWhenCalled = -1;
        // Counting inside the hook shows the order of events: one of the two doctors is left, so
        // the delete has already taken place when the hook runs.
        hooks().afterPsychotherapistDeleted = [&] {
            ++calls;
            doctorsWhenCalled = practiceValue("SELECT COUNT(*) FROM doctors").toInt();
        };
        practiceExec("CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'gesperrt'; END $$ "
                     "LANGUAGE plpgsql");
        // The trigger raises an exception before each delete, which gives a refusal by the server
        // while the table can still be read.
        practiceExec("CREATE TRIGGER refuse_delete BEFORE DELETE ON doctors FOR EACH ROW EXECUTE FUNCTION refuse()");
        auto screen = open("Doctor");

        // Refused by the server: reported, nothing run afterwards, list kept.
        clickCell(screen.get(), 0);
        modals->press(QMessageBox::Yes).press();
        clickButton(screen.get(), "btn_delete");
        QCOMPARE(modals->boxes.last().icon, QMessageBox::Critical);
        QCOMPARE(modals->boxes.last().title, QString("Psychotherapeut/in"));
        QVERIFY(modals->boxes.last().text.startsWith("Error when deleting doctor: "));
        QCOMPARE(calls, 0);

        // The row is still remembered: the question comes again.
        practiceExec("DROP TRIGGER refuse_delete ON doctors");
        // No row is clicked again here. The failed delete did not reload the list, so the earlier
        // selection still counts.
        modals->press(QMessageBox::Yes).press();
        clickButton(screen.get(), "btn_delete");
        QCOMPARE(modals->boxes.last().text, QString("Der/Die neue Psychotherapeut/in wurde erfolgreich gelöscht"));
        QCOMPARE(calls, 1);
        QCOMPARE(doctorsWhenCalled, 1);
        QCOMPARE(columnTexts(screen.get(), 0), QStringList{"Krause"});

        // A failing follow-up step is reported like a failed delete.
        hooks().afterPsychotherapistDeleted = [] {
            throw std::runtime_error("Error when set completed documentation: kaputt");
        };
        clickCell(screen.get(), 0);
        modals->press(QMessageBox::Yes).press();
        clickButton(screen.get(), "btn_delete");
        QVERIFY(sameBox(modals->boxes.last(), QMessageBox::Critical, "Psychotherapeut/in",
                        "Error when set completed documentation: kaputt"));
        // The follow-up step failed, but the doctor is gone all the same: the delete is not undone
        // when the hook throws.
        QCOMPARE(practiceValue("SELECT COUNT(*) FROM doctors").toInt(), 0);
    }

    // --- institution ------------------------------------------------------

    void institutionCreateEditDelete()
    {
        auto screen = open("Institution");
        QCOMPARE(tableOf(screen.get())->model()->rowCount(), 0);
        QCOMPARE(tableOf(screen.get())->model()->headerData(0, Qt::Horizontal).toString(), QString("Institut"));
        QCOMPARE(tableOf(screen.get())->model()->headerData(1, Qt::Horizontal).toString(), QString("Adresse"));

        QStringList typeItems;
        modals
            ->handleDialog([&](QWidget *dialog) {
                auto *types = dialog->findChild<QComboBox *>("abbreviation_field");
                for (int i = 0; i < types->count(); ++i)
                    typeItems.append(types->itemText(i));
                // The current index is added to the list as text, so the expected list ends in
                // "0": a new institution starts on the empty entry.
                typeItems.append(QString::number(types->currentIndex()));
                fillIn(dialog, {{"institution_name_field", "Praxis Süd"},
                                {"telephon_field", "030 1"},
                                {"fax_field", "030 2"},
                                {"email_field", "info@praxis.de"},
                                {"strasse_field", "Hauptstr. 1"},
                                {"zipcode_field", "10115"},
                                {"city_field", "Berlin"},
                                {"land_field", "DE"},
                                {"registration_nr_field", "R-1"},
                                {"bsnr_field", "123456789"},
                                {"nbsnr_field", "987654321"},
                                {"contact_person_field", "Frau Meier"},
                                {"abbreviation_field", "MVZ"}});
                clickButton(dialog, "btn_save");
            }).press();
        clickButton(screen.get(), "btn_neu");
        QCOMPARE(typeItems, (QStringList{"", "Praxis BSNR für einzelne Psychotherapeutin/einzelnen Psychotherapeuten",
                                         "Praxis BSNR für mehrere Psychotherapeutinnen/Psychotherapeuten", "MVZ",
                                         "anderer Ort", "0"}));
        QVERIFY(sameBox(modals->boxes.last(), QMessageBox::Information, "Alert",
                        "Die neue Institution wurde erfolgreich erstellt!"));
        // The columns stand in the order of the expected row. Some names differ from their fields,
        // such as telefon for telephon_field and strasse_nr for strasse_field, and "MVZ" is stored
        // as 3.
        QCOMPARE(practiceRows("SELECT institution_name, telefon, fax, email, strasse_nr, zipcode, city, land, "
                              "registration_nr, bsnr, nbsnr, contact_person, abbreviation, sys_created IS NOT NULL "
                              "FROM institutions"),
                 (QList<QVariantList>{{"Praxis Süd", "030 1", "030 2", "info@praxis.de", "Hauptstr. 1", "10115",
                                       "Berlin", "DE", "R-1", "123456789", "987654321", "Frau Meier", 3, true}}));
        QCOMPARE(tableRow(screen.get(), 0), (QStringList{"Praxis Süd", "Hauptstr. 1, 10115 Berlin - DE"}));

        clickCell(screen.get(), 0, 1);
        QStringList shown;
        modals
            ->handleDialog([&](QWidget *dialog) {
                shown = {dialog->windowTitle(), textOf(dialog, "institution_name_field"), textOf(dialog, "telephon_field"),
                         textOf(dialog, "email_field"), textOf(dialog, "nbsnr_field"),
                         textOf(dialog, "abbreviation_field")};
                // Choosing the empty type turns the stored 3 back into 0, and the phone number,
                // left alone in the dialog, must stay as it was.
                fillIn(dialog, {{"institution_name_field", "Praxis Nord"}, {"abbreviation_field", ""}});
                clickButton(dialog, "btn_save");
            }).press();
        clickButton(screen.get(), "btn_edit");
        QCOMPARE(shown, (QStringList{"Institution bearbeiten", "Praxis Süd", "030 1", "info@praxis.de", "987654321", "MVZ"}));
        QVERIFY(sameBox(modals->boxes.last(), QMessageBox::Information, "Alert",
                        "Die Institution wurde erfolgreich bearbeitet!"));
        QCOMPARE(practiceRows("SELECT institution_name, abbreviation, telefon, sys_updated IS NOT NULL FROM institutions"),
                 (QList<QVariantList>{{"Praxis Nord", 0, "030 1", true}}));

        // Deleting an institution leaves its staff without one.
        practiceExec("INSERT INTO doctors (familienname, institution_id, sys_created) SELECT 'Krause', id, NOW() FROM "
                     "institutions");
        // The selection has to be made anew, because the list was loaded again after the edit.
        clickCell(screen.get(), 0);
        modals->press(QMessageBox::Yes).press();
        clickButton(screen.get(), "btn_delete");
        const int n = int(modals->boxes.size());
        QVERIFY(sameBox(modals->boxes.at(n - 2), QMessageBox::Question, "Alert",
                        "Wollen Sie wirklich die gewählte Institution abmelden?"));
        QVERIFY(sameBox(modals->boxes.at(n - 1), QMessageBox::Information, "Alert",
                        "Die Institution wurde erfolgreich gelöscht"));
        QCOMPARE(tableOf(screen.get())->model()->rowCount(), 0);
        // The doctor row survives and loses only its reference to the institution.
        QCOMPARE(practiceValue("SELECT institution_id IS NULL FROM doctors").toBool(), true);
    }

    void institutionTypes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("code");
        QTest::newRow("one") << "Praxis BSNR für einzelne Psychotherapeutin/einzelnen Psychotherapeuten" << 1;
        QTest::newRow("several") << "Praxis BSNR für mehrere Psychotherapeutinnen/Psychotherapeuten" << 2;
        QTest::newRow("MVZ") << "MVZ" << 3;
        // The stored code is not the position in the list: "anderer Ort" is the fifth entry, at
        // index 4, but is stored as 8.
        QTest::newRow("other place") << "anderer Ort" << 8;
        QTest::newRow("none") << "" << 0;
    }

    void institutionTypes()
    {
        QFETCH(QString, text);
        QFETCH(int, code);
        auto screen = open("Institution");
        modals
            ->handleDialog([&](QWidget *dialog) {
                // A bsnr of "1" is enough, so this field is only required to have a value and not
                // to have a certain length.
                fillIn(dialog, {{"institution_name_field", "Praxis"}, {"bsnr_field", "1"}, {"abbreviation_field", text}});
                clickButton(dialog, "btn_save");
            }).press();
        clickButton(screen.get(), "btn_neu");
        QCOMPARE(practiceValue("SELECT abbreviation FROM institutions").toInt(), code);

        QString shown;
        clickCell(screen.get(), 0);
        // Opening the entry again tests the way back from code to text; Cancel leaves the row as
        // it is.
        modals->handleDialog([&](QWidget *dialog) {
            shown = textOf(dialog, "abbreviation_field");
            clickButton(dialog, "btn_cancel");
        });
        clickButton(screen.get(), "btn_edit");
        QCOMPARE(shown, text);
    }

    void institutionUnknownTypeSavedAsNone()
    {
        // 5 is not among the codes of institutionTypes_data(), so no entry of the combo box stands
        // for it.
        practiceExec("INSERT INTO institutions (institution_name, bsnr, abbreviation, sys_created) VALUES ('Praxis', "
                     "'1', 5, NOW())");
        auto screen = open("Institution");
        clickCell(screen.get(), 0);
        // Starts at -1 so that the expected 0, the empty entry, must come from the dialog.
        int index = -1;
        modals
            ->handleDialog([&](QWidget *dialog) {
                index = dialog->findChild<QComboBox *>("abbreviation_field")->currentIndex();
                clickButton(dialog, "btn_save");
            }).press();
        clickButton(screen.get(), "btn_edit");
        QCOMPARE(index, 0);
        // Saving without a change replaces the unknown 5 with 0, since the dialog stores the type
        // it shows.
        QCOMPARE(practiceValue("SELECT abbreviation FROM institutions").toInt(), 0);
    }

    void institutionBothRequired()
    {
        auto screen = open("Institution");
        modals
            ->handleDialog([](QWidget *dialog) {
                // Both messages come in a single box, the name first, so one queued answer is
                // enough. Cancel is then needed to close the dialog, which stays open after the
                // refusal.
                clickButton(dialog, "btn_save");
                clickButton(dialog, "btn_cancel");
            }).press();
        clickButton(screen.get(), "btn_neu");
        QVERIFY(sameBox(modals->boxes.first(), QMessageBox::Critical, "Institution",
                        "Sie müssen noch das Institut eingeben\nSie müssen noch das betriebsstatten nummer eingeben\n"));
        QCOMPARE(practiceValue("SELECT COUNT(*) FROM institutions").toInt(), 0);
    }

    void institutionAddressColumn_data()
    {
        QTest::addColumn<QStringList>("parts"); // street, zipcode, city, land
        QTest::addColumn<QString>("expected");
        // Each part brings its own separator and is left out together with it when empty: ", "
        // before the zipcode, " " before the city and " - " before the land.
        QTest::newRow("all") << QStringList{"Weg 1", "12345", "Ulm", "DE"} << "Weg 1, 12345 Ulm - DE";
        QTest::newRow("no zipcode") << QStringList{"Weg 1", "", "Ulm", "DE"} << "Weg 1 Ulm - DE";
        QTest::newRow("no city") << QStringList{"Weg 1", "12345", "", "DE"} << "Weg 1, 12345 - DE";
        QTest::newRow("no land") << QStringList{"Weg 1", "12345", "Ulm", ""} << "Weg 1, 12345 Ulm";
        // The separator does not depend on what comes before it, so a city alone keeps its leading
        // blank.
        QTest::newRow("only city") << QStringList{"", "", "Ulm", ""} << " Ulm";
        QTest::newRow("nothing") << QStringList{"", "", "", ""} << "";
    }

    void institutionAddressColumn()
    {
        QFETCH(QStringList, parts);
        QFETCH(QString, expected);
        // Missing parts are stored as empty strings here and not as NULL.
        practiceExec(QString("INSERT INTO institutions (institution_name, strasse_nr, zipcode, city, land, sys_created) "
                             "VALUES ('Praxis', '%1', '%2', '%3', '%4', NOW())")
                         .arg(parts.at(0), parts.at(1), parts.at(2), parts.at(3)));
        auto screen = open("Institution");
        QCOMPARE(tableRow(screen.get(), 0).at(1), expected);
    }

    // --- health insurers --------------------------------------------------

    void insurersListedInOrder()
    {
        auto screen = open("Insurance");
        QAbstractItemModel *model = tableOf(screen.get())->model();
        // The number of insurers a new practice database is seeded with.
        // insurerDeleteFailureTitle() uses the same number, so both change with the seed.
        QCOMPARE(model->rowCount(), 134);
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QString("Krankenkasse"));
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QString("Kassennummer"));
        QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QString("System"));

        // By name as the server sorts, each seed row marked as a system row.
        QStringList expected;
        // The server sorts the expected rows as well, so the comparison does not depend on how its
        // collation treats umlauts, blanks or underscores.
        for (const QVariantList &row : practiceRows("SELECT krankenkasse, kassen_nr FROM insurances ORDER BY krankenkasse"))
            expected.append(row.at(0).toString() + "|" + row.at(1).toString() + "|x");
        QStringList shown;
        for (int row = 0; row < model->rowCount(); ++row)
            shown.append(tableRow(screen.get(), row).join("|"));
        QCOMPARE(shown, expected);
        for (const char *seed : {"AOK Baden-Württemberg|108018007|x", "AOK Rheinland-Pfalz/Saarland|107310373|x",
                                    "AOK Rheinland-Pfalz/Saarland|109319309|x", "BKK_DürkoppAdler|103724249|x",
                                    "BKK Voralb HELLER*LEUZE*TRAUB|108031424|x", "Viactiv Krankenkasse|104526376|x"})
            QVERIFY2(shown.contains(seed), qPrintable(seed));
        // The id travels with the row under Qt::UserRole; the actions need it to find the record
        // behind a displayed line.
        QCOMPARE(model->index(0, 0).data(Qt::UserRole).toInt(),
                 practiceValue("SELECT id FROM insurances ORDER BY krankenkasse LIMIT 1").toInt());
    }

    void insurerIkCheck_data()
    {
        QTest::addColumn<QString>("ik");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("nine digits") << "123456789" << true;
        QTest::newRow("eight digits") << "12345678" << false;
        QTest::newRow("ten digits") << "1234567890" << false;
        QTest::newRow("a letter") << "12345678a" << false;
        // Nine digits with a blank between them: blanks at the ends are trimmed, but one in the
        // middle makes the number invalid.
        QTest::newRow("a blank") << "1234 56789" << false;
        QTest::newRow("empty") << "" << false;
        // Nine Arabic-Indic digits. Unicode counts them as digits, so a check by character class
        // would let them pass, while only 0 to 9 are wanted.
        QTest::newRow("other digits") << QString::fromUtf8("١٢٣٤٥٦٧٨٩") << false;
    }

    void insurerIkCheck()
    {
        QFETCH(QString, ik);
        QFETCH(bool, accepted);
        auto screen = open("Insurance");
        bool keptInput = false;
        modals->handleDialog([&](QWidget *dialog) {
            fillIn(dialog, {{"kassen_nr_field", ik}, {"krankenkasse_field", "Test BKK"}});
            clickButton(dialog, "btn_save");
            // The field must still hold exactly what was typed. For "1234567890" this means that
            // the input takes all ten digits and leaves the refusal to the check on saving,
            // instead of quietly cutting the number to nine.
            keptInput = dialog->isVisible() && textOf(dialog, "kassen_nr_field") == ik;
            if (keptInput)
                clickButton(dialog, "btn_cancel");
        }).press();
        clickButton(screen.get(), "btn_neu");
        if (accepted) {
            QVERIFY(!keptInput);
            QVERIFY(sameBox(modals->boxes.last(), QMessageBox::Information, "Krankenkasse",
                            "Die neue Krankenkasse wurde erfolgreich erstellt!"));
        } else {
            QVERIFY(keptInput);
            QVERIFY(sameBox(modals->boxes.last(), QMessageBox::Critical, "Krankenkasse",
                            "Die IK-Nummer ist eine neunstellige Zahl"));
        }
        // The table is asked as well, so a refused number cannot have been stored behind the error
        // box.
        QCOMPARE(countWhere("insurances", "krankenkasse = 'Test BKK'"), accepted ? 1 : 0);
    }

    void insurerCreateEditDelete()
    {
        auto screen = open("Insurance");

        // Name is checked before the IK.
        modals
            ->handleDialog([](QWidget *dialog) {
                // The first save has both fields empty, and the box must name only the missing
                // name and say nothing about the number.
                clickButton(dialog, "btn_save");
                fillIn(dialog, {{"kassen_nr_field", "109999991"}, {"krankenkasse_field", "Aaa Kasse"}});
                clickButton(dialog, "btn_save");
            }).press().press();
        clickButton(screen.get(), "btn_neu");
        QVERIFY(sameBox(modals->boxes.first(), QMessageBox::Critical, "Krankenkasse",
                        "Sie müssen noch den Namen der Krankenkasse eingeben\n"));
        // The third column is empty for an entry made by the user; seeded rows show an "x" there.
        QCOMPARE(tableRow(screen.get(), rowWithText(screen.get(), "Aaa Kasse")),
                 (QStringList{"Aaa Kasse", "109999991", ""}));
        QCOMPARE(practiceValue("SELECT system IS NULL FROM insurances WHERE krankenkasse = 'Aaa Kasse'").toBool(), true);

        // A seed row can be edited and stays a system row; a missing name is
        // reported under another title here.
        clickCell(screen.get(), rowWithText(screen.get(), "AOK Bayern"));
        QStringList shown;
        modals
            ->handleDialog([&](QWidget *dialog) {
                shown = {dialog->windowTitle(), textOf(dialog, "kassen_nr_field"), textOf(dialog, "krankenkasse_field")};
                fillIn(dialog, {{"krankenkasse_field", ""}});
                clickButton(dialog, "btn_save");
                fillIn(dialog, {{"krankenkasse_field", "AOK Bayern Neu"}});
                clickButton(dialog, "btn_save");
            }).press().press();
        // Forgets the boxes from creating the entry, so that the indexes 0 and 1 below mean the
        // two boxes of this edit. The answers queued just above stay in place.
        modals->clearSeen();
        clickButton(screen.get(), "btn_edit");
        QCOMPARE(shown, (QStringList{"Krankenkasse bearbeiten", "108310400", "AOK Bayern"}));
        QVERIFY(sameBox(modals->boxes.at(0), QMessageBox::Critical, "Insurance",
                        "Sie müssen noch den Namen der Krankenkasse eingeben\n"));
        QVERIFY(sameBox(modals->boxes.at(1), QMessageBox::Information, "Krankenkasse",
                        "Die Krankenkasse wurde erfolgreich bearbeitet!"));
        QCOMPARE(tableRow(screen.get(), rowWithText(screen.get(), "AOK Bayern Neu")),
                 (QStringList{"AOK Bayern Neu", "108310400", "x"}));
        // The edit must carry the system mark over; the dialog offers no field for it in this
        // test, so a save that wrote it anew could lose it.
        QCOMPARE(practiceRows("SELECT system, sys_updated IS NOT NULL FROM insurances WHERE krankenkasse = 'AOK Bayern Neu'"),
                 (QList<QVariantList>{{true, true}}));

        // Deleting an insurer in use leaves its patients without one.
        practiceExec("INSERT INTO patients (vorname, insurance_id, sys_created) SELECT 'Eva', id, NOW() FROM insurances "
                     "WHERE krankenkasse = 'AOK Bayern Neu'");
        clickCell(screen.get(), rowWithText(screen.get(), "AOK Bayern Neu"));
        // Queued before clearSeen() once more, which leaves the question at index 0 and the result
        // at index 1.
        modals->press(QMessageBox::Yes).press();
        modals->clearSeen();
        clickButton(screen.get(), "btn_delete");
        QVERIFY(sameBox(modals->boxes.at(0), QMessageBox::Question, "Krankenkasse",
                        "Wollen Sie wirklich die gewählte Krankenkasse löschen?"));
        QVERIFY(sameBox(modals->boxes.at(1), QMessageBox::Information, "Krankenkasse",
                        "Die Krankenkasse wurde erfolgreich gelöscht"));
        QCOMPARE(rowWithText(screen.get(), "AOK Bayern Neu"), -1);
        // The patient row stays and only its reference to the insurer becomes NULL.
        QCOMPARE(practiceValue("SELECT insurance_id IS NULL FROM patients").toBool(), true);
    }

    void insurerDeleteFailureTitle()
    {
        practiceExec("CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'gesperrt'; END $$ "
                     "LANGUAGE plpgsql");
        practiceExec("CREATE TRIGGER refuse_delete BEFORE DELETE ON insurances FOR EACH ROW EXECUTE FUNCTION refuse()");
        auto screen = open("Insurance");
        clickCell(screen.get(), 0);
        modals->press(QMessageBox::Yes).press();
        clickButton(screen.get(), "btn_delete");
        // A failed delete has the title "Insurance", whereas the question and the success box say
        // "Krankenkasse".
        QCOMPARE(modals->boxes.last().title, QString("Insurance"));
        QVERIFY(modals->boxes.last().text.startsWith("Error when deleting insurance: "));
        QCOMPARE(practiceValue("SELECT COUNT(*) FROM insurances").toInt(), 134);
    }

    // --- administration frame ---------------------------------------------

    void frameBreadcrumb_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("named") << QVariant("Praxis Süd") << "Datenbank Verwaltung - (Praxis Süd)";
        QTest::newRow("no name") << QVariant() << "Datenbank Verwaltung - ()";
    }

    void frameBreadcrumb()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, expected);
        // An invalid value stands for a missing setting, so the key is removed altogether. The
        // setting has to be in place before the frame is built, since the text is read right after
        // construction.
        if (stored.isValid())
            AppSettings::setValue("bezeichnung_selected", stored);
        else
            AppSettings::remove("bezeichnung_selected");
        DatenbankVerwaltung frame;
        QCOMPARE(frame.findChild<QLabel *>("breadcrumb_current")->text(), expected);
    }

    void frameTilesSwitchPanes_data()
    {
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("pane");
        QTest::newRow("institution") << "sidebar_institution" << "Institution";
        QTest::newRow("doctor") << "sidebar_doctor" << "Doctor";
        QTest::newRow("assistance") << "sidebar_assistance" << "Assistance";
        QTest::newRow("employee") << "sidebar_mitarbeiter" << "Employee";
        QTest::newRow("monitoring") << "sidebar_monitoring" << "Monitoring";
        QTest::newRow("insurance") << "sidebar_krankenkasse" << "Insurance";
    }

    void frameTilesSwitchPanes()
    {
        QFETCH(QString, tile);
        QFETCH(QString, pane);
        const QStringList tiles{"sidebar_institution", "sidebar_doctor",     "sidebar_assistance",
                                "sidebar_mitarbeiter", "sidebar_monitoring", "sidebar_krankenkasse"};
        DatenbankVerwaltung frame;
        QWidget *body = frame.findChild<QWidget *>("body_container");

        // At first: the institution list, its tile highlighted.
        QCOMPARE(body->layout()->count(), 1);
        // QPointer becomes null when the widget is destroyed. A plain pointer could not show this,
        // as a new pane might be placed at the same address.
        QPointer<QWidget> first = body->layout()->itemAt(0)->widget();
        QCOMPARE(first->metaObject()->className(), "Institution");
        // The style set at the start ends in a newline, and the one set by a click does not. The
        // strings are compared exactly, so both forms appear in these tests.
        QCOMPARE(frame.findChild<QWidget *>("sidebar_institution")->styleSheet(), QString("background-color: #dfe6ff;\n"));

        QTest::mouseClick(frame.findChild<QWidget *>(tile), Qt::LeftButton);
        QCOMPARE(body->layout()->count(), 1);
        QWidget *shown = body->layout()->itemAt(0)->widget();
        QCOMPARE(shown->metaObject()->className(), qPrintable(pane));
        QCOMPARE(shown->parentWidget(), body);
        QVERIFY(first.isNull()); // the old pane is gone at once, also when it was the same kind
        // Each of the six tiles is checked: the clicked one is highlighted, and the other five are
        // set to transparent, including those that were not highlighted before.
        for (const QString &other : tiles)
            QCOMPARE(frame.findChild<QWidget *>(other)->styleSheet(),
                     other == tile ? QString("background-color: #dfe6ff;") : QString("background-color: transparent;"));
        // The seventh tile opens no pane, so switching leaves its style empty.
        QCOMPARE(frame.findChild<QWidget *>("sidebar_zuweisung")->styleSheet(), QString());
    }

    void frameZuweisungOnlyAnnounces()
    {
        DatenbankVerwaltung frame;
        QWidget *body = frame.findChild<QWidget *>("body_container");
        QWidget *pane = body->layout()->itemAt(0)->widget();
        modals->press();
        QTest::mouseClick(frame.findChild<QWidget *>("sidebar_zuweisung"), Qt::LeftButton);
        QVERIFY(sameBox(modals->boxes.last(), QMessageBox::Information, "Zuweisung",
                        "Diese Funktion wird in zukünftigen Versionen verfügbar sein"));
        // The pane in the frame must be the very same object, not a new one of the same kind.
        QCOMPARE(body->layout()->itemAt(0)->widget(), pane);
        QCOMPARE(frame.findChild<QWidget *>("sidebar_institution")->styleSheet(), QString("background-color: #dfe6ff;\n"));
    }

    void frameNavigation()
    {
        DatenbankVerwaltung frame;
        QTest::mouseClick(frame.findChild<QWidget *>("navbar_content_home"), Qt::LeftButton);
        frame.findChild<QPushButton *>("navbar_content_admin")->click();
        // Home asks the main window for page 0 and the administration button for page 1. The
        // recording window only notes the numbers, so no screen changes here.
        QCOMPARE(window.pages, (QList<int>{0, 1}));
    }

    void frameGlyphs()
    {
        DatenbankVerwaltung frame;
        // The characters lie in Unicode's private use area and need an icon font to show as
        // pictures. The test compares code and size, not the drawing.
        const QList<QPair<const char *, QChar>> glyphs{
            {"icon_arzte", QChar(0xf0f0)},      {"icon_mitarbeiter", QChar(0xf508)}, {"icon_zuweisung", QChar(0xf14d)},
            {"icon_monitoring", QChar(0xf390)}, {"icon_krankenkasse", QChar(0xf4c4)}, {"icon_assistenz", QChar(0xf4c4)},
            {"icon_institution", QChar(0xf19c)}, {"chevron1", QChar(0xf054)},
        };
        for (const auto &[name, glyph] : glyphs) {
            auto *label = frame.findChild<QLabel *>(name);
            QCOMPARE(label->text(), QString(glyph));
            QCOMPARE(label->font().pointSize(), QString(name) == "chevron1" ? 8 : 12);
        }
    }

    void framePaneFailureKeepsCurrent()
    {
        DatenbankVerwaltung frame;
        QWidget *body = frame.findChild<QWidget *>("body_container");
        QWidget *pane = body->layout()->itemAt(0)->widget();
        // The frame and its first pane are built while the setting is still valid. From here on, a
        // new pane is directed to a database that does not exist and fails to open.
        AppSettings::setValue("database_selected", "gibt_es_nicht");
        modals->press();
        QTest::mouseClick(frame.findChild<QWidget *>("sidebar_doctor"), Qt::LeftButton);
        QCOMPARE(modals->boxes.last().title, QString("Database connexion"));
        QCOMPARE(modals->boxes.size(), 1);
        QCOMPARE(body->layout()->count(), 1);
        QCOMPARE(body->layout()->itemAt(0)->widget(), pane);
        // The doctor tile was never touched: the highlight moves only after the new pane could be
        // created, so tile and pane still match.
        QCOMPARE(frame.findChild<QWidget *>("sidebar_doctor")->styleSheet(), QString());
        QCOMPARE(frame.findChild<QWidget *>("sidebar_institution")->styleSheet(), QString("background-color: #dfe6ff;\n"));
        AppSettings::setValue("database_selected", practice.name);
    }

    void frameFailsWithoutItsDatabase()
    {
        AppSettings::setValue("database_selected", "gibt_es_nicht");
        // The failure shows a box first and then leaves the constructor as an exception, so an
        // answer must be queued besides catching the error.
        modals->press();
        const QString error = testenv::errorText([] { DatenbankVerwaltung frame; });
        QVERIFY2(error.startsWith("Verbindungsfehler: "), qPrintable(error));
        AppSettings::setValue("database_selected", practice.name);
    }

    void frameIsScreenThree()
    {
        registerMasterdataScreens();
        ScreenFactory factory;
        // The factory hands over a raw pointer, which the caller has to own.
        std::unique_ptr<QWidget> screen(factory.createScreen(PageEnum::DatenbankVerwaltung));
        QVERIFY(qobject_cast<DatenbankVerwaltung *>(screen.get()));
        // The registration is global, so it is taken back to keep later tests independent of this
        // one.
        hooks().screens.remove(PageEnum::DatenbankVerwaltung);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the code generated by moc has to be
// included at the end, after the class definition.
TARV_TEST_MAIN(TestMasterdataScreens)
#include "tst_masterdatascreens.moc"

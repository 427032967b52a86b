// The export screen: its form, its navigation and whole export runs with the
// check and packing programs replaced by fakes of our own.
#include "appsettings.h"
#include "constants.h"
#include "datenexport.h"
#include "exportscreens.h"
#include "exporttestsupport.h"
#include "hooks.h"
#include "imainwindow.h"
#include "modaldriver.h"
#include "screenfactory.h"
#include "testenv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>

#include <optional>

using exporttest::exportFile;
using exporttest::outputFolders;
using exporttest::takeToolLog;
using testenv::RecordingWindow;
using testenv::practiceColumn;

namespace {

// Cuts each log line at its first "|" and keeps the part before it, the script's name, so a test
// can compare which programs ran and in what order without the rest of the line. A line with no
// "|" is kept whole.
QStringList toolNames()
{
    QStringList names;
    for (const QString &line : takeToolLog())
        names.append(line.section('|', 0, 0));
    return names;
}

// Presses a push button by object name. The export runs inside button->click(), boxes included, so
// a ModalDriver must have its answers queued before this call, and the results can be checked as
// soon as it returns. A failing QVERIFY2 leaves only this helper: the null button is not touched,
// but the calling test runs on.
void click(QWidget *screen, const char *name)
{
    auto *button = screen->findChild<QPushButton *>(name);
    QVERIFY2(button, name);
    button->click();
}

// Reads the name from the settings at the time of the call, so that the failures test drops its
// table in the database now selected.
QString database()
{
    return AppSettings::value("database_selected").toString();
}

// %1 takes the export folder and %2 the blanks before "abgelegt", whose number differs between the
// two modules: with a gap of " " the text reads "<folder> abgelegt". Both are filled by one arg()
// call, so a "%" in the path is not taken for a placeholder.
const QString successText = "Der Export wurde erfolgreich durchgeführt.\nDie exportierten Dateien wurden im "
                            "Verzeichnis %1%2abgelegt\nWollen Sie die exportierten Dateien ansehen?";

} // namespace

// Qt Test calls init() and cleanup() around each test function and, where a _data function
// supplies rows, around each row again. No test or row may therefore count on records, folders or
// replaced programs left by an earlier one. Each test builds its own DatenExport and drives it
// through object names, so renaming a widget in the form breaks the lookups here.
class TestExportScreen : public QObject
{
    Q_OBJECT

    testenv::PracticeDatabase practice;
    // Collects the page numbers the screen asks for. It is shared by all tests, hence the clearing
    // in init().
    RecordingWindow window;

private slots:
    // The application keeps a plain pointer to this member, so cleanupTestCase() takes it back
    // before the test object goes away.
    void initTestCase() { setMainWindowApi(&window); }

    // Gives each run a started practice database, new export folders and an empty page list. Tests
    // that expect one record, one folder or an exact list of pages depend on all three.
    void init()
    {
        practice.start();
        exporttest::freshExportFolders();
        // navigation() compares the whole list, so pages recorded by an earlier test would make it
        // fail.
        window.pages.clear();
    }

    // Qt Test also calls this after a test that failed halfway, so the database from init() is
    // finished in that case too.
    void cleanup() { practice.finish(); }
    void cleanupTestCase() { setMainWindowApi(nullptr); }

    // Pins down the untouched form: texts, item data, default choices and the size of the progress
    // box, and then how the choices exclude each other. Texts are compared character by character,
    // so a changed blank or dash counts as a difference.
    void form()
    {
        DatenExport screen;
        const QList<QPair<const char *, QString>> labels{
            {"navbar_home", "Home"},
            {"navbar_admin_3", "Hilfe"},
            {"navbar_home_4", "Admin"},
            {"chevron1_2", ">"},
            {"breadcrumb_current", "Export"},
            {"label_7", "Datenexport für das DeQS-Verfahren ambulante Psychotherapie"},
            {"label", "Modul*"},
            {"label_8", "(Mehrfachauswahl möglich)"},
            {"label_2", "Abrechnungsart*"},
            {"label_3", "Datenannahmestelle"},
            {"label_5", "Zeitraum*"},
            {"label_9", "Exportzeitraum:"},
            {"label_10", "Daten export"},
            {"label_4", "Der Export wird durchgeführt..."},
        };
        // The object name is passed as the failure message, since one loop covers all labels and
        // the line number alone would not tell which one is missing.
        for (const auto &[name, text] : labels) {
            auto *label = screen.findChild<QLabel *>(name);
            QVERIFY2(label, name);
            QCOMPARE(label->text(), text);
        }
        const QList<QPair<const char *, QString>> buttons{
            {"einrichtungsbefragung", "Einrichtungsbefragung"}, {"patientenbefragung", "Patientenbefragung"},
            {"kollektivvertraglich", "Kollektivvertraglich (KV)"}, {"selektivvertraglich", "Selektivvertraglich"},
            {"zeitraum1", "2025"}, {"zeitraum2", "2026"}, {"btn_export", "Test export"},
            {"breadcrumb_admin", "Admin"}, {"btn_echtexport", "Echtdaten export"}};
        // The lookup goes through QAbstractButton because the list mixes push buttons, check boxes
        // and radio buttons, which share text() and isChecked() there.
        for (const auto &[name, text] : buttons) {
            auto *button = screen.findChild<QAbstractButton *>(name);
            QVERIFY2(button, name);
            QCOMPARE(button->text(), text);
            // Nothing may be preselected: the refusals test relies on a fresh form having no
            // module, billing type or year.
            QVERIFY2(!button->isChecked(), name);
        }
        // The loop above accepts any kind of button, so the concrete types are checked here: a
        // module is a check box and can be combined, a year is a radio button.
        QVERIFY(qobject_cast<QCheckBox *>(screen.findChild<QWidget *>("einrichtungsbefragung")));
        QVERIFY(qobject_cast<QRadioButton *>(screen.findChild<QWidget *>("zeitraum1")));
        QVERIFY(screen.findChild<QWidget *>("navbar_content_home"));
        QVERIFY(screen.findChild<QWidget *>("navbar_content_home_3"));
        QVERIFY(screen.findChild<QWidget *>("navbar_content_admin_3"));

        auto *periods = screen.findChild<QComboBox *>("kquartal");
        QCOMPARE(periods->count(), 5);
        // The third quarter is written with an en dash and the others with a hyphen, and the
        // comparison tells them apart.
        const QStringList periodTexts{"Gesamtes Jahr", "Quartal: I. 01. Januar - 31.März",
                                      "Quartal: II. 01. April - 30.Juni", "Quartal: III. 01. Juli – 30. September",
                                      "Quartal: IV. 01.Oktober - 31.Dezember"};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(periods->itemText(i), periodTexts[i]);
            // The item data equals the row: 0 stands for the whole year and 1 to 4 for the
            // quarters, so reordering the items without their data would be noticed.
            QCOMPARE(periods->itemData(i, Qt::UserRole), QVariant(i));
        }
        QCOMPARE(periods->currentIndex(), 0);
        // Unlike the periods, the region data starts at 1: row 0 holds 1 and row 1 holds 2, so the
        // row must not be used in place of the data.
        auto *regions = screen.findChild<QComboBox *>("datenannahmestelle");
        QCOMPARE(regions->count(), 2);
        QCOMPARE(regions->itemText(0), QString("Nordrhein"));
        QCOMPARE(regions->itemData(0), QVariant(1));
        QCOMPARE(regions->itemText(1), QString("Westfalen-Lippe"));
        QCOMPARE(regions->itemData(1), QVariant(2));
        QCOMPARE(regions->currentText(), QString("Nordrhein"));

        auto *loading = screen.findChild<QWidget *>("loadingWidget");
        QVERIFY(loading->isHidden());
        QCOMPARE(loading->minimumSize(), QSize(250, 60));
        QCOMPARE(loading->maximumSize(), QSize(250, 60));

        // Billing and year exclude each other within their pair; modules do not.
        screen.show();
        auto check = [&screen](const char *name) { screen.findChild<QAbstractButton *>(name)->click(); };
        auto checked = [&screen](const char *name) { return screen.findChild<QAbstractButton *>(name)->isChecked(); };
        // Both are clicked one after the other, so the second click has to clear the first choice
        // and not merely set its own.
        check("kollektivvertraglich");
        check("selektivvertraglich");
        QVERIFY(!checked("kollektivvertraglich") && checked("selektivvertraglich"));
        // Clicked in the opposite order to the billing pair, the later button first, so the
        // exclusion is seen working towards the first button as well.
        check("zeitraum2");
        check("zeitraum1");
        QVERIFY(checked("zeitraum1") && !checked("zeitraum2"));
        check("einrichtungsbefragung");
        check("patientenbefragung");
        QVERIFY(checked("einrichtungsbefragung") && checked("patientenbefragung"));
    }

    // Clicks the three places in the header in turn and compares all recorded pages at once. Three
    // clicks must yield exactly the pages 0 and 1 in that order, so an additional request fails
    // the test just as a missing one does.
    void navigation()
    {
        DatenExport screen;
        screen.show();
        // The home entry is looked up as a plain QWidget, which has no click() of its own, so a
        // real mouse press and release is sent to it.
        QTest::mouseClick(screen.findChild<QWidget *>("navbar_content_home"), Qt::LeftButton);
        click(&screen, "breadcrumb_admin");
        QTest::mouseClick(screen.findChild<QWidget *>("navbar_content_home_3"), Qt::LeftButton);
        QCOMPARE(window.pages, QList<int>({0, 1}));
    }

    // Checks what registerExportScreens() sets up: the factory must build the export screen for
    // number 4, and the hook for reading return protocols must be set.
    void registered()
    {
        registerExportScreens();
        ScreenFactory factory;
        // createScreen() hands back a bare pointer, and the unique_ptr deletes the screen when the
        // test ends.
        std::unique_ptr<QWidget> screen(factory.createScreen(4));
        QVERIFY(qobject_cast<DatenExport *>(screen.get()));
        QVERIFY(hooks().readReturnProtocol);
        // The hooks are global to the process, so they are put back to their empty state for the
        // tests that follow.
        hooks() = Hooks();
    }

    // The rows also fix the order of the checks: module, then billing type, then year. With
    // nothing chosen at all only the missing module is named, and with a module but neither of the
    // others only the billing type. A year of 0 stands for no choice.
    void refusals_data()
    {
        QTest::addColumn<QString>("modules");
        QTest::addColumn<QString>("billing");
        QTest::addColumn<int>("year");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing chosen") << "" << "" << 0 << "Sie müssen mindestens ein Modul auswählen";
        QTest::newRow("no module") << "" << "kv" << 2025 << "Sie müssen mindestens ein Modul auswählen";
        QTest::newRow("no billing") << "tarv" << "" << 0 << "Sie müssen eine Abrechnungsart auswählen.";
        QTest::newRow("no year") << "both" << "sv" << 0 << "Sie müssen einen Zeitraum auswählen";
    }

    // A refused export must have no effect: one box, and after it no record, no export file, no
    // program started and no progress box left showing.
    void refusals()
    {
        QFETCH(QString, modules);
        QFETCH(QString, billing);
        QFETCH(int, year);
        QFETCH(QString, text);
        DatenExport screen;
        exporttest::choose(screen, modules, billing, year);
        ModalDriver driver;
        // The answer is queued before the click because the box is modal and holds up click()
        // until it is answered.
        driver.press();
        click(&screen, "btn_export");
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(driver.boxes[0].title, QString("Daten export"));
        QCOMPARE(driver.boxes[0].text, text);
        // The refusal has to come before the run is recorded, since a row written first would
        // remain as an export that never took place.
        QCOMPARE(practiceColumn("SELECT count(*) FROM export").value(0).toInt(), 0);
        QVERIFY(!QFileInfo::exists(exportFile()));
        QCOMPARE(takeToolLog(), QStringList());
        QVERIFY(screen.findChild<QWidget *>("loadingWidget")->isHidden());
    }

    // The two rows cover both modules and both buttons: btn_export must put "Testdatenpool" into
    // the file and btn_echtexport "Echtdatenpool". Module and billing type together give the
    // module name, so "tarv" with "kv" becomes TARV_KV. The gap is one blank for the institution
    // and two for the survey.
    void oneModule_data()
    {
        QTest::addColumn<QString>("modules");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("gap");
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("target");
        QTest::newRow("institution, test export") << "tarv" << "btn_export" << " " << "TARV_KV" << "Testdatenpool";
        QTest::newRow("survey, real export") << "ptarv" << "btn_echtexport" << "  " << "PTARV_KV"
                                             << "Echtdatenpool";
    }

    // Follows a successful run from the click to its traces: the box, the opened folder, the
    // database record, the export file and the checked file, the last two tied to the record by
    // its GUID.
    void oneModule()
    {
        QFETCH(QString, modules);
        QFETCH(QString, button);
        QFETCH(QString, gap);
        QFETCH(QString, module);
        QFETCH(QString, target);
        DatenExport screen;
        exporttest::choose(screen, modules, "kv", 2026);
        // Takes the place of the desktop's folder opener for as long as it lives and notes the
        // folders it is given, so it has to exist before the export starts.
        const exporttest::FolderOpener opener;
        ModalDriver driver;
        driver.press(QMessageBox::Yes);
        click(&screen, qPrintable(button));

        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Information);
        QCOMPARE(driver.boxes[0].title, QString("Daten Export"));
        QCOMPARE(driver.boxes[0].text, successText.arg(QDir::toNativeSeparators(EXPORT_DIR()), gap));
        QCOMPARE(outputFolders().size(), 1);
        // The box names the export directory, but what gets opened is the run's own folder inside
        // it.
        QCOMPARE(opener.opened(), QStringList{EXPORT_DIR() + outputFolders()[0]});
        // Comparing the whole column checks two things at once: there is exactly one record, and
        // its version is 1.
        QCOMPARE(practiceColumn("SELECT vorgang_version FROM export"), QVariantList{"1"});
        // The same GUID must turn up in three places: this record, the id in the export file and
        // the name of the checked file.
        const QString guid = practiceColumn("SELECT guid FROM export").value(0).toString();

        const QString xml = testenv::readFile(exportFile());
        QVERIFY(xml.contains("module=\"" + module + "\""));
        QVERIFY(xml.contains("<data_target V=\"" + target + "\"/>"));
        QVERIFY(xml.contains("<id V=\"" + guid + "\"/>"));
        QVERIFY(xml.contains("    <header>"));
        // mid(1, 36) drops the first character of the stored GUID and keeps the next 36, its 32
        // digits and 4 hyphens, for the file name. The id in the XML carries the stored value
        // whole.
        QVERIFY(QFileInfo::exists(EXPORT_DIR() + outputFolders()[0] + "/" + guid.mid(1, 36) + "_Q_LE.xml"));
        // One module takes two programs, the check and then the packer.
        QCOMPARE(toolNames().size(), 2);
        // After the run the screen must be ready for another export: progress box hidden, button
        // enabled.
        QVERIFY(screen.findChild<QWidget *>("loadingWidget")->isHidden());
        QVERIFY(screen.findChild<QPushButton *>("btn_export")->isEnabled());
    }

    // An opener that fails (a desktop without a program for folders, an
    // opener that cannot be started or that crashes) has the folder named
    // in a warning under the screen's title.
    void folderThatCannotBeOpenedIsNamed_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("starts");
        // "$1" is the folder handed to the opener. The script starts and notes the folder, and
        // only its exit status reports the failure.
        QTest::newRow("ends with status 3") << "echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n"
                                            << true;
        // The shell sends the signal to itself, so the opener ends by a crash and not with an exit
        // status, which a caller has to detect separately.
        QTest::newRow("crashes") << "kill -SEGV $$\n" << true;
        QTest::newRow("cannot be started") << QString() << false;
    }

    void folderThatCannotBeOpenedIsNamed()
    {
        QFETCH(QString, body);
        QFETCH(bool, starts);
        DatenExport screen;
        exporttest::choose(screen, "tarv", "kv", 2026);
        const exporttest::FolderOpener opener(body);
        // The file keeps its execute permission, so the start fails because the interpreter named
        // in its first line does not exist. The fake never gets to note a folder, which is why the
        // list of opened folders is expected to be empty in this row.
        if (!starts)
            testenv::writeFile(opener.program(), "#!/nonexistent/interpreter\n"); // keeps its mode
        ModalDriver driver;
        // Two boxes follow each other: Yes to viewing the files, then OK to the warning that the
        // folder could not be opened.
        driver.press(QMessageBox::Yes).press(QMessageBox::Ok);
        click(&screen, "btn_export");

        // No answer may be left over; a pending one would mean that the warning never appeared.
        QCOMPARE(driver.pending(), 0);
        QCOMPARE(driver.boxes.size(), 2);
        QCOMPARE(outputFolders().size(), 1);
        const QString folder = EXPORT_DIR() + outputFolders()[0];
        QCOMPARE(opener.opened(), starts ? QStringList{folder} : QStringList());
        QCOMPARE(driver.boxes[1].icon, QMessageBox::Warning);
        QCOMPARE(driver.boxes[1].title, QString("Daten Export"));
        QCOMPARE(driver.boxes[1].text, "Der Ordner konnte nicht geöffnet werden. Sie finden ihn unter:\n"
                                           + QDir::toNativeSeparators(folder));
    }

    // An opener that shows the folder itself runs until that window closes:
    // it is waited for a few seconds at most, with the wait cursor and the
    // screen painted meanwhile, and left to run, with no box.
    void openerThatRunsOnIsLeftRunning()
    {
        // Two marker files steer the fake opener: it loops until "opener-release" exists and then
        // creates "opener-ended". The test thereby decides how long the opener runs and can see
        // whether it reached its own end.
        const QString release = testenv::rootDir() + "/opener-release";
        const QString ended = testenv::rootDir() + "/opener-ended";
        const exporttest::FolderOpener opener("while [ ! -e '" + release + "' ]; do sleep 0.1; done\n: > '" + ended
                                              + "'\n");
        // Lets the opener go even when a check below returns early, as the script would otherwise
        // loop for good. The guard is declared after the opener and so runs before the opener is
        // destroyed.
        const auto releaseOpener = qScopeGuard([&] { testenv::writeFile(release, ""); });
        DatenExport screen;
        exporttest::choose(screen, "tarv", "kv", 2026);
        // What the program takes in while the opener runs.
        std::optional<Qt::CursorShape> cursorWhileRunning;
        QTimer look;
        // A timer only fires when events are processed. Recording a cursor here therefore also
        // proves that the screen keeps handling events during the wait instead of blocking.
        QObject::connect(&look, &QTimer::timeout, [&] {
            // Looks once only, and not before the opener has noted its folder, so a cursor set
            // earlier in the export is not mistaken for the one shown during this wait.
            if (!cursorWhileRunning && !opener.opened().isEmpty()) {
                const QCursor *cursor = QGuiApplication::overrideCursor();
                // Having no override cursor is recorded as the arrow, so the comparison below
                // fails with a readable difference.
                cursorWhileRunning = cursor ? cursor->shape() : Qt::ArrowCursor;
            }
        });
        look.start(20);
        ModalDriver driver;
        driver.press(QMessageBox::Yes);
        click(&screen, "btn_export");
        look.stop();

        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.pending(), 0);
        // value(0) yields an empty string when there is no folder, so a failed export shows up as
        // a failed comparison and not as an access out of range.
        QCOMPARE(opener.opened(), QStringList{EXPORT_DIR() + outputFolders().value(0)});
        QCOMPARE(cursorWhileRunning, std::optional(Qt::WaitCursor));
        // The wait cursor must be gone once the export returns, even though the opener is still
        // running.
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        // The end marker must still be absent: the export came back while the opener was in its
        // loop and did not wait for it to finish.
        QVERIFY(!QFileInfo::exists(ended));
        // Not killed: it ends by itself once let go.
        testenv::writeFile(release, "");
        // The marker can only be written by a script that is still alive, so its appearance shows
        // the opener was left alone. The 60 seconds are an upper limit; the check goes on as soon
        // as the file is there.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(ended), 60000);
    }

    // With both modules chosen, one click makes two complete runs under a single database record,
    // ending in a single box.
    void bothModules()
    {
        DatenExport screen;
        exporttest::choose(screen, "both", "sv", 2025);
        const exporttest::FolderOpener opener;
        ModalDriver driver;
        driver.press(QMessageBox::Yes);
        click(&screen, "btn_export");

        // Each module has a folder of its own: the box names both, and both
        // are opened, not their parent or only the survey's.
        QCOMPARE(outputFolders().size(), 2);
        // filter() looks for the text anywhere in the name, and "QS_TARV_AMB__" does not occur in
        // "QS_PTARV_AMB__", so each filter finds only its own module's folder.
        const QString institutionFolder = EXPORT_DIR() + outputFolders().filter("QS_TARV_AMB__").value(0);
        const QString surveyFolder = EXPORT_DIR() + outputFolders().filter("QS_PTARV_AMB__").value(0);
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Information);
        QCOMPARE(driver.boxes[0].text, "Beide Exportmodule wurden erfolgreich durchgeführt. Die exportierten Dateien "
                                       "wurden in den Verzeichnissen "
                                           + QDir::toNativeSeparators(institutionFolder) + " und "
                                           + QDir::toNativeSeparators(surveyFolder)
                                           + " abgelegt\nWollen Sie die exportierten Dateien ansehen?");
        // The survey's folder is opened first and the institution's second, the reverse of the
        // order in which the box names them.
        QCOMPARE(opener.opened(), QStringList({surveyFolder, institutionFolder}));
        // There is one row and not two: both runs share the record, and its version stands at 2
        // afterwards.
        QCOMPARE(practiceColumn("SELECT vorgang_version FROM export"), QVariantList{"2"});
        // The programs run module by module, check then packer, and not both checks first. The
        // institution's packer is picked by billing type, here "selektiv", the survey's by module;
        // both names begin with the chosen year.
        QCOMPARE(toolNames(), QStringList({"run_xml_check.sh", "2025_run.qs_data_and_patient_data.selektiv.sh",
                                           "run_xml_check.sh",
                                           "2025_run.qs_data_and_patient_data.patientenbefragung.sh"}));
        // The export file is that of the survey run.
        QVERIFY(testenv::readFile(exportFile()).contains("module=\"PTARV_SV\""));
    }

    // Both folders the opener failed on are named, in one warning.
    void bothFoldersThatCannotBeOpenedAreNamed()
    {
        // The opener fails for each of the two folders. The second must still be tried after the
        // first has failed, and the failures are gathered into one warning, so two boxes are
        // expected and not three.
        DatenExport screen;
        exporttest::choose(screen, "both", "kv", 2026);
        const exporttest::FolderOpener opener("exit 4\n");
        ModalDriver driver;
        driver.press(QMessageBox::Yes).press(QMessageBox::Ok);
        click(&screen, "btn_export");

        QCOMPARE(driver.pending(), 0);
        QCOMPARE(driver.boxes.size(), 2);
        QCOMPARE(outputFolders().size(), 2);
        const QString institutionFolder = EXPORT_DIR() + outputFolders().filter("QS_TARV_AMB__").value(0);
        const QString surveyFolder = EXPORT_DIR() + outputFolders().filter("QS_PTARV_AMB__").value(0);
        // Both folders were handed over, so the first failure did not stop the second attempt.
        QCOMPARE(opener.opened(), QStringList({surveyFolder, institutionFolder}));
        QCOMPARE(driver.boxes[1].icon, QMessageBox::Warning);
        QCOMPARE(driver.boxes[1].title, QString("Daten Export"));
        QCOMPARE(driver.boxes[1].text, "Die Ordner konnten nicht geöffnet werden. Sie finden sie unter:\n"
                                           + QDir::toNativeSeparators(institutionFolder) + "\n"
                                           + QDir::toNativeSeparators(surveyFolder));
    }

    void oneOfTwoModulesFails_data()
    {
        const QString tools = testenv::appDir() + "/export/";
        // %failedFolder is filled in by the test, because the folder's name is only known after
        // the run.
        const QString kept = "\nDie Ausgaben der Programme bleiben im Ordner %failedFolder erhalten.";
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("packer");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("offeredFolder");
        QTest::addColumn<QString>("log");
        QTest::addColumn<int>("folders");
        const QString surveyFailed = "Der Export der Patientenbefragung is fehlgeschlagen. Allerdings der Export "
                                     "Einrichtungsbefragung wurde erfolgreich durchgeführt.";
        // With no packer text given, the test deletes the survey's packer. The check has already
        // written its file by then, so the failed run keeps its folder and two are expected.
        QTest::newRow("survey fails") << "ptarv" << QString() << surveyFailed
                                      << "Patientenbefragung: Das Verschlüsselungsprogramm wurde nicht gefunden: "
                                             + tools + "2026_run.qs_data_and_patient_data.patientenbefragung.sh" + kept
                                      << "/QS_TARV_AMB__"
                                      << "^Das Verschlüsselungsprogramm wurde nicht gefunden: " << 2;
        // Here the check program crashes before it writes anything. The failed run's folder is
        // removed again and only the survey's remains, hence one folder and no note about kept
        // output.
        QTest::newRow("institution fails")
            << "tarv" << QString()
            << "Der Export der Einrichtungsbefragung is fehlgeschlagen. Allerdings der Export Patientenbefragung wurde "
               "erfolgreich durchgeführt."
            << "Einrichtungsbefragung: Das Programm " + tools + "run_xml_check.sh ist abgestürzt."
            << "/QS_PTARV_AMB__"
            << "^Export tool crashed: " << 1;
        // The packer is present but ends with status 1, so the box must name the script and its
        // exit status instead of reporting it as not found.
        QTest::newRow("survey's packer ends with status 1")
            << "ptarv"
            << "exit 1\n"
            << surveyFailed
            << "Patientenbefragung: Das Skript " + tools
                   + "2026_run.qs_data_and_patient_data.patientenbefragung.sh endete mit dem Exit-Status 1." + kept
            << "/QS_TARV_AMB__"
            << "^Export tool failed: " << 2;
    }

    // One module fails and the other must still be carried through. The box then is a warning
    // rather than an error, tells both outcomes with the reason, and offers only the folder of the
    // run that worked.
    void oneOfTwoModulesFails()
    {
        QFETCH(QString, failing);
        QFETCH(QString, packer);
        QFETCH(QString, text);
        QFETCH(QString, reason);
        QFETCH(QString, offeredFolder);
        QFETCH(QString, log);
        QFETCH(int, folders);
        DatenExport screen;
        exporttest::choose(screen, "both", "kv", 2026, 0, "Westfalen-Lippe");
        // The survey's packer has neither region nor billing type in its name, so it is the same
        // file for Westfalen-Lippe as for Nordrhein.
        const QString surveyPacker = "2026_run.qs_data_and_patient_data.patientenbefragung.sh";
        // Chooses how the run is broken: by a replaced packer, a deleted packer or a crashing
        // check. Both modules use the same check program, so the fake has to look at its input to
        // crash for the institution alone. Searching for TARV_KV is not enough, because PTARV_KV
        // contains it: a survey file matches both searches and is let through.
        if (!packer.isEmpty())
            exporttest::replacePacker(surveyPacker, packer);
        else if (failing == "ptarv")
            QFile::remove(testenv::appDir() + "/export/" + surveyPacker);
        else
            exporttest::replaceCheckProgram("if grep -q TARV_KV input/INTERN.nicht_einsenden.xml && ! grep -q "
                                            "PTARV_KV input/INTERN.nicht_einsenden.xml; then kill -SEGV $$; fi\n"
                                            + exporttest::checkProgramBody());
        const exporttest::FolderOpener opener;
        ModalDriver driver;
        driver.press(QMessageBox::Yes);
        // Besides keeping the expected message out of the output, this makes the test fail if the
        // message is never logged.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(log));
        click(&screen, "btn_export");

        // The failed run's folder stays only with what the tools left in it.
        QCOMPARE(outputFolders().size(), folders);
        // "QS_TARV_" does not match a survey folder, whose name has a P in that place, so the
        // filter finds the failed module's folder only.
        const QStringList failedFolder = outputFolders().filter(failing == "ptarv" ? "QS_PTARV_" : "QS_TARV_");
        reason.replace("%failedFolder", EXPORT_DIR() + failedFolder.value(0));
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Warning);
        QCOMPARE(driver.boxes[0].title, QString("Daten Export"));
        // The blanks count here as well: two stand between the directory and "abgelegt".
        QCOMPARE(driver.boxes[0].text, text + " Die exportierten Dateien wurden im Verzeichnis "
                                           + QDir::toNativeSeparators(EXPORT_DIR()) + "  abgelegt\n" + reason
                                           + "\nWollen Sie die exportierten Dateien ansehen?");
        // The folder of the run that succeeded, not the one a failed run left.
        QCOMPARE(opener.opened().size(), 1);
        QVERIFY2(opener.opened()[0].contains(offeredFolder), qPrintable(opener.opened()[0]));
    }

    // A failed run is not reported as done, and it leaves no empty folder:
    // what the tools wrote (a report, a checked file that is not empty)
    // stays, and the box says where.
    void failedRunFolder_data()
    {
        // Paths go into a regular expression, so their dots and other special characters have to
        // be escaped to stand for themselves.
        const QString tools = QRegularExpression::escape(testenv::appDir() + "/export/");
        // The part after the prefix changes from run to run, so a pattern made of digits, dots and
        // underscores stands in for it.
        const QString folder = QRegularExpression::escape(EXPORT_DIR()) + "QS_TARV_AMB__[0-9._]+";
        const QString checkedBy = "Das DPP " + tools + "run_xml_check\\.sh hat ";
        const QString keptNote = "\nDie Ausgaben der Programme bleiben im Ordner " + folder + " erhalten\\.";
        // Runs the normal fake check first and then sets f to the checked file it left, using the
        // "out" and "guid" variables of that script. A row only has to append what should happen
        // to the file.
        const QString leaveChecked = exporttest::checkProgramBody() + "f=\"$out/${guid}_Q_LE.xml\"\n";
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("packer");
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("reason");
        // Lists the files expected to survive, relative to the run's folder. An empty list also
        // means that the folder itself must be gone.
        QTest::addColumn<QStringList>("kept");
        // Nothing was written before the crash, so there is nothing to keep and the reason carries
        // no note about a folder.
        QTest::newRow("check program crashes before writing")
            << "kill -SEGV $$\n"
            << QString() << "^Export tool crashed: "
            << "Das Programm " + tools + "run_xml_check\\.sh ist abgestürzt\\." << QStringList();
        // ": >" cuts the checked file down to nothing. The empty file is deleted, and as the
        // report folder holds nothing either, the whole run folder goes.
        QTest::newRow("empty checked file, empty report folder")
            << leaveChecked + ": > \"$f\"\n"
            << QString() << "^File left by a tool is empty: "
            << checkedBy + "eine geprüfte Exportdatei abgelegt, die leer ist\\. Sie wurde gelöscht\\." << QStringList();
        // Same empty file, but a report lies beside it. The checked file is still deleted, while
        // the report keeps the folder alive and the box says where it is.
        QTest::newRow("empty checked file beside a report")
            << leaveChecked + ": > \"$f\"\necho '<html/>' > \"$out/REPORT.nicht_einsenden/report.html\"\n"
            << QString() << "^File left by a tool is empty: "
            << checkedBy + "eine geprüfte Exportdatei abgelegt, die leer ist\\. Sie wurde gelöscht\\." + keptNote
            << QStringList{"REPORT.nicht_einsenden/report.html"};
        // The file has content but is not XML, so unlike an empty one it is kept for inspection
        // and named in the box, though it is not passed on.
        QTest::newRow("checked file no XML")
            << leaveChecked + "echo 'Abbruch: Schema fehlt' > \"$f\"\n"
            << QString() << "^File left by a tool does not parse: "
            << checkedBy
                   + "die geprüfte Exportdatei „[0-9a-f-]{36}_Q_LE\\.xml“ abgelegt, die keine gültige XML-Datei ist "
                     "\\(Fehler in Zeile 1\\)\\. Sie wird nicht weitergegeben\\."
                   + keptNote
            << QStringList{"%guid_Q_LE.xml"};
        // The check succeeded, so its checked file stays in the folder even though packing failed.
        QTest::newRow("packer ends with status 1")
            << exporttest::checkProgramBody() << "exit 1\n"
            << "^Export tool failed: "
            << "Das Skript " + tools
                   + "2026_run\\.qs_data_and_patient_data\\.Nordrhein\\.sh endete mit dem "
                     "Exit-Status 1\\."
                   + keptNote
            << QStringList{"%guid_Q_LE.xml"};
        // Both lines the packer wrote to its error output must appear in the box, each in
        // quotation marks and in the order written.
        QTest::newRow("packer says why")
            << exporttest::checkProgramBody()
            << "echo 'Schluessel geladen' >&2\necho 'Verschluesselung fehlgeschlagen: Zertifikat nicht gefunden' "
               ">&2\nexit 1\n"
            << "^Export tool failed: "
            << "Das Skript " + tools
                   + "2026_run\\.qs_data_and_patient_data\\.Nordrhein\\.sh endete mit dem Exit-Status 1\\.\n"
                     "Letzte Meldungen des Skripts:\n„Schluessel geladen“\n"
                     "„Verschluesselung fehlgeschlagen: Zertifikat nicht gefunden“"
                   + keptNote
            << QStringList{"%guid_Q_LE.xml"};
    }

    // Compares the box with the disk in both directions: what the box names must exist, and what
    // exists must be exactly what the row lists.
    void failedRunFolder()
    {
        QFETCH(QString, check);
        QFETCH(QString, packer);
        QFETCH(QString, log);
        QFETCH(QString, reason);
        QFETCH(QStringList, kept);
        exporttest::replaceCheckProgram(check);
        if (!packer.isEmpty())
            exporttest::replacePacker("2026_run.qs_data_and_patient_data.Nordrhein.sh", packer);
        DatenExport screen;
        exporttest::choose(screen, "tarv", "kv", 2026);
        const exporttest::FolderOpener opener;
        ModalDriver driver;
        driver.press();
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(log));
        click(&screen, "btn_export");

        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(driver.boxes[0].title, QString("Daten Export"));
        // The pattern is anchored at both ends, so additional text in the box, such as a note
        // about a folder that was removed, makes it fail.
        QVERIFY2(QRegularExpression("^Der Export ist fehlgeschlagen\\.\n" + reason + "$")
                     .match(driver.boxes[0].text)
                     .hasMatch(),
                 qPrintable(driver.boxes[0].text));
        QCOMPARE(opener.opened(), QStringList());
        // What the box names of the run's files and folders is still there.
        static const QRegularExpression named(QRegularExpression::escape(EXPORT_DIR()) + "\\S+");
        for (const QRegularExpressionMatch &path : named.globalMatch(driver.boxes[0].text)) {
            const QString cut = path.captured().chopped(path.captured().endsWith('.') ? 1 : 0);
            QVERIFY2(QFileInfo::exists(cut), qPrintable(cut));
        }
        // File names given without a path stand between German quotation marks. They are looked up
        // in the run's folder; rows whose box quotes no such file pass this loop without a check.
        for (const QRegularExpressionMatch &name :
             QRegularExpression("„([^“]+_Q_LE\\.xml)“").globalMatch(driver.boxes[0].text))
            QVERIFY2(QFileInfo::exists(EXPORT_DIR() + outputFolders().value(0) + "/" + name.captured(1)),
                     qPrintable(name.captured(1)));

        const QString guid = practiceColumn("SELECT guid FROM export").value(0).toString().mid(1, 36);
        // The checked file is named after the record's GUID, which exists only once the export has
        // run, so the placeholder is resolved here.
        kept.replaceInStrings("%guid", guid);
        QStringList left;
        // Walks subfolders too, since a report lies in one. Paths are made relative to the run's
        // folder to match the rows, and no row expects more than one file, so the order of the
        // walk does not matter.
        for (const QString &name : outputFolders()) {
            QDirIterator files(EXPORT_DIR() + name, QDir::Files, QDirIterator::Subdirectories);
            while (files.hasNext())
                left.append(QDir(EXPORT_DIR() + name).relativeFilePath(files.next()));
        }
        // Counted separately from the files, because an empty folder left behind would not show up
        // in the file list.
        QCOMPARE(outputFolders().size(), kept.isEmpty() ? 0 : 1);
        QCOMPARE(left, kept);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("modules");
        QTest::addColumn<QString>("breakage");
        // Each expected box is written as icon, title and start of the text, separated by "|". The
        // icon is the number of QMessageBox::Icon: 2 is a warning, 3 is critical.
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("input folder missing")
            << "tarv" << "input"
            << QStringList{"2|Daten export|Einige Dateien sind geöffnet und könnten nicht gelöscht werden. Bitte "
                           "stellen Sie sicher, dass alle xml-Dateien geschlossen sind",
                           "3|Daten Export|Der Export ist fehlgeschlagen."};
        // With both modules the folder error comes once per run, while the closing failure box
        // comes once for the whole export.
        QTest::newRow("export folder blocked")
            << "both" << "exportdir"
            << QStringList{"3|Daten export|Directory REPORT.nicht_einsenden creation failed",
                           "3|Daten export|Directory REPORT.nicht_einsenden creation failed",
                           "3|Daten Export|Der Export ist fehlgeschlagen."};
        QTest::newRow("check program missing") << "ptarv" << "check"
                                               << QStringList{"3|Daten Export|Der Export ist fehlgeschlagen."};
        // The text ends at the colon because the database's own message follows it; the test
        // compares only how each box begins.
        QTest::newRow("run record not readable")
            << "tarv" << "table"
            << QStringList{"3|Daten export|Error when getting export datas: ",
                           "3|Daten Export|Der Export ist fehlgeschlagen."};
    }

    // Breaks one part of the surroundings per row and expects the whole sequence of boxes, the
    // last of them always saying that the export failed.
    void failures()
    {
        QFETCH(QString, modules);
        QFETCH(QString, breakage);
        QFETCH(QStringList, boxes);
        DatenExport screen;
        exporttest::choose(screen, modules, "kv", 2025);
        if (breakage == "input")
            QDir(testenv::appDir() + "/export/input").removeRecursively();
        // EXPORT_DIR() ends with a slash, so chopping one character gives the folder's own path.
        // An ordinary file under that name keeps the directory from being created.
        if (breakage == "exportdir") {
            QFile blocker(EXPORT_DIR().chopped(1));
            blocker.open(QIODevice::WriteOnly);
        }
        if (breakage == "check")
            QFile::remove(testenv::appDir() + "/export/run_xml_check.sh");
        if (breakage == "table")
            testenv::execAdmin("DROP TABLE export", database());
        // Accepts any warning text, but one warning has to be logged in every row or the test
        // fails.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".*"));
        const exporttest::FolderOpener opener;
        ModalDriver driver;
        // One answer per expected box, queued up front, since they all appear within the single
        // click below.
        for (int i = 0; i < boxes.size(); ++i)
            driver.press();
        click(&screen, "btn_export");

        const QStringList seen = exporttest::boxLines(driver);
        // The number is compared first, so the loop below cannot reach past the end of the shorter
        // list.
        QCOMPARE(seen.size(), boxes.size());
        for (int i = 0; i < boxes.size(); ++i)
            QVERIFY2(seen[i].startsWith(boxes[i]), qPrintable(seen[i]));
        QCOMPARE(opener.opened(), QStringList());
        // Takes away the blocking file so that later tests can create the folder again. In the
        // other rows the path is no ordinary file, and QFile::remove() does not delete a
        // directory.
        QFile::remove(EXPORT_DIR().chopped(1));
    }

    // A practice that installed a tool under another name, or one that cannot
    // start its program, learns from the failure box which tool it is.
    void failureNamesTheTool_data()
    {
        const QString tools = testenv::appDir() + "/export/";
        const QString packer = "2025_run.qs_data_and_patient_data.Nordrhein.sh";
        QTest::addColumn<QString>("modules");
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QString>("broken");
        QTest::addColumn<QStringList>("logs");
        QTest::addColumn<QString>("reasons");
        // The check program never ran and left nothing behind, so this reason has no note about a
        // kept folder.
        QTest::newRow("check program missing")
            << "tarv" << "run_xml_check.sh" << QString() << QStringList{"^Das DPP wurde nicht gefunden: "}
            << "Das DPP wurde nicht gefunden: " + tools + "run_xml_check.sh";
        // The checked file the check program left stays in the run's folder.
        const QString kept = "\nDie Ausgaben der Programme bleiben im Ordner %folder erhalten.";
        QTest::newRow("packer without its year")
            << "tarv" << packer << QString() << QStringList{"^Das Verschlüsselungsprogramm wurde nicht gefunden: "}
            << "Das Verschlüsselungsprogramm wurde nicht gefunden: " + tools + packer + kept;
        QTest::newRow("packer cannot start its program")
            << "tarv" << QString() << packer << QStringList{"^Export tool could not start its program: "}
            << "Das Skript " + tools + packer
                   + " konnte sein Programm nicht starten (Exit-Status 127).\nLetzte Meldungen des Skripts:\n„line 2: "
                     "/nonexistent/packer: No such file or directory“"
                   + kept;
        // Both runs fail for the same cause, so the message is expected twice in the log, and the
        // box gives one reason per module, each headed by the module's name.
        QTest::newRow("both modules, check program missing")
            << "both" << "run_xml_check.sh" << QString()
            << QStringList{"^Das DPP wurde nicht gefunden: ", "^Das DPP wurde nicht gefunden: "}
            << "Einrichtungsbefragung: Das DPP wurde nicht gefunden: " + tools
                   + "run_xml_check.sh\nPatientenbefragung: Das DPP wurde nicht gefunden: " + tools
                   + "run_xml_check.sh";
    }

    void failureNamesTheTool()
    {
        QFETCH(QString, modules);
        QFETCH(QString, removed);
        QFETCH(QString, broken);
        QFETCH(QStringList, logs);
        QFETCH(QString, reasons);
        const QString tools = testenv::appDir() + "/export/";
        // mid(4) cuts off "2025" and leaves the underscore, so "2025_run.qs..." becomes
        // "_run.qs...". That script would succeed if it were started, so the expected failure
        // shows that a packer without its year is not taken instead.
        if (!removed.isEmpty()) {
            QVERIFY(QFile::remove(tools + removed));
            // The packer installed as the README once named it, without its year.
            if (removed.startsWith("2025_"))
                testenv::writeScript(tools + removed.mid(4), "exit 0\n");
        }
        // English whatever the workstation's language, so that its words can
        // be compared.
        if (!broken.isEmpty())
            testenv::writeScript(tools + broken, "LANGUAGE=; LC_ALL=C.UTF-8; /nonexistent/packer \"$1\"\n");
        DatenExport screen;
        exporttest::choose(screen, modules, "kv", 2025);
        // Each call covers one message, which is why the row with both modules lists the same
        // pattern twice.
        for (const QString &log : logs)
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(log));
        ModalDriver driver;
        driver.press();
        click(&screen, "btn_export");

        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(driver.boxes[0].title, QString("Daten Export"));
        // The folder is looked up after the run, when its name is known. Rows without %folder are
        // not changed by the replacement.
        QCOMPARE(driver.boxes[0].text, "Der Export ist fehlgeschlagen.\n"
                                           + reasons.replace("%folder", EXPORT_DIR() + outputFolders().value(0)));
    }

    // The check left no checked file and the packer is missing as well: the
    // box tells the check's failure first, with what it said, and then the
    // missing packer.
    void failuresAreToldInTheOrderTheToolsRun()
    {
        const QString tools = testenv::appDir() + "/export/";
        const QString packer = "2025_run.qs_data_and_patient_data.Nordrhein.sh";
        // This check reports an error and ends with status 1 without writing a checked file, so
        // the run has already failed before a packer is needed.
        exporttest::replaceCheckProgram("echo 'Fehler in Zeile 3: Element patient unbekannt' >&2\nexit 1\n");
        QVERIFY(QFile::remove(tools + packer));
        DatenExport screen;
        exporttest::choose(screen, "tarv", "kv", 2025);
        // Both failures have to be logged: the missing packer must not hide the check's failure,
        // nor the other way round.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Das Verschlüsselungsprogramm wurde nicht gefunden: "));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^The check program left no checked export file: "));
        ModalDriver driver;
        driver.press();
        click(&screen, "btn_export");

        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Critical);
        // The check's error line is quoted directly below its own failure, and the packer follows
        // with "Auch", so the quoted line cannot be read as coming from the packer.
        QCOMPARE(driver.boxes[0].text, "Der Export ist fehlgeschlagen.\nDas DPP " + tools
                                           + "run_xml_check.sh hat keine geprüfte Exportdatei abgelegt.\nLetzte "
                                             "Meldungen des Skripts:\n„Fehler in Zeile 3: Element patient unbekannt“\n"
                                             "Auch das Verschlüsselungsprogramm wurde nicht gefunden: "
                                           + tools + packer);
    }
};

// The test class is declared with Q_OBJECT in a source file and not in a header, so the generated
// moc code has to be included below the class; without that include its meta-object would be
// undefined at link time.
TARV_TEST_MAIN(TestExportScreen)
#include "tst_exportscreen.moc"

/*
 * Builds the documentation area, clicks through it like a user and checks which tab its content
 * frame then holds. QtTest runs init() and cleanup() around each test, so every test works on a
 * freshly started practice with its own area on the stack. The tests read the frame through
 * tabs(), which first carries out pending deletions. Page changes end up in one recording window
 * shared by the whole run, and answers to message boxes are queued on the practice's driver before
 * the step that raises them.
 */
#include "appsettings.h"
#include "documentation.h"
#include "documentationcontrol.h"
#include "documentationlayout.h"
#include "documentationlayoutdocumentation.h"
#include "documentationscreens.h"
#include "hooks.h"
#include "imainwindow.h"
#include "mainwindow.h"
#include "modaldriver.h"
#include "pageenum.h"
#include "patient.h"
#include "screenfactory.h"
#include "screenstest.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QPushButton>

#include <memory>

using namespace screenstest;

namespace {

// The tabs in the content frame once the event loop has removed the old one.
QList<QWidget *> tabs(DocumentationLayout &area)
{
    // deleteLater() takes effect only when such an event is delivered, and a test function does
    // not return to the event loop between its steps. Delivering the events here makes the frame
    // and guarded pointers show the final state.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<QWidget *> shown;
    QLayout *frame = child<QWidget>(&area, "main_frame")->layout();
    for (int i = 0; i < frame->count(); ++i)
        shown.append(frame->itemAt(i)->widget());
    return shown;
}

void clickTab(DocumentationLayout &area, const char *name)
{
    QTest::mouseClick(child<QWidget>(&area, name), Qt::LeftButton);
}

} // namespace

class TestDocumentationLayout : public QObject
{
    Q_OBJECT

    Practice practice;
    // A reference to the practice's own pointer: if the practice puts another driver in it, the
    // tests use that one without further work.
    std::unique_ptr<ModalDriver> &driver = practice.driver;
    RecordingWindow window;

private slots:
    void initTestCase()
    {
        // Set once for the run. The window is a member of the test object, so it outlives the
        // areas the tests build on their stacks.
        setMainWindowApi(&window);
        registerDocumentationScreens();
    }

    void init()
    {
        practice.start();
        // navigation() compares the whole list of pages, so pages recorded by an earlier test must
        // not remain in it.
        window.pages.clear();
    }

    void cleanup() { practice.finish(); }

    void screenTwoIsTheDocumentationArea()
    {
        std::unique_ptr<QWidget> screen(ScreenFactory().createScreen(PageEnum::DocumentationLayout));
        QVERIFY(qobject_cast<DocumentationLayout *>(screen.get()));
    }

    // In the room the main window gives a screen at its smallest, the
    // patient list shows its filters, buttons and tiles whole, and so does
    // every other text of the area.
    void wholeInTheLeastRoom()
    {
        DocumentationLayout area;
        // expandedTo() takes the larger value of each dimension: a hint of 900x500 and a minimum
        // of 800x600 would give 900x600.
        area.resize(area.minimumSizeHint().expandedTo(screenMinimumSize));
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        auto *patients = area.findChild<Patient *>();
        QVERIFY(patients);
        for (const char *name : {"label", "label_2", "label_13", "suche_btn", "btn_reset_filter", "alle_anzeigen",
                                 "btn_import_patient", "btn_new_patient", "btn_edit_patient", "btn_patient_delete",
                                 "icon_import_patient", "icon_new_patient", "icon_edit_patient", "icon_patient_delete",
                                 "import_patient_label", "label_8", "label_7", "label_5"})
            QVERIFY2(testenv::showsWhole(child<QWidget>(patients, name)), name);
        // A widget that is neither label nor button yields an empty text and is passed over, as
        // are hidden ones. The object name in the message tells which widget was cut off.
        for (QWidget *widget : area.findChildren<QWidget *>()) {
            auto *label = qobject_cast<QLabel *>(widget);
            auto *button = qobject_cast<QAbstractButton *>(widget);
            const QString text = label ? label->text() : button ? button->text() : QString();
            if (!text.isEmpty() && widget->isVisible())
                QVERIFY2(testenv::showsWhole(widget), qPrintable(widget->objectName() + ": " + text));
        }
    }

    void tabsAreBuiltAfreshEachTime()
    {
        DocumentationLayout area;
        auto *documentationLine = child<QWidget>(&area, "sub_navbar_documentation_content");
        auto *controlLine = child<QWidget>(&area, "sub_navbar_control_content");
        QList<QWidget *> shown = tabs(area);
        QCOMPARE(shown.size(), 1);
        auto *first = qobject_cast<DocumentationLayoutDocumentation *>(shown.first());
        QVERIFY(first);
        QCOMPARE(documentationLine->styleSheet(), QString("border-bottom: 2px solid #002060;"));
        QCOMPARE(controlLine->styleSheet(), QString(""));

        // Patients above cases, each half the height.
        auto *halves = child<QWidget>(first, "layout_container")->layout();
        auto *patients = child<QWidget>(first, "layout_patient_container");
        auto *cases = child<QWidget>(first, "layout_documentation_container");
        QCOMPARE(halves->indexOf(patients), 0);
        QCOMPARE(halves->indexOf(cases), 1);
        QCOMPARE(qobject_cast<QBoxLayout *>(halves)->stretch(0), 1);
        QCOMPARE(qobject_cast<QBoxLayout *>(halves)->stretch(1), 1);
        QVERIFY(patients->findChild<Patient *>());
        QVERIFY(cases->findChild<Documentation *>());
        // Turns null when the tab is destroyed, which shows below that switching deletes the old
        // tab and does not just hide it.
        QPointer<QWidget> firstTab = first;

        clickTab(area, "sub_navbar_control");
        shown = tabs(area);
        QCOMPARE(shown.size(), 1);
        QVERIFY(qobject_cast<DocumentationControl *>(shown.first()));
        QVERIFY(firstTab.isNull());
        QCOMPARE(controlLine->styleSheet(), QString("border-bottom: 2px solid #002060;"));
        QCOMPARE(documentationLine->styleSheet(), QString(""));

        clickTab(area, "sub_navbar_documentation");
        // The second click hits the tab already shown. It must neither add a second tab to the
        // frame nor lose the underline.
        clickTab(area, "sub_navbar_documentation");
        shown = tabs(area);
        QCOMPARE(shown.size(), 1);
        QVERIFY(qobject_cast<DocumentationLayoutDocumentation *>(shown.first()));
        QCOMPARE(documentationLine->styleSheet(), QString("border-bottom: 2px solid #002060;"));
        QCOMPARE(controlLine->styleSheet(), QString(""));
        QCOMPARE(child<QLabel>(shown.first(), "patient_documentation_select")->text(),
                 QString("Liste aller Dokumentationen"));
    }

    void navigation()
    {
        DocumentationLayout area;
        QTest::mouseClick(child<QWidget>(&area, "navbar_content_home"), Qt::LeftButton);
        // The breadcrumb belongs to the tab and not to the area, so it is looked up in the tab now
        // shown. Its page 1 follows the page 0 of the home click.
        child<QPushButton>(tabs(area).first(), "breadcrumb_admin")->click();
        QCOMPARE(window.pages, QList<int>({0, 1}));
        QCOMPARE(child<QLabel>(tabs(area).first(), "breadcrumb_current")->text(), QString("Dokumentation"));
        QCOMPARE(child<QLabel>(&area, "navbar_admin")->text(), QString("Home"));
        QCOMPARE(child<QLabel>(&area, "navbar_dokumentation")->text(), QString("Admin"));
    }

    void unreachableDatabaseLeavesTheFrameEmpty()
    {
        practice.selectMissingDatabase();
        // Both boxes come up while the area is being constructed, so their answers have to be
        // queued before the next line.
        driver->press(QMessageBox::Ok).press(QMessageBox::Ok);
        DocumentationLayout area;
        QCOMPARE(driver->boxes.size(), 2);
        QCOMPARE(driver->boxes.at(1).icon, QMessageBox::Critical);
        QVERIFY2(driver->boxes.at(1).text.startsWith("Verbindungsfehler: "), qPrintable(driver->boxes.at(1).text));
        QCOMPARE(tabs(area).size(), 0);
        practice.selectAgain();
    }
};

TARV_TEST_MAIN(TestDocumentationLayout)
#include "tst_documentationlayout.moc"

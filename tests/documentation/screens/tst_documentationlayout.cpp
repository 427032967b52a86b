#include "appsettings.h"
#include "documentation.h"
#include "documentationcontrol.h"
#include "documentationlayout.h"
#include "documentationlayoutdocumentation.h"
#include "documentationscreens.h"
#include "hooks.h"
#include "imainwindow.h"
#include "modaldriver.h"
#include "pageenum.h"
#include "patient.h"
#include "screenfactory.h"
#include "screenstest.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>

#include <memory>

using namespace screenstest;

namespace {

// The tabs in the content frame once the event loop has removed the old one.
QList<QWidget *> tabs(DocumentationLayout &area)
{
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
    std::unique_ptr<ModalDriver> &driver = practice.driver;
    RecordingWindow window;

private slots:
    void initTestCase()
    {
        useTestServer();
        setMainWindowApi(&window);
        registerDocumentationScreens();
    }

    void init()
    {
        practice.start();
        window.pages.clear();
    }

    void cleanup() { practice.finish(); }

    void screenTwoIsTheDocumentationArea()
    {
        std::unique_ptr<QWidget> screen(ScreenFactory().createScreen(PageEnum::DocumentationLayout));
        QVERIFY(qobject_cast<DocumentationLayout *>(screen.get()));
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
        QPointer<QWidget> firstTab = first;

        clickTab(area, "sub_navbar_control");
        shown = tabs(area);
        QCOMPARE(shown.size(), 1);
        QVERIFY(qobject_cast<DocumentationControl *>(shown.first()));
        QVERIFY(firstTab.isNull());
        QCOMPARE(controlLine->styleSheet(), QString("border-bottom: 2px solid #002060;"));
        QCOMPARE(documentationLine->styleSheet(), QString(""));

        clickTab(area, "sub_navbar_documentation");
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
        child<QPushButton>(tabs(area).first(), "breadcrumb_admin")->click();
        QCOMPARE(window.pages, QList<int>({0, 1}));
        QCOMPARE(child<QLabel>(tabs(area).first(), "breadcrumb_current")->text(), QString("Dokumentation"));
        QCOMPARE(child<QLabel>(&area, "navbar_admin")->text(), QString("Home"));
        QCOMPARE(child<QLabel>(&area, "navbar_dokumentation")->text(), QString("Admin"));
    }

    void unreachableDatabaseLeavesTheFrameEmpty()
    {
        practice.selectMissingDatabase();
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

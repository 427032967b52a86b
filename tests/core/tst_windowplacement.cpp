#include "busyloops.h"
#include "messagebox.h"
#include "modaldriver.h"
#include "testenv.h"
#include "windowplacement.h"

#include <QDeadlineTimer>
#include <QDialog>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <sys/resource.h>
#include <xcb/xcb.h>

// Every window and dialog opens inside the free area of its screen. The
// windows are shown on the screen of this process (the offscreen platform's
// own, 800 x 800) and, in processes of their own, on others, and on a
// virtual X display under a window manager.

namespace {

QString describe(const QRect &rect)
{
    return QString("%1,%2 %3 x %4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// The screen of the virtual X display.
const QSize xScreen(1024, 768);

// How long a test function on a virtual X display may take: it is ended
// after that.
constexpr int virtualDisplayWaitMs = 360000;

// Runs one test function of this executable on a virtual X display of its
// own, which has no window manager until the function starts one.
void runOnVirtualDisplay(const QString &testFunction)
{
    for (const char *program : {"Xvfb", "openbox"}) {
        if (QStandardPaths::findExecutable(program).isEmpty())
            QSKIP(qPrintable(QString("%1 is missing (scripts/test installs it)").arg(program)));
    }
    // A free display: Xvfb tells its number.
    QProcess display;
    display.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0",
                           QString("%1x%2x24").arg(xScreen.width()).arg(xScreen.height())});
    QVERIFY(display.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(display.canReadLine() || display.state() == QProcess::NotRunning, 60000);
    const QString number = QString::fromLatin1(display.readLine()).trimmed();
    QVERIFY2(!number.isEmpty(), "Xvfb did not start");
    QProcess process;
    testenv::startSelf(process, testFunction + ":" + QTest::currentDataTag(),
                       {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":" + number}});
    const bool finished = process.waitForFinished(virtualDisplayWaitMs);
    display.terminate();
    display.waitForFinished();
    QVERIFY(finished);
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

// Starts openbox, which keeps room free at the screen's top as for a panel.
void startWindowManager(QProcess &manager, int panel)
{
    const QString config = testenv::rootDir() + "/openbox.xml";
    testenv::writeFile(config, QString(R"(<openbox_config xmlns="http://openbox.org/3.4/rc">)"
                                       R"(<margins><top>%1</top></margins></openbox_config>)")
                                   .arg(panel)
                                   .toUtf8());
    manager.start("openbox", {"--sm-disable", "--config-file", config});
}

xcb_connection_t *xConnection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// Where a window's frame stands as the X server has it, whatever Qt knows of
// it: the window the manager put it into (the window itself while none did).
QRect frameOnServer(const QWidget *window)
{
    xcb_connection_t *connection = xConnection();
    auto outer = xcb_window_t(window->winId());
    for (;;) {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, outer), nullptr);
        if (!tree)
            return {};
        const xcb_window_t parent = tree->parent;
        const bool top = parent == tree->root;
        free(tree);
        if (top)
            break;
        outer = parent;
    }
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, outer), nullptr);
    if (!geometry)
        return {};
    const int border = 2 * geometry->border_width;
    const QRect rect(geometry->x, geometry->y, geometry->width + border, geometry->height + border);
    free(geometry);
    return rect;
}

// Whether the window manager has framed the window and shown it, and Qt
// knows its frame where the X server has it, with every event the server
// sent up to now taken in, and what they set off.
bool framedAsTheServerHasIt(const QWidget *window)
{
    free(xcb_get_input_focus_reply(xConnection(), xcb_get_input_focus(xConnection()), nullptr));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const QWindow *handle = window->windowHandle();
    return handle && handle->isExposed() && !handle->frameMargins().isNull()
           && handle->frameGeometry() == frameOnServer(window);
}

} // namespace

class TestWindowPlacement : public QObject
{
    Q_OBJECT

private slots:
    // Where a window asks to be and how large, as offsets from the free
    // area's corner and from its size; where it must stand once open.
    void windowsOpenInsideTheScreen_data()
    {
        QTest::addColumn<QPoint>("at");       // from the area's top left
        QTest::addColumn<QSize>("size");      // added to the area's size when `larger`
        QTest::addColumn<bool>("larger");
        QTest::addColumn<QSize>("least");     // added to the area's size; empty: none
        QTest::addColumn<bool>("modal");
        QTest::newRow("inside: stays where it is") << QPoint(40, 30) << QSize(300, 200) << false << QSize() << false;
        QTest::newRow("over the right and lower edges") << QPoint(-150, -100) << QSize(300, 200) << false << QSize()
                                                        << false;
        QTest::newRow("over the left and upper edges") << QPoint(-5000, -5000) << QSize(300, 200) << false
                                                       << QSize() << false;
        QTest::newRow("larger than the screen") << QPoint(20, 20) << QSize(500, 300) << true << QSize() << false;
        QTest::newRow("larger, run modally") << QPoint(0, 0) << QSize(500, 300) << true << QSize() << true;
        QTest::newRow("far off, run modally") << QPoint(-150, -100) << QSize(300, 200) << false << QSize() << true;
        QTest::newRow("least size larger than the screen") << QPoint(20, 20) << QSize(500, 300) << true
                                                           << QSize(100, 50) << false;
    }

    void windowsOpenInsideTheScreen()
    {
        QFETCH(QPoint, at);
        QFETCH(QSize, size);
        QFETCH(bool, larger);
        QFETCH(QSize, least);
        QFETCH(bool, modal);
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        // Negative offsets count from the lower right corner.
        const QPoint asked(at.x() < 0 ? available.right() + at.x() : available.left() + at.x(),
                           at.y() < 0 ? available.bottom() + at.y() : available.top() + at.y());
        const QSize wanted = larger ? available.size() + size : size;

        QDialog dialog;
        if (least.isValid())
            dialog.setMinimumSize(available.size() + least);
        dialog.resize(wanted);
        dialog.move(asked);
        QRect shown;
        QRect inner;
        if (modal) {
            ModalDriver driver;
            driver.handleDialog([&shown, &inner](QWidget *w) {
                shown = w->frameGeometry();
                inner = w->geometry();
                QTimer::singleShot(0, w, [w] { static_cast<QDialog *>(w)->reject(); });
            });
            dialog.exec();
            QCOMPARE(driver.pending(), 0);
        } else {
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            shown = dialog.frameGeometry();
            inner = dialog.geometry();
        }

        if (least.isValid()) {
            // As small as it goes, from the area's corner.
            QCOMPARE(inner.size(), dialog.minimumSize());
            QCOMPARE(shown.topLeft(), available.topLeft());
            return;
        }
        QVERIFY2(available.contains(shown), qPrintable(describe(shown) + " on " + describe(available)));
        if (larger) {
            QCOMPARE(shown.size(), available.size());
        } else {
            QCOMPARE(inner.size(), wanted);
            if (available.contains(QRect(asked, shown.size())))
                QCOMPARE(shown.topLeft(), asked);
        }
    }

    // A window whose frame becomes known only long after it was shown (the
    // window manager takes it late, after a start that held the event loop)
    // is placed again then: its frame ends inside the free area, the title
    // bar not above it, the lower edge not below. The offscreen platform
    // draws no frames: each case runs in a process of its own on a virtual X
    // display that has no window manager until the window has been shown.
    void placedOnceItsFrameComesLate_data()
    {
        QTest::addColumn<QRect>("asked");
        // The room the window manager keeps free at the screen's top, as
        // for a panel.
        QTest::addColumn<int>("panel");
        QTest::newRow("as large as the screen") << QRect(QPoint(0, 0), xScreen) << 0;
        QTest::newRow("at the top, below a panel") << QRect(100, 0, 400, 300) << 40;
    }

    void placedOnceItsFrameComesLate()
    {
        if (QGuiApplication::platformName() != "xcb") {
            runOnVirtualDisplay("placedOnceItsFrameComesLate");
            return;
        }

        QFETCH(QRect, asked);
        QFETCH(int, panel);
        QWidget window;
        window.setWindowTitle("Tarv");
        window.resize(asked.size());
        window.move(asked.topLeft());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.frameGeometry(), window.geometry());
        // A busy start holds the loop for longer than the window is looked
        // at right after showing; the look that is due then runs at once.
        QThread::sleep(4);
        QCoreApplication::processEvents();

        QProcess manager;
        startWindowManager(manager, panel);
        QVERIFY(manager.waitForStarted());
        const QScreen *screen = window.screen();
        QTRY_VERIFY_WITH_TIMEOUT(window.frameGeometry() != window.geometry(), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(screen->availableGeometry(),
                                  QRect(0, panel, xScreen.width(), xScreen.height() - panel), 60000);
        QTRY_VERIFY2_WITH_TIMEOUT(screen->availableGeometry().contains(window.frameGeometry()),
                                  qPrintable(describe(window.frameGeometry()) + " on "
                                             + describe(screen->availableGeometry())),
                                  10000);
        manager.terminate();
        manager.waitForFinished();
    }

    // An ordinary window that fits, shown at the screen's top before any
    // window manager runs (as at a session's autostart), comes onto the
    // screen whole once a manager frames it, however late. The manager
    // neither moves nor resizes such a window: its title bar would stay above
    // the screen. It keeps its size.
    void framedLateWithoutMoving_data()
    {
        QTest::addColumn<int>("managerAfterMs");
        QTest::newRow("manager after 0.3 s") << 300;
        QTest::newRow("manager after 1 s") << 1000;
        QTest::newRow("manager after 3 s") << 3000;
        QTest::newRow("manager after 6 s") << 6000;
    }

    void framedLateWithoutMoving()
    {
        if (QGuiApplication::platformName() != "xcb") {
            runOnVirtualDisplay("framedLateWithoutMoving");
            return;
        }

        QFETCH(int, managerAfterMs);
        QWidget window;
        window.setWindowTitle("Tarv");
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.geometry().top(), 0);

        QProcess manager;
        QTimer::singleShot(managerAfterMs, &manager, [&manager] { startWindowManager(manager, 0); });
        const QWindow *handle = window.windowHandle();
        QTRY_VERIFY_WITH_TIMEOUT(!handle->frameMargins().isNull(), managerAfterMs + 60000);
        const QRect available = window.screen()->availableGeometry();
        QCOMPARE(available, QRect(QPoint(0, 0), xScreen));
        QTRY_VERIFY2_WITH_TIMEOUT(available.contains(handle->frameGeometry()),
                                  qPrintable(describe(handle->frameGeometry()) + " on " + describe(available)), 10000);
        QCOMPARE(window.size(), QSize(400, 300));
        // The widget knows its frame as well as its platform window.
        QTRY_COMPARE(window.frameGeometry(), handle->frameGeometry());
        manager.terminate();
        manager.waitForFinished();
    }

    // Message boxes made as the screens make them (without parent) and run
    // one after another over the main window, under a window manager, while
    // every core of the machine is busy: each stays where Qt placed it, over
    // the window, once the manager has framed it. Each lies whole on the
    // screen, so none may be moved; a look at a box's place as Qt had it
    // while the manager was still framing it moved now and then one to the
    // screen's corner.
    void boxesStayOverTheirWindow()
    {
        if (QGuiApplication::platformName() != "xcb") {
            runOnVirtualDisplay("boxesStayOverTheirWindow");
            return;
        }
        // Boxes are shown for this long at most: the function ends well
        // inside the time the parent waits for it, also on a machine loaded
        // many times over, where a box takes ten times as long.
        const QDeadlineTimer boxTime(210000);
        // As where the X server runs ahead of its clients: the window thread
        // of this process (the program, on a display of its own) is put
        // behind it, and so are the window manager and the busy loops, which
        // it starts.
        QVERIFY(setpriority(PRIO_PROCESS, 0, 10) == 0);

        QProcess manager;
        startWindowManager(manager, 0);
        QVERIFY(manager.waitForStarted());
        const auto stopManager = qScopeGuard([&manager] {
            manager.terminate();
            manager.waitForFinished();
        });
        QWidget window;
        window.setWindowTitle("Tarv");
        window.resize(800, 600);
        window.move((xScreen.width() - 800) / 2, (xScreen.height() - 600) / 2);
        window.show();
        QVERIFY(QTest::qWaitFor([&window] { return framedAsTheServerHasIt(&window); }, 60000));
        const QRect windowFrame = frameOnServer(&window);

        // Now and then was about one box in five hundred, the first of them
        // once as late as the 559th: as many boxes as the time allows, up to
        // 1500. Fewer than leastBoxes would pass with that fault too often
        // to tell anything.
        const BusyLoops busy(QThread::idealThreadCount());
        const int leastBoxes = 500;
        int shown = 0;
        QStringList misplaced;
        for (; shown < 1500 && !boxTime.hasExpired(); ++shown) {
            QRect framed;
            ModalDriver driver;
            driver.handleBox([&](QMessageBox *box) {
                const auto close = qScopeGuard([box] { box->done(QMessageBox::Ok); });
                QVERIFY(QTest::qWaitFor([box] { return framedAsTheServerHasIt(box); }, 60000));
                framed = box->windowHandle()->frameGeometry();
                if (!windowFrame.contains(framed))
                    misplaced.append(QString("box %1 at %2").arg(shown).arg(describe(framed)));
            });
            createMessageBox(QMessageBox::Information, QString("Meldung %1").arg(shown), "Tarv")->exec();
            QCOMPARE(driver.pending(), 0);
            QVERIFY(!framed.isNull());
        }
        qInfo("%d boxes shown", shown);
        QVERIFY2(misplaced.isEmpty(), qPrintable(QString("%1 of %2 boxes moved: ").arg(misplaced.size()).arg(shown)
                                                 + misplaced.join("; ")));
        QVERIFY2(shown >= leastBoxes,
                 qPrintable(QString("only %1 boxes in the time, too few to tell: at least %2 are needed")
                                .arg(shown)
                                .arg(leastBoxes)));
    }

    // The same on a screen 1024 pixels wide, and on one whose free area does
    // not start at 0,0 (as beside a panel).
    void onOtherScreens_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::newRow("1024x768") << "1024x768";
        QTest::newRow("1024x768 at 64,32") << "1024x768+64+32";
    }

    void onOtherScreens()
    {
        QFETCH(QString, screen);
        QCOMPARE(testenv::runOnScreen("windowsOpenInsideTheScreen", screen), 0);
    }
};

TARV_TEST_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"

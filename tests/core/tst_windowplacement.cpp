#include "modaldriver.h"
#include "testenv.h"
#include "windowplacement.h"

#include <QDialog>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>

// Every window and dialog opens inside the free area of its screen. The
// windows are shown on the screen of this process (the offscreen platform's
// own, 800 x 800) and, in processes of their own, on others.

namespace {

QString describe(const QRect &rect)
{
    return QString("%1,%2 %3 x %4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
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
    // window manager comes late, as on a busy start that holds the event
    // loop) is placed again then: its title bar is not left above the
    // screen. The offscreen platform draws no frames, so this runs in a
    // process of its own on a virtual X display with a window manager.
    void placedOnceItsFrameComesLate()
    {
        if (QGuiApplication::platformName() != "xcb") {
            for (const char *program : {"Xvfb", "openbox"})
                QVERIFY2(!QStandardPaths::findExecutable(program).isEmpty(),
                         qPrintable(QString("%1 is missing (scripts/test installs it)").arg(program)));
            // The display is one that is free: Xvfb tells its number.
            QProcess display;
            display.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
            QVERIFY(display.waitForStarted());
            QTRY_VERIFY_WITH_TIMEOUT(display.canReadLine() || display.state() == QProcess::NotRunning, 60000);
            const QString number = QString::fromLatin1(display.readLine()).trimmed();
            QVERIFY2(!number.isEmpty(), "Xvfb did not start");
            QProcess process;
            testenv::startSelf(process, "placedOnceItsFrameComesLate",
                               {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":" + number}});
            const bool finished = process.waitForFinished(300000);
            display.terminate();
            display.waitForFinished();
            QVERIFY(finished);
            QCOMPARE(process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(process.exitCode(), 0);
            return;
        }

        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget window;
        window.setWindowTitle("Tarv");
        window.resize(400, 300);
        window.move(available.topLeft());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Longer than the window waits right after showing.
        QTest::qWait(4000);
        QCOMPARE(window.frameGeometry(), window.geometry());

        QProcess manager;
        manager.start("openbox", {"--sm-disable"});
        QVERIFY(manager.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(window.frameGeometry() != window.geometry(), 60000);
        QTRY_VERIFY2_WITH_TIMEOUT(available.contains(window.frameGeometry()),
                                  qPrintable(describe(window.frameGeometry()) + " on " + describe(available)), 10000);
        manager.terminate();
        manager.waitForFinished();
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

#include "modaldriver.h"
#include "testenv.h"
#include "windowplacement.h"

#include <QDialog>
#include <QScreen>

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

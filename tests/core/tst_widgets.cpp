#include "clickablewidget.h"
#include "fontawesome.h"
#include "hovereventfilter.h"
#include "screendriver.h"
#include "testenv.h"

#include <QDateEdit>
#include <QEnterEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QVBoxLayout>

// A tile that counts the hover events that reach it.
class CountingTile : public QWidget
{
public:
    int enters = 0;
    int leaves = 0;

protected:
    void enterEvent(QEnterEvent *) override { ++enters; }
    void leaveEvent(QEvent *) override { ++leaves; }
};

class TestWidgets : public QObject
{
    Q_OBJECT

    static void sendEnter(QWidget *w)
    {
        QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QApplication::sendEvent(w, &event);
    }
    static void sendLeave(QWidget *w)
    {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(w, &event);
    }

private slots:
    void clickableWidgetReactsToTheLeftButtonOnly_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("clicks");
        QTest::newRow("left") << int(Qt::LeftButton) << 1;
        QTest::newRow("right") << int(Qt::RightButton) << 0;
        QTest::newRow("middle") << int(Qt::MiddleButton) << 0;
    }

    void clickableWidgetReactsToTheLeftButtonOnly()
    {
        QFETCH(int, button);
        QFETCH(int, clicks);
        QWidget parent;
        auto *tile = new ClickableWidget(&parent);
        QCOMPARE(tile->parentWidget(), &parent);
        QSignalSpy spy(tile, &ClickableWidget::clicked);
        QTest::mousePress(tile, Qt::MouseButton(button));
        QCOMPARE(spy.count(), clicks);
        QTest::mouseRelease(tile, Qt::MouseButton(button));
        QCOMPARE(spy.count(), clicks);
    }

    void hoverColoursTheCaption()
    {
        CountingTile tile;
        auto *inner = new QWidget(&tile);
        auto *caption = new QLabel("Netzwerk", inner);
        caption->setObjectName("label_network");
        caption->setStyleSheet("QLabel { color: #002060; }");
        tile.installEventFilter(new HoverEventFilter("label_network", "white", "", &tile));

        sendEnter(&tile);
        QCOMPARE(caption->styleSheet(), QString("QLabel { color: white; }"));
        QCOMPARE(tile.enters, 1);

        QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), QPointF(2, 2), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&tile, &move);
        QTest::mousePress(&tile, Qt::LeftButton);
        QCOMPARE(caption->styleSheet(), QString("QLabel { color: white; }"));

        sendLeave(&tile);
        QCOMPARE(caption->styleSheet(), QString());
        QCOMPARE(tile.leaves, 1);
    }

    void tileWithoutCaptionIsLeftAlone()
    {
        CountingTile tile;
        auto *other = new QLabel("anders", &tile);
        other->setObjectName("label_other");
        other->setStyleSheet("QLabel { color: red; }");
        tile.installEventFilter(new HoverEventFilter("label_network", "white", "", &tile));
        sendEnter(&tile);
        sendLeave(&tile);
        QCOMPARE(other->styleSheet(), QString("QLabel { color: red; }"));
        QCOMPARE(tile.enters, 1);
        QCOMPARE(tile.leaves, 1);
    }

    // The wheel over a field without the keyboard focus scrolls the page it
    // stands on, leaves the field's value alone and gives it no focus; over
    // the field that has the focus it steps the value and the page stays.
    void wheelChangesOnlyTheFocusedField_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("focused");
        for (const char *kind : {"date", "spin box", "choice", "editable choice"}) {
            QTest::addRow("%s, unfocused", kind) << kind << false;
            QTest::addRow("%s, focused", kind) << kind << true;
        }
    }

    void wheelChangesOnlyTheFocusedField()
    {
        QFETCH(QString, kind);
        QFETCH(bool, focused);
        QScrollArea area;
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        auto *other = new QLineEdit(page);
        layout->addWidget(other);
        QWidget *field = nullptr;
        if (kind == "date") {
            auto *date = new QDateEdit(QDate(2025, 11, 15), page);
            date->setDisplayFormat("dd.MM.yyyy");
            field = date;
        } else if (kind == "spin box") {
            auto *spin = new QSpinBox(page);
            spin->setValue(50);
            field = spin;
        } else {
            auto *combo = new QComboBox(page);
            combo->setEditable(kind == "editable choice");
            combo->addItems({"F01.1", "F01.2", "F01.3", "F32.1", "F33.0"});
            combo->setCurrentIndex(2);
            field = combo;
        }
        layout->addWidget(field);
        layout->addSpacing(2000);
        area.setWidget(page);
        area.resize(300, 200);
        area.show();
        QVERIFY(QTest::qWaitForWindowActive(&area));
        (focused ? field : other)->setFocus();
        auto valueOf = [field] {
            if (auto *spin = qobject_cast<QAbstractSpinBox *>(field))
                return spin->text();
            return static_cast<QComboBox *>(field)->currentText();
        };
        const QString before = valueOf();
        QScrollBar *bar = area.verticalScrollBar();
        QCOMPARE(bar->value(), 0);

        turnWheel(field, -1);
        if (focused) {
            QVERIFY2(valueOf() != before, qPrintable(valueOf()));
            QCOMPARE(bar->value(), 0);
        } else {
            QCOMPARE(valueOf(), before);
            QVERIFY(bar->value() > 0);
            QVERIFY(other->hasFocus());
        }
        QVERIFY(field->focusPolicy() != Qt::WheelFocus);
    }

    void iconFontIsRegisteredOnce()
    {
        const QFont first = FontAwesome::font(8);
        const QFont second = FontAwesome::font(12);
        QVERIFY(!first.family().isEmpty());
        QCOMPARE(second.family(), first.family());
        QVERIFY(first.family() != QFont().family());
        QCOMPARE(first.pointSize(), 8);
        QCOMPARE(second.pointSize(), 12);
        FontAwesome::load();

        int registered = 0;
        for (int id = 0; id < 20; ++id) {
            if (QFontDatabase::applicationFontFamilies(id).contains(first.family()))
                ++registered;
        }
        QCOMPARE(registered, 1);
        QCOMPARE(FontAwesome::icon(QString(QChar(0xF054))), QString(QChar(0xF054)));
    }
};

TARV_TEST_MAIN(TestWidgets)
#include "tst_widgets.moc"

/*
 * Checks small widgets and helpers of the user interface through the events a user would cause:
 * clicks, hovering, wheel turns, keyboard focus and list selection, and also how the icon font is
 * registered. Qt Test runs each private slot on its own; where a slot with the same name and the
 * ending _data exists, it fills the rows that QFETCH reads, and the slot runs once for each row.
 * The static helpers send hover events, fill a list and read a cell's colour from a grabbed
 * picture. The wheel and list tests wait for an active window first, because a widget has the
 * keyboard focus only inside one.
 */
#include "clickablewidget.h"
#include "fontawesome.h"
#include "hovereventfilter.h"
#include "listtables.h"
#include "messagebox.h"
#include "screendriver.h"
#include "testenv.h"

#include <QDateEdit>
#include <QEnterEvent>
#include <QFontDatabase>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

// A tile that counts the hover events that reach it.
class CountingTile : public QWidget
{
public:
    // An event filter that returns true keeps the event from the tile, and the counter then stays
    // at 0. So the counts show whether a filter passes events on.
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
        // Sent straight to the widget, so the result does not depend on where the real mouse
        // pointer stands. sendEvent returns only after delivery, so the event can live on the
        // stack.
        QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QApplication::sendEvent(w, &event);
    }
    static void sendLeave(QWidget *w)
    {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(w, &event);
    }

    // A list of three practices, filled afresh as after each reload.
    static void fillList(QTableView *table, QStandardItemModel *&model)
    {
        // The new model has the table as its parent. The caller's pointer comes in by reference
        // and is null on the first fill.
        auto *filled = new QStandardItemModel(3, 2, table);
        filled->setHorizontalHeaderLabels({"Bezeichnung", "Paket"});
        const QStringList names{"Praxis Nord", "Praxis Mitte", "Praxis Süd"};
        for (int row = 0; row < 3; ++row) {
            filled->setItem(row, 0, new QStandardItem(names.at(row)));
            filled->setItem(row, 1, new QStandardItem("TARV"));
        }
        replaceListModel(table, model, filled);
    }

    // The colour that fills most of a cell: its background, whatever its text.
    static QColor cellBackground(QTableView *table, int row, int column)
    {
        const QImage image = table->viewport()->grab().toImage();
        // visualRect counts in viewport coordinates, as the grabbed picture does. Cutting the cell
        // to the picture keeps pixel() in range when the cell is partly scrolled out.
        const QRect cell = table->visualRect(table->model()->index(row, column)) & image.rect();
        QHash<QRgb, int> count;
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
            for (int x = cell.left(); x <= cell.right(); ++x)
                ++count[image.pixel(x, y)];
        }
        // Iterators of a QHash dereference to the value, so the maximum is taken over the counts,
        // and key() then gives the colour. At least part of the cell must be visible: an empty
        // hash has no maximum to read.
        return QColor(std::max_element(count.cbegin(), count.cend()).key());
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
        // The click is due on the press already. The second comparison, after the release, makes
        // sure that it is not counted twice: the left button gives 1 both times, the others 0.
        QTest::mousePress(tile, Qt::MouseButton(button));
        QCOMPARE(spy.count(), clicks);
        QTest::mouseRelease(tile, Qt::MouseButton(button));
        QCOMPARE(spy.count(), clicks);
    }

    void hoverColoursTheCaption()
    {
        CountingTile tile;
        // The caption is a grandchild of the tile, so the filter has to find it by name below the
        // direct children too.
        auto *inner = new QWidget(&tile);
        auto *caption = new QLabel("Netzwerk", inner);
        caption->setObjectName("label_network");
        caption->setStyleSheet("QLabel { color: #002060; }");
        tile.installEventFilter(new HoverEventFilter("label_network", "white", "", &tile));

        sendEnter(&tile);
        QCOMPARE(caption->styleSheet(), QString("QLabel { color: white; }"));
        QCOMPARE(tile.enters, 1);

        // Other mouse events between entering and leaving must not touch the hover colour.
        QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), QPointF(2, 2), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&tile, &move);
        QTest::mousePress(&tile, Qt::LeftButton);
        QCOMPARE(caption->styleSheet(), QString("QLabel { color: white; }"));

        sendLeave(&tile);
        // Leaving does not bring back the sheet with #002060 set above: the caption ends with no
        // sheet of its own.
        QCOMPARE(caption->styleSheet(), QString());
        QCOMPARE(tile.leaves, 1);
    }

    void tileWithoutCaptionIsLeftAlone()
    {
        // No label here has the name the filter looks for. It must leave the other label's sheet
        // as it is and still let both events through to the tile.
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

    // The wheel steps a field only while it has the keyboard focus and the
    // user gave it that focus (a click, Tab, a key typed into it); over any
    // other field it scrolls the page it stands on, leaves the value alone
    // and gives it no focus. The focus a window opens with, the one the
    // program sets and the one Qt moves on from a hidden field are no
    // user's; leaving for another window and coming back changes nothing.
    void wheelChangesOnlyTheFocusedField_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("steps");
        // The test picks its steps by these texts, partly by how they begin or end, so a changed
        // wording needs the same change there. Four kinds times fourteen ways give 56 rows.
        const QList<QPair<const char *, bool>> ways = {
            {"elsewhere", false},
            {"on opening", false},
            {"on opening, then clicked", true},
            {"on opening, away and back", false},
            {"by the program", false},
            {"by the program, then a key", true},
            {"by the program, then a modifier key", false},
            {"moved on from a hidden field", false},
            {"clicked", true},
            {"clicked, away and back", true},
            {"clicked, then a click beside it", false},
            {"clicked, then a question answered", false},
            {"tab", true},
            {"backtab", true},
        };
        for (const char *kind : {"date", "spin box", "choice", "editable choice"}) {
            for (const auto &[focus, steps] : ways)
                QTest::addRow("%s, %s", kind, focus) << kind << focus << steps;
        }
    }

    void wheelChangesOnlyTheFocusedField()
    {
        QFETCH(QString, kind);
        QFETCH(QString, focus);
        QFETCH(bool, steps);
        QScrollArea area;
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        // In the tab order as on the page: before, the field, after.
        auto *before = new QLineEdit(page);
        QWidget *field = nullptr;
        if (kind == "date") {
            auto *date = new QDateEdit(QDate(2025, 11, 15), page);
            date->setDisplayFormat("dd.MM.yyyy");
            field = date;
        } else if (kind == "spin box") {
            auto *spin = new QSpinBox(page);
            // Away from the limits, 0 and 99 by default, so that a wheel step in either direction
            // would show.
            spin->setValue(50);
            field = spin;
        } else {
            auto *combo = new QComboBox(page);
            combo->setEditable(kind == "editable choice");
            combo->addItems({"F01.1", "F01.2", "F01.3", "F32.1", "F33.0"});
            combo->setCurrentIndex(2);
            field = combo;
        }
        auto *after = new QLineEdit(page);
        layout->addWidget(before);
        layout->addWidget(field);
        layout->addWidget(after);
        // Far taller than the 200 pixel window, so the scroll bar has room to move.
        layout->addSpacing(2000);
        // The area takes the page over and deletes it later. The layout has to be set on the page
        // before this call.
        area.setWidget(page);
        area.resize(300, 200);
        // The window gives the focus to the first in its tab order.
        if (focus.startsWith("on opening"))
            before->setFocusPolicy(Qt::NoFocus);
        area.show();
        QVERIFY(QTest::qWaitForWindowActive(&area));
        // Null for a choice that is not editable; the click below uses it only for the other
        // kinds.
        auto *line = field->findChild<QLineEdit *>();
        auto click = [field, line] {
            if (qobject_cast<QAbstractSpinBox *>(field) || static_cast<QComboBox *>(field)->isEditable()) {
                QTest::mouseClick(line, Qt::LeftButton);
                return;
            }
            // The choice list opens on the click; Escape closes it again.
            QTest::mouseClick(field, Qt::LeftButton);
            QTRY_VERIFY(QApplication::activePopupWidget());
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
            QTRY_VERIFY(!QApplication::activePopupWidget());
        };
        // A window becomes active only some time after it is asked to, so both changes are waited
        // for. Otherwise the focus might never have left the field.
        auto awayAndBack = [&area] {
            QWidget other;
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
            other.close();
            area.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&area));
        };
        if (focus == "elsewhere") {
            QTest::mouseClick(before, Qt::LeftButton);
        } else if (focus == "on opening, then clicked") {
            click();
        } else if (focus == "on opening, away and back") {
            awayAndBack();
        } else if (focus.startsWith("by the program")) {
            field->setFocus();
            // "a modifier key" does not end with "a key", so that row falls through to the next
            // branch.
            if (focus.endsWith("a key"))
                QTest::keyClick(field, Qt::Key_Right);
            else if (focus.endsWith("a modifier key"))
                QTest::keyClick(field, Qt::Key_Alt);
        } else if (focus == "moved on from a hidden field") {
            QTest::mouseClick(before, Qt::LeftButton);
            // Hiding the widget that has the focus makes Qt pass it to the next one in the tab
            // order, which is the field.
            before->hide();
        } else if (focus.startsWith("clicked")) {
            click();
            if (focus.endsWith("away and back")) {
                awayAndBack();
            } else if (focus.endsWith("a click beside it")) {
                // The page's background takes no focus.
                QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(page->width() - 2, page->height() - 2));
            } else if (focus.endsWith("a question answered")) {
                ModalDriver driver;
                // The answer is set up before the box opens, because showBox returns only once the
                // box is closed. That nothing is pending afterwards proves the answer was used.
                driver.press(QMessageBox::Yes);
                showBox(QMessageBox::Question, "Weiter?", "Frage", QMessageBox::Yes | QMessageBox::No);
                QCOMPARE(driver.pending(), 0);
                area.activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(&area));
            }
        } else if (focus == "tab") {
            QTest::mouseClick(before, Qt::LeftButton);
            QTest::keyClick(before, Qt::Key_Tab);
        } else if (focus == "backtab") {
            QTest::mouseClick(after, Qt::LeftButton);
            QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
        }
        // A failed check inside a lambda returns only from the lambda. Without this the test would
        // go on with a focus that was never set up.
        if (QTest::currentTestFailed())
            return;
        // Even most rows that must not step have the focus in the field here, so what decides is
        // how it came there.
        QCOMPARE(field->hasFocus(), focus != "elsewhere");
        auto valueOf = [field] {
            if (auto *spin = qobject_cast<QAbstractSpinBox *>(field))
                return spin->text();
            return static_cast<QComboBox *>(field)->currentText();
        };
        // Read only now, since the keys and clicks above may have changed the value themselves.
        const QString shown = valueOf();
        QScrollBar *bar = area.verticalScrollBar();
        // Moving the focus may have scrolled the page. From 0, a downward turn that reaches the
        // page shows as a value above 0.
        bar->setValue(0);

        turnWheel(field, -1);
        // The turn goes either to the field or to the page, not to both.
        if (steps) {
            QVERIFY2(valueOf() != shown, qPrintable(valueOf()));
            QCOMPARE(bar->value(), 0);
        } else {
            QCOMPARE(valueOf(), shown);
            QVERIFY(bar->value() > 0);
        }
        QCOMPARE(field->hasFocus(), focus != "elsewhere");
        // With this policy Qt itself would give the field the focus on a wheel turn.
        QVERIFY(field->focusPolicy() != Qt::WheelFocus);
    }

    // A list shows a row as chosen only when it is: after a reload (as after
    // "Datenbank abmelden") and after Ctrl+click has taken the selection
    // back, the cell that keeps the keyboard focus looks like every other
    // unselected cell, not filled in a blue close to the selection's. A
    // selected row keeps the selection's colour.
    void unselectedFocusedCellLooksUnselected_data()
    {
        // Both ways lead to the same state: a current cell with the keyboard focus and no selected
        // row.
        QTest::addColumn<bool>("reload");
        QTest::newRow("after a reload") << true;
        QTest::newRow("after Ctrl+click") << false;
    }

    void unselectedFocusedCellLooksUnselected()
    {
        QFETCH(bool, reload);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *field = new QLineEdit(&window);
        auto *table = new QTableView(&window);
        layout->addWidget(field);
        layout->addWidget(table);
        QStandardItemModel *model = nullptr;
        fillList(table, model);
        window.resize(500, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        // Into the list by keyboard, and a row chosen there.
        QTest::keyClick(field, Qt::Key_Tab);
        QVERIFY(table->hasFocus());
        QTest::keyClick(table, Qt::Key_Down);
        // Entering by Tab makes row 0 current, so a single Down chooses row 1.
        QCOMPARE(selectedRow(table).row(), 1);
        // Also proves that the selection's colour can be seen in the grabbed picture; without
        // that, the comparisons of unselected cells would say little.
        QCOMPARE(cellBackground(table, 1, 1), QColor("#dfe6ff"));

        if (reload) {
            // Reloaded while the focus is elsewhere (a box asked first),
            // which then comes back.
            field->setFocus();
            fillList(table, model);
            QTest::keyClick(field, Qt::Key_Tab);
        } else {
            const QPoint cell = table->visualRect(table->model()->index(1, 0)).center();
            // The position comes from visualRect, so the click goes to the viewport and not to the
            // table around it. Ctrl toggles the row chosen above, which takes its selection back.
            QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier, cell);
        }
        QVERIFY(table->hasFocus());
        QVERIFY(table->currentIndex().isValid());
        QVERIFY(!selectedRow(table).isValid());
        const int focused = table->currentIndex().row();
        // A row without the focus to compare with: row 2 when row 0 or 1 has it, row 1 when row 2
        // has it.
        const int other = focused == 2 ? 1 : 2;
        const QColor unselected = cellBackground(table, other, 0);
        QCOMPARE(cellBackground(table, focused, table->currentIndex().column()), unselected);
        QCOMPARE(cellBackground(table, focused, 1), unselected);

        // Selecting again must bring the colour back, in the focused cell as well as beside it.
        // The row reached depends on the case, so it is asked for and not fixed.
        QTest::keyClick(table, Qt::Key_Down);
        QVERIFY(selectedRow(table).isValid());
        QCOMPARE(cellBackground(table, selectedRow(table).row(), 0), QColor("#dfe6ff"));
        QCOMPARE(cellBackground(table, selectedRow(table).row(), 1), QColor("#dfe6ff"));
    }

    void iconFontIsRegisteredOnce()
    {
        const QFont first = FontAwesome::font(8);
        const QFont second = FontAwesome::font(12);
        QVERIFY(!first.family().isEmpty());
        QCOMPARE(second.family(), first.family());
        // The default family would mean that the text is not drawn in the icon font.
        QVERIFY(first.family() != QFont().family());
        QCOMPARE(first.pointSize(), 8);
        QCOMPARE(second.pointSize(), 12);
        // Loading once more by hand, after two calls of font(), must not add another registration.
        FontAwesome::load();

        int registered = 0;
        // Qt numbers application fonts from 0 and returns an empty list for an unused number, so a
        // second registration among the first twenty would raise the count to 2.
        for (int id = 0; id < 20; ++id) {
            if (QFontDatabase::applicationFontFamilies(id).contains(first.family()))
                ++registered;
        }
        QCOMPARE(registered, 1);
        QCOMPARE(FontAwesome::icon(QString(QChar(0xF054))), QString(QChar(0xF054)));
    }
};

// The include below brings in the meta-object code, which is needed because the class with
// Q_OBJECT stands in a source file and not in a header.
TARV_TEST_MAIN(TestWidgets)
#include "tst_widgets.moc"

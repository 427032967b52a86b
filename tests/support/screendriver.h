#pragma once

#include "modaldriver.h"
#include "testenv.h"
#include "textinput.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest>

// Small steps the screen tests take on panes and dialogs, by object name.

inline void clickButton(QWidget *parent, const char *name)
{
    auto *button = parent->findChild<QPushButton *>(name);
    QVERIFY2(button, name);
    button->click();
}

inline QTableView *tableOf(QWidget *screen)
{
    return screen->findChild<QTableView *>("table_data");
}

inline void clickCell(QWidget *screen, int row, int column = 0)
{
    QTableView *table = tableOf(screen);
    const QRect cell = table->visualRect(table->model()->index(row, column));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
}

// Moves a list table's selection as a user does: keys pressed in the table
// ("Down", "Ctrl+End", "PgUp": as QKeySequence names them), or "empty": a
// click on its empty area below the last row.
inline void moveInTable(QTableView *table, const QString &move)
{
    if (move == "empty") {
        const QPoint below(4, table->viewport()->height() - 4);
        QVERIFY2(!table->indexAt(below).isValid(), "the table has no empty area below its rows");
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, below);
        return;
    }
    const QKeySequence keys = QKeySequence::fromString(move);
    QVERIFY2(keys.count() == 1, qPrintable(move));
    QTest::keyClick(table, keys[0].key(), keys[0].keyboardModifiers());
}

inline int rowWithText(QWidget *screen, const QString &text)
{
    QAbstractItemModel *model = tableOf(screen)->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, 0).data().toString() == text)
            return row;
    }
    return -1;
}

inline QStringList tableRow(QWidget *screen, int row)
{
    QAbstractItemModel *model = tableOf(screen)->model();
    QStringList cells;
    for (int column = 0; column < model->columnCount(); ++column)
        cells.append(model->index(row, column).data().toString());
    return cells;
}

inline QStringList columnTexts(QWidget *screen, int column)
{
    QAbstractItemModel *model = tableOf(screen)->model();
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts.append(model->index(row, column).data().toString());
    return texts;
}

// Types into line edits, picks combo-box items by their text and checks
// radio buttons (any value), all found by object name.
inline void fillIn(QWidget *dialog, const QList<QPair<const char *, QString>> &values)
{
    for (const auto &[name, value] : values) {
        QWidget *widget = dialog->findChild<QWidget *>(name);
        QVERIFY2(widget, name);
        if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
            edit->setText(value);
        } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
            const int index = combo->findText(value);
            QVERIFY2(index >= 0, qPrintable(value));
            combo->setCurrentIndex(index);
        } else if (auto *radio = qobject_cast<QRadioButton *>(widget)) {
            radio->setChecked(true);
        } else {
            QFAIL(name);
        }
    }
}

inline QString textOf(QWidget *dialog, const char *name)
{
    if (auto *edit = dialog->findChild<QLineEdit *>(name))
        return edit->text();
    if (auto *combo = dialog->findChild<QComboBox *>(name))
        return combo->currentText();
    return QStringLiteral("<missing %1>").arg(name);
}

inline QString checkedGender(QWidget *dialog)
{
    for (const char *name : {"mannlich_field", "weiblich_field", "divers_field"}) {
        if (dialog->findChild<QRadioButton *>(name)->isChecked())
            return name;
    }
    return QString();
}

inline bool sameBox(const ModalDriver::Box &box, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    return box.icon == icon && box.title == title && box.text == text;
}

inline QString describe(const QList<ModalDriver::Box> &boxes)
{
    QStringList lines;
    for (const ModalDriver::Box &box : boxes)
        lines.append(QString("[%1] %2: %3").arg(int(box.icon)).arg(box.title, box.text));
    return lines.join(" | ");
}

// Pastes text into an input (a line edit or a date edit) through the
// clipboard, as a user does: "ctrl+v", "shift+ins" or "menu" (the entry of
// its context menu). false when the context menu had no such entry.
inline bool pasteInto(QWidget *input, const QString &text, const QString &way = "ctrl+v")
{
    QGuiApplication::clipboard()->setText(text);
    input->setFocus();
    if (way == "ctrl+v") {
        QTest::keyClick(input, Qt::Key_V, Qt::ControlModifier);
        return true;
    }
    if (way == "shift+ins") {
        QTest::keyClick(input, Qt::Key_Insert, Qt::ShiftModifier);
        return true;
    }
    // The entry is known by its shortcut, in any language.
    const QString shortcut = "\t" + QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    bool chosen = false;
    QTimer::singleShot(0, input, [&chosen, shortcut] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *action : menu->actions()) {
            if (!chosen && action->text().endsWith(shortcut)) {
                chosen = true;
                action->trigger();
            }
        }
        menu->close();
    });
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(2, 2), input->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(input, &menuEvent);
    return chosen;
}

// Keys as a user gives them to a date edit: \b Backspace, \t Tab, < Left,
// | a click at the right end of its text (on the year), any other as typed.
inline void typeIntoDate(QDateTimeEdit *edit, const QString &keys)
{
    auto *line = edit->findChild<QLineEdit *>();
    for (const QChar key : keys) {
        if (key == '\b')
            QTest::keyClick(edit, Qt::Key_Backspace);
        else if (key == '\t')
            QTest::keyClick(edit, Qt::Key_Tab);
        else if (key == '<')
            QTest::keyClick(edit, Qt::Key_Left);
        else if (key == '|')
            QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(line->width() - 2, line->height() / 2));
        else
            QTest::keyClick(edit, key.toLatin1());
    }
}

// Gives the input of a shown form the focus as a user does (a click; a
// choice list opens on it and is closed again with Escape), then presses
// Enter there (Key_Enter: the keypad's). The object names of the form's
// push buttons that Enter pressed, in order.
inline QStringList pressEnterIn(QWidget *input, Qt::Key key = Qt::Key_Return)
{
    QWidget *form = input->window();
    form->show();
    form->activateWindow();
    if (!QTest::qWaitForWindowActive(form))
        return {"<" + form->objectName() + " not active>"};
    auto *combo = qobject_cast<QComboBox *>(input);
    if (qobject_cast<QAbstractSpinBox *>(input) || (combo && combo->isEditable())) {
        QTest::mouseClick(input->findChild<QLineEdit *>(), Qt::LeftButton);
    } else {
        QTest::mouseClick(input, Qt::LeftButton);
        if (combo && QApplication::activePopupWidget())
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    }
    if (!input->hasFocus())
        return {"<" + input->objectName() + " without the focus>"};
    QStringList pressed;
    QList<QMetaObject::Connection> watching;
    for (QPushButton *button : form->findChildren<QPushButton *>())
        watching << QObject::connect(button, &QPushButton::clicked, form,
                                     [&pressed, name = button->objectName()] { pressed << name; });
    QTest::keyClick(input, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    for (const QMetaObject::Connection &connection : std::as_const(watching))
        QObject::disconnect(connection);
    return pressed;
}

// Notches of the mouse wheel (positive: away from the user, up) with the
// pointer resting at pos in widget (its centre when null), delivered as the
// platform's are: the widget under the pointer, or the first of its parents
// that takes the focus by the wheel, gets the focus; then the event goes to
// the widget under the pointer and on up its parents until one accepts it.
inline void turnWheel(QWidget *widget, int notches, QPoint pos = QPoint())
{
    QWidget *window = widget->window();
    const QPoint inWindow = widget->mapTo(window, pos.isNull() ? widget->rect().center() : pos);
    const QPointF global = window->mapToGlobal(inWindow);
    QWidget *target = window->childAt(inWindow);
    if (!target)
        target = window;
    QVERIFY2(target == widget || widget->isAncestorOf(target),
             qPrintable(widget->objectName() + " is not under the pointer, " + target->objectName() + " is"));
    for (QWidget *w = target; w && !w->hasFocus(); w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (w->isEnabled() && (w->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus) {
            w->setFocus(Qt::MouseFocusReason);
            break;
        }
    }
    for (QWidget *w = target; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        QWheelEvent event(w->mapFromGlobal(global), global, QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &event);
        if (event.isAccepted() || w->testAttribute(Qt::WA_NoMousePropagation))
            break;
    }
}

// The form's text inputs against the columns of table in the selected
// practice database: each line edit of the form (but the named exceptions,
// which hold no text column) is mapped to a character column and takes
// exactly as many characters as that column holds.
inline void checkColumnLimits(QWidget *form, const QList<ColumnInput> &inputs, const QString &table,
                              const QStringList &exceptions = {})
{
    QMap<QString, QVariant> lengths;
    for (const QVariantList &row : testenv::practiceRows(
             "SELECT column_name, character_maximum_length FROM information_schema.columns "
             "WHERE table_schema = current_schema() AND table_name = '" + table + "'"))
        lengths.insert(row.at(0).toString(), row.at(1));
    QVERIFY2(!lengths.isEmpty(), qPrintable(table));

    QStringList mapped;
    for (const ColumnInput &input : inputs) {
        const QString where = table + "." + input.column;
        QVERIFY2(lengths.contains(input.column), qPrintable(where));
        QVERIFY2(!lengths.value(input.column).isNull(), qPrintable(where + " has no length"));
        auto *edit = form->findChild<QLineEdit *>(input.objectName);
        QVERIFY2(edit, input.objectName);
        QVERIFY2(edit->maxLength() == lengths.value(input.column).toInt(),
                 qPrintable(QString("%1 takes %2, %3 holds %4")
                                .arg(input.objectName)
                                .arg(edit->maxLength())
                                .arg(where, lengths.value(input.column).toString())));
        mapped.append(input.objectName);
    }
    for (QLineEdit *edit : form->findChildren<QLineEdit *>()) {
        if (qobject_cast<QAbstractSpinBox *>(edit->parentWidget()) || qobject_cast<QComboBox *>(edit->parentWidget()))
            continue;
        QVERIFY2(mapped.contains(edit->objectName()) || exceptions.contains(edit->objectName()),
                 qPrintable(edit->objectName() + " has no column"));
    }
}

/*
 * Lets Enter in a one-line field click a screen's button. A key press the field ignores travels up
 * through its parents to the screen, where the installed filter checks key, focus widget and
 * button before clicking.
 */
#include "enterkey.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace {

// A null widget gives false, since qobject_cast passes null through.
bool isOneLineField(const QWidget *widget)
{
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget)
           || qobject_cast<const QComboBox *>(widget);
}

// Sees the Enter a field left unused on its way up to the screen.
class EnterPresses : public QObject
{
public:
    EnterPresses(QWidget *screen, QPushButton *button) : QObject(screen), button(button) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // Enter on the number pad counts with or without the keypad modifier; Shift, Ctrl or Alt
        // rules out either key.
        const bool enter =
            (key->key() == Qt::Key_Return && key->modifiers() == Qt::NoModifier)
            || (key->key() == Qt::Key_Enter && (key->modifiers() | Qt::KeypadModifier) == Qt::KeypadModifier);
        // The window's focus widget is the one the key was typed into.
        const QWidget *typedInto = static_cast<QWidget *>(watched)->window()->focusWidget();
        if (!enter || !isOneLineField(typedInto) || !button || !button->isVisible() || !button->isEnabled())
            return false;
        button->click();
        // Consumes the key, so it goes no further up.
        return true;
    }

private:
    QPointer<QPushButton> button;
};

} // namespace

void pressOnEnter(QWidget *screen, QPushButton *button)
{
    // The screen owns the filter as its parent and deletes it.
    screen->installEventFilter(new EnterPresses(screen, button));
}

#include "wheelrule.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QWheelEvent>

namespace {

bool isField(const QWidget *widget)
{
    return qobject_cast<const QAbstractSpinBox *>(widget) || qobject_cast<const QComboBox *>(widget);
}

// The field the widget is or belongs to (its line edit); none past its
// window, so a choice list's pop-up scrolls as a list does.
QWidget *fieldOf(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (isField(w))
            return w;
    }
    return nullptr;
}

bool hasFocusWithin(const QWidget *field)
{
    const QWidget *focus = QApplication::focusWidget();
    return focus && (focus == field || field->isAncestorOf(focus));
}

// Set on a field while the focus it holds is one the user gave it.
constexpr const char *userFocusMark = "focusGivenByUser";

bool hasUserFocus(const QWidget *field)
{
    return field->property(userFocusMark).toBool();
}

void markUserFocus(QWidget *field, bool given)
{
    if (hasUserFocus(field) != given)
        field->setProperty(userFocusMark, given);
}

// What the page or list around the field scrolls: the viewport of the
// nearest scroll area it stands in.
QWidget *scrolledViewport(const QWidget *field)
{
    for (QWidget *w = field->parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w))
            return area->viewport();
    }
    return nullptr;
}

// A user scrolling down a form with the pointer resting on a field changed
// its answer with every notch, unseen; and a field that only had the focus
// because its window opened with it did the same.
class WheelRule : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        switch (event->type()) {
        case QEvent::Polish:
            // Qt gives fields the focus on the wheel, before anything sees
            // the wheel event: they take it by a click or Tab only.
            if (isField(widget) && widget->focusPolicy() == Qt::WheelFocus)
                widget->setFocusPolicy(Qt::StrongFocus);
            return false;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
                tabKeyDown = true;
            // A modifier alone, as on the way to a shortcut, types nothing.
            if (!isModifierKey(key))
                noteTouch(widget);
            return false;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            noteTouch(widget);
            endClaimOutside(widget);
            return false;
        case QEvent::Show:
            // A question or message over the window: back from it, the field
            // holds the focus again without the user having given it.
            if (widget->isWindow() && widget->isModal())
                endWheelClaim();
            return false;
        case QEvent::KeyRelease:
            tabKeyDown = false;
            return false;
        case QEvent::FocusIn:
            if (QWidget *field = fieldOf(widget))
                noteFocusIn(field, static_cast<QFocusEvent *>(event)->reason());
            return false;
        case QEvent::Wheel:
            return keepFromField(widget, static_cast<QWheelEvent *>(event));
        default:
            return false;
        }
    }

private:
    // Qt moves the focus with the Tab reason also when the focused field is
    // hidden, as on a page change; only a Tab key pressed is the user's.
    bool tabKeyDown = false;

    // A click on a field or a key typed into it touches it, also when it
    // held the focus already.
    static void noteTouch(QWidget *widget)
    {
        if (QWidget *field = fieldOf(widget); field && hasFocusWithin(field))
            markUserFocus(field, true);
    }

    // A click anywhere outside the focused field (on a step tab, a page's
    // background, a label: things that take no focus and so leave it there)
    // shows the user has turned elsewhere. A pop-up belongs to the field
    // that opened it, as a choice list's list does.
    static void endClaimOutside(QWidget *clicked)
    {
        QWidget *focus = QApplication::focusWidget();
        QWidget *field = focus ? fieldOf(focus) : nullptr;
        if (!field || clicked == field || field->isAncestorOf(clicked)
            || clicked->window()->windowType() == Qt::Popup)
            return;
        markUserFocus(field, false);
    }

    static bool isModifierKey(int key)
    {
        return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta
               || key == Qt::Key_AltGr;
    }

    // How the field came by the focus decides; leaving it does not, since
    // any way back in is looked at again.
    void noteFocusIn(QWidget *field, Qt::FocusReason reason)
    {
        switch (reason) {
        case Qt::ActiveWindowFocusReason:
        case Qt::PopupFocusReason:
            // Back from another window or a pop-up: as it was before (a
            // modal one has ended the claim when it opened).
            return;
        case Qt::MouseFocusReason:
        case Qt::ShortcutFocusReason:
            markUserFocus(field, true);
            return;
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
            markUserFocus(field, tabKeyDown);
            return;
        default:
            // Set by the program: on opening a window or a page, or after
            // a check that points at the field.
            markUserFocus(field, false);
            return;
        }
    }

    bool keepFromField(QWidget *widget, QWheelEvent *wheel)
    {
        QWidget *field = fieldOf(widget);
        if (!field || (hasFocusWithin(field) && hasUserFocus(field)))
            return false;
        if (QWidget *viewport = scrolledViewport(field)) {
            QWheelEvent passed(viewport->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                               wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                               wheel->phase(), wheel->inverted(), wheel->source(), wheel->pointingDevice());
            QCoreApplication::sendEvent(viewport, &passed);
        }
        // Taken here: the field's parents must not get it a second time.
        wheel->accept();
        return true;
    }
};

} // namespace

void endWheelClaim()
{
    if (QWidget *focus = QApplication::focusWidget()) {
        if (QWidget *field = fieldOf(focus))
            markUserFocus(field, false);
    }
}

void keepWheelToFocusedFields()
{
    const QString name = "wheelRule";
    if (qApp->findChild<QObject *>(name, Qt::FindDirectChildrenOnly))
        return;
    auto *rule = new WheelRule(qApp);
    rule->setObjectName(name);
    qApp->installEventFilter(rule);
}

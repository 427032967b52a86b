#include "wheelrule.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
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
// its answer with every notch, unseen.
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
        if (event->type() == QEvent::Polish) {
            // Qt gives fields the focus on the wheel, before anything sees
            // the wheel event: they take it by a click or Tab only.
            if (isField(widget) && widget->focusPolicy() == Qt::WheelFocus)
                widget->setFocusPolicy(Qt::StrongFocus);
            return false;
        }
        if (event->type() != QEvent::Wheel)
            return false;
        QWidget *field = fieldOf(widget);
        if (!field || hasFocusWithin(field))
            return false;
        auto *wheel = static_cast<QWheelEvent *>(event);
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

void keepWheelToFocusedFields()
{
    const QString name = "wheelRule";
    if (qApp->findChild<QObject *>(name, Qt::FindDirectChildrenOnly))
        return;
    auto *rule = new WheelRule(qApp);
    rule->setObjectName(name);
    qApp->installEventFilter(rule);
}

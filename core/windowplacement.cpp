#include "windowplacement.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

// Fits each window as it goes onto the screen: when its platform window is
// shown, after the widget has taken its size and Qt has placed it (a message
// box sizes itself only then), and before the user sees it.
class WindowsOnScreen : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        auto *shown = qobject_cast<QWindow *>(watched);
        if (!shown)
            return false;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            const Qt::WindowType type = window->windowType();
            if (window->windowHandle() == shown && (type == Qt::Window || type == Qt::Dialog))
                fitIntoScreen(window);
        }
        return false;
    }
};

} // namespace

void fitIntoScreen(QWidget *window)
{
    const QScreen *screen = window->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // The frame (title bar and borders) counts; it is known once the window
    // is on the screen.
    const QSize frame = window->frameGeometry().size() - window->size();
    const QSize size = window->size().boundedTo(available.size() - frame).expandedTo(window->minimumSize());
    if (size != window->size())
        window->resize(size);
    const QSize outer = size + frame;
    const QPoint at(std::clamp(window->x(), available.left(), std::max(available.left(), available.right() + 1 - outer.width())),
                    std::clamp(window->y(), available.top(), std::max(available.top(), available.bottom() + 1 - outer.height())));
    if (at != window->pos())
        window->move(at);
}

void keepWindowsOnScreen()
{
    qApp->installEventFilter(new WindowsOnScreen(qApp));
}

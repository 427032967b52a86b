#include "windowplacement.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {

// The window manager's frame (title bar and borders) around a window, as far
// as it is known. The platform window learns it first; the widget's own
// frame geometry follows only with its next move or resize.
QMargins frameOf(const QWidget *window)
{
    const QWindow *handle = window->windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

bool frameKnown(const QWidget *window)
{
    return !frameOf(window).isNull() || window->windowFlags().testFlag(Qt::FramelessWindowHint);
}

// Every event of the X platform starts with its kind (the top bit marks one
// sent by another client); a configure notification tells a window where it
// stands and how large it is, also within its window manager's frame.
bool isConfigureNotify(const QByteArray &eventType, const void *message)
{
    constexpr quint8 configureNotify = 22;
    return eventType == "xcb_generic_event_t" && (*static_cast<const quint8 *>(message) & 0x7f) == configureNotify;
}

// Fits each window as it goes onto the screen: when its platform window is
// shown, after the widget has taken its size and Qt has placed it (a message
// box sizes itself only then), and before the user sees it. Under a window
// manager the frame is usually not known then, and a window shown before any
// manager runs (at a session's start) gets its frame only once one does,
// maybe without being moved or resized, its title bar then above the screen.
// So the window is fitted again as soon as its frame is known, however late.
// On X the frame becomes known with a configure notification (the manager
// has put the window into its frame), after which Qt asks afresh; Qt makes
// no event of it while the window's own place and size stay, so the
// notifications themselves are watched.
class WindowsOnScreen : public QObject, public QAbstractNativeEventFilter
{
public:
    explicit WindowsOnScreen(QObject *parent) : QObject(parent)
    {
        // After Qt has taken in the notification.
        frameCheck.setSingleShot(true);
        frameCheck.setInterval(0);
        connect(&frameCheck, &QTimer::timeout, this, &WindowsOnScreen::fitFramed);
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (!awaiting.isEmpty() && isConfigureNotify(eventType, message))
            frameCheck.start();
        return false;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Show:
            if (auto *shown = qobject_cast<QWindow *>(watched))
                fitShown(shown);
            return false;
        case QEvent::Hide:
            awaiting.removeIf([watched](const QPointer<QWidget> &window) { return !window || window == watched; });
            return false;
        default:
            return false;
        }
    }

private:
    void fitShown(QWindow *shown)
    {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            const Qt::WindowType type = window->windowType();
            if (window->windowHandle() != shown || (type != Qt::Window && type != Qt::Dialog))
                continue;
            fitIntoScreen(window);
            if (!frameKnown(window) && !awaiting.contains(window))
                awaiting.append(window);
        }
    }

    void fitFramed()
    {
        // Taken off the list first: fitting moves the window, which comes
        // back here.
        const QList<QPointer<QWidget>> windows = std::exchange(awaiting, {});
        for (const QPointer<QWidget> &window : windows) {
            if (!window || !window->isVisible())
                continue;
            if (frameKnown(window))
                fitIntoScreen(window);
            else
                awaiting.append(window);
        }
    }

    // Shown windows whose frame is not known yet, until they are hidden.
    QList<QPointer<QWidget>> awaiting;
    QTimer frameCheck;
};

} // namespace

void fitIntoScreen(QWidget *window)
{
    const QScreen *screen = window->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // The frame counts; it is known once the window manager has framed the
    // window. Placed by its inner area: the widget's move counts the frame
    // as the widget knows it, which may still be none.
    const QMargins frame = frameOf(window);
    const QSize frameSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    const QPoint inner(frame.left(), frame.top());
    const QSize size = window->size().boundedTo(available.size() - frameSize).expandedTo(window->minimumSize());
    const QSize outer = size + frameSize;
    const QPoint framed = window->geometry().topLeft() - inner;
    const QPoint at(std::clamp(framed.x(), available.left(), std::max(available.left(), available.right() + 1 - outer.width())),
                    std::clamp(framed.y(), available.top(), std::max(available.top(), available.bottom() + 1 - outer.height())));
    const QRect placed(at + inner, size);
    if (placed != window->geometry())
        window->setGeometry(placed);
}

void keepWindowsOnScreen()
{
    auto *keeper = new WindowsOnScreen(qApp);
    qApp->installEventFilter(keeper);
    qApp->installNativeEventFilter(keeper);
}

#include "windowplacement.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {

// A window shown without its frame is placed again once the window manager
// has given it one, as the frame (a title bar put above the client area's
// top) can push it off the screen. Its first framed move, resize or exposure
// tells; for a short while after showing, a check at short intervals looks
// too, in case the frame came without any of them.
constexpr int frameCheckForMs = 3000;
constexpr int frameCheckMs = 50;

bool frameKnown(QWidget *window)
{
    return window->frameGeometry() != window->geometry() || window->windowFlags().testFlag(Qt::FramelessWindowHint);
}

// Fits each window as it goes onto the screen: when its platform window is
// shown, after the widget has taken its size and Qt has placed it (a message
// box sizes itself only then), and before the user sees it. Under a window
// manager the frame is usually not known then: the window is fitted again
// once it is, however late (a start that holds the event loop for seconds),
// on its first move, resize or exposure with the frame known, or when the
// short check after showing finds it.
class WindowsOnScreen : public QObject
{
public:
    explicit WindowsOnScreen(QObject *parent) : QObject(parent)
    {
        frameCheck.setInterval(frameCheckMs);
        connect(&frameCheck, &QTimer::timeout, this, &WindowsOnScreen::fitFramed);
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
            if (!awaiting.isEmpty())
                awaiting.removeIf([watched](const Awaiting &entry) { return !entry.window || entry.window == watched; });
            return false;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Expose:
            if (!awaiting.isEmpty() && isAwaited(watched))
                fitFramed();
            return false;
        default:
            return false;
        }
    }

private:
    struct Awaiting
    {
        QPointer<QWidget> window;
        QElapsedTimer since;
    };

    void fitShown(QWindow *shown)
    {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            const Qt::WindowType type = window->windowType();
            if (window->windowHandle() != shown || (type != Qt::Window && type != Qt::Dialog))
                continue;
            fitIntoScreen(window);
            if (!frameKnown(window)) {
                awaiting.removeIf([window](const Awaiting &entry) { return !entry.window || entry.window == window; });
                Awaiting entry{window, {}};
                entry.since.start();
                awaiting.append(entry);
                frameCheck.start();
            }
        }
    }

    bool isAwaited(QObject *watched) const
    {
        for (const Awaiting &entry : awaiting) {
            if (entry.window && (entry.window == watched || entry.window->windowHandle() == watched))
                return true;
        }
        return false;
    }

    void fitFramed()
    {
        // Taken off the list first: fitting moves the window, which comes
        // back here.
        const QList<Awaiting> entries = std::exchange(awaiting, {});
        bool recentlyShown = false;
        for (const Awaiting &entry : entries) {
            if (!entry.window || !entry.window->isVisible())
                continue;
            if (frameKnown(entry.window)) {
                fitIntoScreen(entry.window);
            } else {
                // Awaited until hidden: only the timed check ends.
                awaiting.append(entry);
                recentlyShown = recentlyShown || entry.since.elapsed() < frameCheckForMs;
            }
        }
        if (!recentlyShown)
            frameCheck.stop();
    }

    QList<Awaiting> awaiting;
    QTimer frameCheck;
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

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
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include <xcb/xcb.h>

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
// sent by another client). A window manager frames a window, places it and
// shows it with events of these kinds to the window: a configure
// notification (where it stands, also within the frame), the window mapped,
// and a part of it to be drawn (once the frame is shown).
bool mayHaveBeenFramed(const QByteArray &eventType, const void *message)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const int kind = *static_cast<const quint8 *>(message) & 0x7f;
    return kind == XCB_CONFIGURE_NOTIFY || kind == XCB_MAP_NOTIFY || kind == XCB_EXPOSE;
}

struct FreeReply
{
    void operator()(void *reply) const { std::free(reply); }
};
template <typename Reply>
using XReply = std::unique_ptr<Reply, FreeReply>;

// Where the window's inner area really stands on the X server, once it is to
// be seen there: under a window manager once the manager has placed it in
// its frame and shown that. Asked of the server itself, as Qt's own record
// of a window's place was taken when its last configure notification came
// in, which may have been while the manager was still framing it (the frame
// not yet where it goes). Nothing while the window is not to be seen, or on
// another platform.
std::optional<QRect> shownOnServer(const QWidget *window)
{
    const auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return std::nullopt;
    xcb_connection_t *connection = x11->connection();
    const auto id = xcb_window_t(window->winId());
    const xcb_get_window_attributes_cookie_t attributesAsked = xcb_get_window_attributes(connection, id);
    const xcb_get_geometry_cookie_t geometryAsked = xcb_get_geometry(connection, id);
    const XReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, attributesAsked, nullptr));
    const XReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(connection, geometryAsked, nullptr));
    if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return std::nullopt;
    const XReply<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, id, geometry->root, 0, 0), nullptr));
    if (!at)
        return std::nullopt;
    // The server counts device pixels, Qt those of its scale, from the
    // corner of each screen, which both place alike.
    const qreal ratio = window->devicePixelRatioF();
    const QPoint corner = window->screen() ? window->screen()->geometry().topLeft() : QPoint();
    return QRect(corner + (QPointF(QPoint(at->dst_x, at->dst_y) - corner) / ratio).toPoint(),
                 (QSizeF(geometry->width, geometry->height) / ratio).toSize());
}

// Fits a window whose inner area stands at `inner` (see fitIntoScreen).
void fitFrom(QWidget *window, const QRect &inner)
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
    const QPoint innerOffset(frame.left(), frame.top());
    const QSize size = inner.size().boundedTo(available.size() - frameSize).expandedTo(window->minimumSize());
    const QSize outer = size + frameSize;
    const QPoint framed = inner.topLeft() - innerOffset;
    const QPoint at(std::clamp(framed.x(), available.left(), std::max(available.left(), available.right() + 1 - outer.width())),
                    std::clamp(framed.y(), available.top(), std::max(available.top(), available.bottom() + 1 - outer.height())));
    const QRect placed(at + innerOffset, size);
    // A window whose frame lies whole in the free area stays where it is.
    if (placed != inner)
        window->setGeometry(placed);
}

// Fits each window as it goes onto the screen: when its platform window is
// shown, after the widget has taken its size and Qt has placed it (a message
// box sizes itself only then), and before the user sees it. Under a window
// manager the frame is usually not known then, and a window shown before any
// manager runs (at a session's start) gets its frame only once one does,
// maybe without being moved or resized, its title bar then above the screen.
// So the window is looked at again once the manager has framed it and shown
// it, however late, where it then really stands, and moved only when its
// frame reaches out of the free area: one that lies whole on the screen
// stays where Qt and the manager put it. On X the manager frames and shows a
// window with configure notifications, the window mapped and parts of it to
// be drawn; Qt makes no event of most of them, so they are watched here.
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
        if (!awaiting.isEmpty() && mayHaveBeenFramed(eventType, message))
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
            const std::optional<QRect> shown = frameKnown(window) ? shownOnServer(window) : std::nullopt;
            if (shown)
                fitFrom(window, *shown);
            else
                awaiting.append(window);
        }
    }

    // Shown windows whose frame is not known yet, or that the window
    // manager has not shown in it yet, until they are hidden.
    QList<QPointer<QWidget>> awaiting;
    QTimer frameCheck;
};

} // namespace

void fitIntoScreen(QWidget *window)
{
    fitFrom(window, window->geometry());
}

void keepWindowsOnScreen()
{
    auto *keeper = new WindowsOnScreen(qApp);
    qApp->installEventFilter(keeper);
    qApp->installNativeEventFilter(keeper);
}

// Loaded into the unchanged program (LD_PRELOAD) by the start-up benchmark.
// It prints "window-shown" when the main window first paints its status
// label (the program is up and waits for its server), then, when the first
// screen is painted, "first-screen <class name>", and ends the program the
// normal way.
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>

#include <cstdio>
#include <cstdlib>

namespace {

// The programs the application starts (the server among them) must not load
// the probe as well.
struct ForgetPreload
{
    ForgetPreload() { unsetenv("LD_PRELOAD"); }
} forgetPreload;

class FirstScreenWatch : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || reported || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        auto *window = qobject_cast<QMainWindow *>(widget->window());
        if (!window || window->centralWidget() != widget)
            return false;
        // The status label shown while the server starts is not a screen.
        if (qobject_cast<QLabel *>(widget)) {
            if (!windowShown) {
                windowShown = true;
                std::printf("window-shown\n");
                std::fflush(stdout);
            }
            return false;
        }
        reported = true;
        std::printf("first-screen %s\n", widget->metaObject()->className());
        std::fflush(stdout);
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        return false;
    }

private:
    bool windowShown = false;
    bool reported = false;
};

void installWatch()
{
    qApp->installEventFilter(new FirstScreenWatch(qApp));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installWatch)

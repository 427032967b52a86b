// Loaded into the unchanged program (LD_PRELOAD) by the start-up benchmark.
// When the first screen of the main window is painted it prints one line,
// "first-screen <class name>", and ends the program the normal way.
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
        // The status label shown while the server starts is not a screen.
        if (!window || window->centralWidget() != widget || qobject_cast<QLabel *>(widget))
            return false;
        reported = true;
        std::printf("first-screen %s\n", widget->metaObject()->className());
        std::fflush(stdout);
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        return false;
    }

private:
    bool reported = false;
};

void installWatch()
{
    qApp->installEventFilter(new FirstScreenWatch(qApp));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installWatch)

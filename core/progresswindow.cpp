#include "progresswindow.h"

#include "appearance.h"
#include "hooks.h"
#include "workbeside.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QShortcut>

// The window itself. It is modal for the whole program: events are processed
// while the work runs, but only this window takes the user's input. Each
// step it is told takes in events, so that every step is shown, however
// short.
class ProgressDialog : public QProgressDialog
{
    Q_OBJECT

public:
    // On the program's window, not on the screen that opened it: a screen's
    // style sheet (one that takes every border away) would make its button
    // look like plain text.
    ProgressDialog(QWidget *parent, const QString &title, bool stoppable)
        : QProgressDialog(parent ? parent->window() : nullptr), stoppable(stoppable)
    {
        setObjectName("progressWindow");
        setWindowTitle(title);
        setWindowIcon(appWindowIcon());
        setWindowModality(Qt::ApplicationModal);
        setMinimumDuration(0);
        setMinimumWidth(420);
        setAutoClose(false);
        setAutoReset(false);
        if (stoppable) {
            auto *button = new QPushButton("Abbrechen");
            button->setObjectName("stopButton");
            setCancelButton(button);
            // The button asks the work to stop; the window stays until the
            // work has ended. The dialog's own connection to cancel(), which
            // would hide it, was made by name and goes only by name.
            disconnect(this, SIGNAL(canceled()), this, SLOT(cancel()));
            connect(this, &QProgressDialog::canceled, this, &ProgressDialog::askToStop);
            // The dialog's own Escape shortcuts are two, and so do nothing:
            // Escape goes to reject(), as in every other dialog.
            for (QShortcut *escape : findChildren<QShortcut *>())
                escape->setEnabled(false);
        } else {
            setCancelButton(nullptr);
        }
        setLabelText(title + " wird vorbereitet …");
        show();
        QCoreApplication::processEvents();
    }

    bool stopAsked() const { return asked; }
    bool stopCameTooLate() const { return tooLate; }

    void noLongerStoppable()
    {
        // A stop the user asked for until now still stops the work, which
        // asks once more.
        QCoreApplication::processEvents();
        if (!stoppable || pastReturn || asked)
            return;
        pastReturn = true;
        setLabelText("Die Änderung wird jetzt übernommen; sie kann nicht mehr abgebrochen werden.");
        if (auto *button = findChild<QPushButton *>("stopButton"))
            button->setEnabled(false);
        QCoreApplication::processEvents();
    }

    void tell(const QString &step, int done, int total)
    {
        setMaximum(total);
        setValue(done);
        if (!asked && !pastReturn && labelText() != step)
            setLabelText(step);
        QCoreApplication::processEvents();
    }

    // Escape.
    void reject() override { askToStop(); }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        event->ignore();
        askToStop();
    }

private:
    void askToStop()
    {
        if (!stoppable || asked)
            return;
        // Noted for the result only: the work goes on to its end.
        if (pastReturn) {
            tooLate = true;
            return;
        }
        asked = true;
        setLabelText("Wird abgebrochen, bitte warten …");
        if (auto *button = findChild<QPushButton *>("stopButton"))
            button->setEnabled(false);
    }

    const bool stoppable;
    bool asked = false;
    // Past the point after which the work can no longer be stopped.
    bool pastReturn = false;
    bool tooLate = false;
};

ProgressWindow::ProgressWindow(QWidget *parent, const QString &title, bool stoppable)
    : dialog(std::make_unique<ProgressDialog>(parent, title, stoppable))
{
}

ProgressWindow::~ProgressWindow() = default;

void ProgressWindow::run(const std::function<void()> &work)
{
    QEventLoop loop;
    WorkBeside beside(
        [&work, &loop] {
            // Wakes the window's thread however the work ends.
            const auto ended = qScopeGuard(
                [&loop] { QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection); });
            work();
        },
        WorkBeside::SharedConnection::GoesAlong);
    loop.exec();
    // Should the loop have ended before the work (the program asked to
    // quit), the window's thread still answers the work until it ends.
    beside.wait([] { QCoreApplication::processEvents(); });
}

// The window lives on the window's thread: the work's thread tells it there
// and waits, so that each step is shown before the work goes on and the
// answer to whether to stop takes in every click made until then.
WorkProgress ProgressWindow::callback()
{
    return [window = dialog.get()](const QString &step, int done, int total) {
        onMainThread([&] { window->tell(step, done, total); });
    };
}

StopAsked ProgressWindow::stopAsked()
{
    return StopAsked(
        [window = dialog.get()] {
            bool asked = false;
            onMainThread([&] {
                QCoreApplication::processEvents();
                asked = window->stopAsked();
            });
            return asked;
        },
        [window = dialog.get()] { onMainThread([window] { window->noLongerStoppable(); }); });
}

bool ProgressWindow::stopCameTooLate() const
{
    if (hooks().workEnded)
        hooks().workEnded();
    // A stop still waiting to be taken in was asked for before the result,
    // and is told with it.
    QCoreApplication::processEvents();
    return dialog->stopCameTooLate();
}

#include "progresswindow.moc"

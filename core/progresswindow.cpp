#include "progresswindow.h"

#include "appearance.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QProgressDialog>
#include <QPushButton>

// The window itself. It is modal for the whole program: events are processed
// while the work runs, but only this window takes the user's input.
class ProgressDialog : public QProgressDialog
{
    Q_OBJECT

public:
    ProgressDialog(QWidget *parent, const QString &title, bool stoppable) : QProgressDialog(parent), stoppable(stoppable)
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
            // work has ended.
            disconnect(this, &QProgressDialog::canceled, this, &QProgressDialog::cancel);
            connect(this, &QProgressDialog::canceled, this, &ProgressDialog::askToStop);
        } else {
            setCancelButton(nullptr);
        }
        setLabelText(title + " wird vorbereitet …");
        show();
        QCoreApplication::processEvents();
    }

    bool stopAsked() const { return asked; }

    void tell(const QString &step, int done, int total)
    {
        setMaximum(total);
        setValue(done);
        if (!asked && labelText() != step)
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
        asked = true;
        setLabelText("Wird abgebrochen, bitte warten …");
        if (auto *button = findChild<QPushButton *>("stopButton"))
            button->setEnabled(false);
    }

    const bool stoppable;
    bool asked = false;
};

std::function<QString()> watchForStop(const StopAsked &stopAsked)
{
    return [stopAsked] { return stopAsked && stopAsked() ? QStringLiteral("Stopped by the user") : QString(); };
}

ProgressWindow::ProgressWindow(QWidget *parent, const QString &title, bool stoppable)
    : dialog(std::make_unique<ProgressDialog>(parent, title, stoppable))
{
}

ProgressWindow::~ProgressWindow() = default;

WorkProgress ProgressWindow::callback()
{
    return [window = dialog.get()](const QString &step, int done, int total) { window->tell(step, done, total); };
}

StopAsked ProgressWindow::stopAsked()
{
    return [window = dialog.get()] { return window->stopAsked(); };
}

#include "progresswindow.moc"

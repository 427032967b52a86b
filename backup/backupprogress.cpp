/*
 * Drives a modal-style progress dialog from code that reports its own steps: the constructor shows
 * it before the work starts, and each report repaints it.
 */
#include "backupprogress.h"

#include "appearance.h"

#include <QCoreApplication>

BackupProgressWindow::BackupProgressWindow(QWidget *parent, const QString &title) : dialog(parent)
{
    dialog.setWindowTitle(title);
    dialog.setWindowIcon(appWindowIcon());
    dialog.setCancelButton(nullptr);
    dialog.setMinimumDuration(0);
    dialog.setMinimumWidth(420);
    // Reaching the maximum would otherwise hide or reset the dialog.
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setLabelText(title + " wird vorbereitet …");
    dialog.show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

BackupProgress BackupProgressWindow::callback()
{
    // The function captures this, so it must not outlive the window.
    return [this](const QString &step, int done, int total) {
        dialog.setMaximum(total);
        dialog.setValue(done);
        if (dialog.labelText() != step)
            dialog.setLabelText(step);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
}

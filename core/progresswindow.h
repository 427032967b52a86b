#pragma once

#include "workprogress.h"

#include <QString>

#include <memory>

class QWidget;
class ProgressDialog;

// A small window that shows what a long piece of work (a backup, a restore,
// a registration) is at, for as long as the object lives. The work runs on
// the window's thread; while it does, the window keeps itself painted and
// blocks every other window of the program, so that nothing else starts
// meanwhile.
//
// A stoppable window has a button „Abbrechen“; Escape and closing the window
// do the same. The work is then asked to stop (see stopAsked()), and the
// window stays, saying so, until the work has ended. Once the work can no
// longer be stopped, the window says that instead; a stop asked for after
// that point is only noted (see stopCameTooLate()).
class ProgressWindow
{
public:
    ProgressWindow(QWidget *parent, const QString &title, bool stoppable = false);
    ~ProgressWindow();
    ProgressWindow(const ProgressWindow &) = delete;
    ProgressWindow &operator=(const ProgressWindow &) = delete;

    WorkProgress callback();
    // Takes in what the user did meanwhile before it answers: a click that
    // waited while the work was busy counts.
    StopAsked stopAsked();
    // Whether the user asked to stop the work after it could no longer be
    // stopped: the result stands, and the user must be told so. Takes in
    // what the user did meanwhile first.
    bool stopCameTooLate() const;

private:
    std::unique_ptr<ProgressDialog> dialog;
};

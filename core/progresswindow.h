#pragma once

#include "workprogress.h"

#include <QString>

#include <functional>
#include <memory>

class QWidget;
class ProgressDialog;

// A small window that shows what a long piece of work (a backup, a restore,
// a registration) is at, for as long as the object lives. The work runs
// beside the window's thread (see run()), which meanwhile only keeps the
// window painted and takes in the user's stop; the window blocks every other
// window of the program, so that nothing else starts meanwhile.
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

    // Runs the work on a thread of its own, with the shared connection (see
    // WorkBeside), and shows it until it ends; throws what it threw.
    void run(const std::function<void()> &work);

    // Both answer the work from its own thread as well.
    WorkProgress callback();
    // Takes in what the user did meanwhile before it answers: a click that
    // waited while the window's thread was busy counts.
    StopAsked stopAsked();
    // Whether the user asked to stop the work after it could no longer be
    // stopped: the result stands, and the user must be told so. Takes in
    // what the user did meanwhile first.
    bool stopCameTooLate() const;

private:
    std::unique_ptr<ProgressDialog> dialog;
};

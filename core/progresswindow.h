#pragma once

#include <QString>

#include <functional>
#include <memory>

class QWidget;
class ProgressDialog;

// Told what a long piece of work is at: a German line for the user, the
// number of steps done and the number of steps in all. Also called now and
// then while a program runs, so that a window stays painted and takes the
// user's click.
using WorkProgress = std::function<void(const QString &step, int done, int total)>;
// Asked now and then while such work runs: true once the user asked to stop
// it. Empty: nobody can.
using StopAsked = std::function<bool()>;
// A watch for a program the work runs (see ProgramCall::watch) that stops it
// once the user asked to.
std::function<QString()> watchForStop(const StopAsked &stopAsked);

// A small window that shows what a long piece of work (a backup, a restore,
// a registration) is at, for as long as the object lives. The work runs on
// the window's thread; while it does, the window keeps itself painted and
// blocks every other window of the program, so that nothing else starts
// meanwhile.
//
// A stoppable window has a button „Abbrechen“; closing the window does the
// same. The work is then asked to stop (see stopAsked()), and the window
// says so until the work has ended.
class ProgressWindow
{
public:
    ProgressWindow(QWidget *parent, const QString &title, bool stoppable = false);
    ~ProgressWindow();
    ProgressWindow(const ProgressWindow &) = delete;
    ProgressWindow &operator=(const ProgressWindow &) = delete;

    WorkProgress callback();
    StopAsked stopAsked();

private:
    std::unique_ptr<ProgressDialog> dialog;
};

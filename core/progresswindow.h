#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

class QWidget;
class ProgressDialog;

// Told what a long piece of work is at: a German line for the user, the
// number of steps done and the number of steps in all. Also called now and
// then while a program runs, so that a window stays painted and takes the
// user's click.
using WorkProgress = std::function<void(const QString &step, int done, int total)>;
// Asked now and then while such work runs: true once the user asked to stop
// it. Empty: nobody can. The work tells it once it reaches the point after
// which a stop could no longer undo what it did.
class StopAsked
{
public:
    StopAsked() = default;
    StopAsked(std::function<bool()> asked, std::function<void()> noLongerPossible)
        : asked(std::move(asked)), reachedPointOfNoReturn(std::move(noLongerPossible))
    {
    }
    // Just the question, from any function answering it.
    template <typename Asked, typename = std::enable_if_t<!std::is_same_v<std::decay_t<Asked>, StopAsked>
                                                          && std::is_invocable_r_v<bool, Asked &>>>
    StopAsked(Asked asked) : asked(std::move(asked))
    {
    }

    explicit operator bool() const { return bool(asked); }
    bool operator()() const { return asked && asked(); }
    // From here on the work goes to its end whatever the user does.
    void noLongerPossible() const
    {
        if (reachedPointOfNoReturn)
            reachedPointOfNoReturn();
    }

private:
    std::function<bool()> asked;
    std::function<void()> reachedPointOfNoReturn;
};
// A watch for a program the work runs (see ProgramCall::watch) that stops it
// once the user asked to.
std::function<QString()> watchForStop(const StopAsked &stopAsked);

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
    // stopped: the result stands, and the user must be told so.
    bool stopCameTooLate() const;

private:
    std::unique_ptr<ProgressDialog> dialog;
};

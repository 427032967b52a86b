#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <stdexcept>
#include <type_traits>
#include <utility>

// What long work on the server (a backup, a restore, a registration) hands
// to whoever shows it: plain callbacks, so that the work needs no window.
// The progress window (ProgressWindow) answers both.

// Told what a long piece of work is at: a German line for the user, the
// number of steps done and the number of steps in all. Also called now and
// then while a program runs. May be called from the thread the work runs on
// (see WorkBeside).
using WorkProgress = std::function<void(const QString &step, int done, int total)>;
// Asked now and then while such work runs: true once the user asked to stop
// it. Empty: nobody can. The work tells it once it reaches the point after
// which a stop could no longer undo what it did, and asks once more right
// after: a stop asked until the point was told still stops it. Both may be
// called from the thread the work runs on.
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
    // From here on the work goes to its end whatever the user does, unless
    // the user asked to stop it before.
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

// What work the user asked to stop throws when it ended with a failure: the
// stop was carried out, and nothing changed, whatever else went wrong
// meanwhile (a server that stopped answering while it was asked to stop).
// The user reads the stop's words `stopped`; the failure's own reason goes
// to the log.
std::runtime_error stoppedInstead(const std::exception &failure, const QString &stopped);

// What the user reads of work that ended although the user asked to stop it
// once stopping was no longer possible: `work` is the sentence's subject, as
// "Das Backup".
QString stopCameTooLateText(const QString &work);

#include "workprogress.h"

#include "answerlimit.h"

#include <chrono>

std::function<QString()> watchForStop(const StopAsked &stopAsked)
{
    return [stopAsked] { return stopAsked && stopAsked() ? QStringLiteral("Stopped by the user") : QString(); };
}

WorkBeside::WorkBeside(const std::function<void()> &work)
    : done(std::async(std::launch::async, [work, limit = AnswerLimit::current()] {
          const AnswerLimit inherited(limit);
          work();
      }))
{
}

void WorkBeside::wait(const std::function<void()> &turn)
{
    while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        if (turn)
            turn();
    done.get();
}

void runBeside(const std::function<void()> &work, const std::function<void()> &turn)
{
    WorkBeside(work).wait(turn);
}

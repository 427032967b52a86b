#include "workprogress.h"

#include "answerlimit.h"

#include <chrono>
#include <future>

std::function<QString()> watchForStop(const StopAsked &stopAsked)
{
    return [stopAsked] { return stopAsked && stopAsked() ? QStringLiteral("Stopped by the user") : QString(); };
}

void runBeside(const std::function<void()> &work, const std::function<void()> &turn)
{
    const int limit = AnswerLimit::current();
    // The future waits for the thread also when `turn` throws: the work
    // uses what the caller holds.
    std::future<void> done = std::async(std::launch::async, [&work, limit] {
        const AnswerLimit inherited(limit);
        work();
    });
    while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        if (turn)
            turn();
    done.get();
}

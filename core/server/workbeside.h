#pragma once

#include <functional>
#include <future>

// Work that waits for the server or for a program (a check's queries, a
// whole backup, restore or registration), run on a thread of its own from
// construction on, so that the thread that started it stays free: the
// window's thread keeps the window painted and takes in the user's stop.
//
// A connection serves only the thread that opened it: the work opens the
// connections it needs there. Only the shared connection can go along
// (SharedConnection::GoesAlong), for work that reads and watches on it as
// the window's thread did: it then serves the work's thread until the work
// ends, and the starting thread again afterwards; that thread leaves it
// alone meanwhile. The work runs under the starting thread's AnswerLimit.
//
// Destroyed unfinished, it waits for the work to end: the work uses what the
// caller holds.
class WorkBeside
{
public:
    enum class SharedConnection { Stays, GoesAlong };

    explicit WorkBeside(std::function<void()> work, SharedConnection shared = SharedConnection::Stays);
    WorkBeside(const WorkBeside &) = delete;
    WorkBeside &operator=(const WorkBeside &) = delete;

    // Waits for the work to end, meanwhile calling `turn` on this thread
    // about every 100 ms. What the work threw is thrown here.
    void wait(const std::function<void()> &turn = {});

private:
    std::future<void> done;
};

// Runs `work` on the application's main thread, the one of its windows, and
// waits for it; at once when called there. For what only that thread may
// do while work runs beside it: show a box or a step, use what it holds.
// The main thread must be taking in events meanwhile, as it is while a
// progress window shows work beside it. What the work threw is thrown here.
void onMainThread(const std::function<void()> &work);
// Whether this is that thread (or no application exists).
bool isMainThread();

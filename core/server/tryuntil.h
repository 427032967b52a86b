#pragma once

#include <QDeadlineTimer>
#include <QThread>

#include <chrono>
#include <functional>

// Tries a step until it succeeds or the deadline has passed, pausing between
// the tries: a server coming back after a restart, a claim another
// workstation gives up, a session that ends. The step is tried at least once,
// and once more after the last pause; an exception it throws ends the tries.
// Whether it succeeded.
inline bool tryUntil(const QDeadlineTimer &deadline, std::chrono::milliseconds pause, const std::function<bool()> &step)
{
    for (;;) {
        if (step())
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(static_cast<unsigned long>(pause.count()));
    }
}

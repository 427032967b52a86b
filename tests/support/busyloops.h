#pragma once

#include <QList>
#include <QtGlobal>

#include <memory>
#include <vector>

#include <sched.h>

class QProcess;

// Shells spinning in an empty loop, which keep processors busy for as long
// as the object lives. They end with the process that made them, also when
// that is killed: a test ended from outside (its time limit, a parent that
// gave up on it) must not leave them loading every test after it. Made on
// the main thread only: the kernel ends them with the thread that started
// them, and the main thread is the one that lives as long as the process.
class BusyLoops
{
public:
    // `count` loops, each kept to the processors of `cpus` where given.
    explicit BusyLoops(int count, const cpu_set_t *cpus = nullptr);
    ~BusyLoops();
    BusyLoops(const BusyLoops &) = delete;
    BusyLoops &operator=(const BusyLoops &) = delete;

    QList<qint64> pids() const;

private:
    std::vector<std::unique_ptr<QProcess>> loops;
};

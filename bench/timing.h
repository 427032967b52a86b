#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <algorithm>
#include <functional>

// Wall-clock time of one piece of work, in milliseconds.
template <typename Work>
double timeMs(Work &&work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The median of several runs and the runs behind it.
struct Timing
{
    QList<double> runsMs;
    double medianMs = 0;
};

inline Timing medianOf(const QList<double> &runsMs)
{
    QList<double> sorted = runsMs;
    std::sort(sorted.begin(), sorted.end());
    const qsizetype n = sorted.size();
    return {runsMs, n == 0 ? 0 : (n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2)};
}

// One untimed run first warms caches and the server.
template <typename Work>
Timing measure(int runs, Work &&work)
{
    work();
    QList<double> runsMs;
    for (int i = 0; i < runs; ++i)
        runsMs << timeMs(work);
    return medianOf(runsMs);
}

// The program and its floor measured in turns, so that a change in the
// machine's load between the runs falls on both alike. One untimed turn
// first warms up unless warmUp is false; afterEach runs untimed after every
// run (for example to remove what the run wrote).
struct TimingPair
{
    Timing program;
    Timing floor;
};

template <typename Program, typename Floor>
TimingPair measureInTurns(int runs, Program &&program, Floor &&floor, const std::function<void()> &afterEach = {},
                          bool warmUp = true)
{
    const auto once = [&](auto &&work) {
        const double ms = timeMs(work);
        if (afterEach)
            afterEach();
        return ms;
    };
    if (warmUp) {
        once(program);
        once(floor);
    }
    QList<double> programMs;
    QList<double> floorMs;
    for (int i = 0; i < runs; ++i) {
        programMs << once(program);
        floorMs << once(floor);
    }
    return {medianOf(programMs), medianOf(floorMs)};
}

// What a run found: free-form figures, then one line per ratio against its
// target, in the fixed form "bench NAME: ratio R (target <= T)".
class Report
{
public:
    // Printed at once and kept for the summary.
    void figure(const QString &line);
    void ratio(const QString &name, double value, double target);
    // Program against floor: prints both medians and records the ratio.
    void compare(const QString &name, const QString &what, const Timing &program, const Timing &floor, double target);
    void printSummary() const;

private:
    struct Ratio
    {
        QString name;
        double value;
        double target;
    };
    QList<QString> figures;
    QList<Ratio> ratios;
};

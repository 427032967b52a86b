/*
 * Prints benchmark results as they arise and collects the ratios for a closing summary. A
 * comparison passes through both: its figure line is printed at once, its ratio waits for
 * printSummary.
 */
#include "timing.h"

#include <cstdio>

namespace {

void printLine(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    // Flushed per line, so that progress shows even when the output goes to a pipe or file.
    std::fflush(stdout);
}

QString ms(double value)
{
    // One decimal below 100, none from there: 12.34 gives "12.3 ms", 150.4 gives "150 ms".
    return QString::number(value, 'f', value < 100 ? 1 : 0) + " ms";
}

// The range of the runs behind a median, to judge the noise.
QString spread(const Timing &timing)
{
    // Without runs both iterators are the end and must not be dereferenced; the isEmpty test below
    // ensures that.
    const auto [low, high] = std::minmax_element(timing.runsMs.cbegin(), timing.runsMs.cend());
    return timing.runsMs.isEmpty() ? QString()
                                   : QString("median of %1, runs %2 to %3")
                                         .arg(timing.runsMs.size())
                                         .arg(ms(*low), ms(*high));
}

} // namespace

void Report::figure(const QString &line)
{
    figures << line;
    printLine(line);
}

void Report::ratio(const QString &name, double value, double target)
{
    ratios << Ratio{name, value, target};
}

void Report::compare(const QString &name, const QString &what, const Timing &program, const Timing &floor,
                     double target)
{
    // A floor of 0 yields ratio 0 instead of a division by zero; 300 ms against 200 ms yields
    // 1.50.
    const double value = floor.medianMs > 0 ? program.medianMs / floor.medianMs : 0;
    figure(QString("%1: %2: program %3 (%4), floor %5 (%6), ratio %7")
               .arg(name, what, ms(program.medianMs), spread(program), ms(floor.medianMs), spread(floor))
               .arg(value, 0, 'f', 2));
    ratio(name, value, target);
}

void Report::printSummary() const
{
    printLine(QString());
    for (const Ratio &r : ratios)
        printLine(QString("bench %1: ratio %2 (target <= %3)")
                      .arg(r.name)
                      .arg(r.value, 0, 'f', 2)
                      .arg(r.target, 0, 'g', 3));
}

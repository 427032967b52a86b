#include "timing.h"

#include <cstdio>

namespace {

void printLine(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QString ms(double value)
{
    return QString::number(value, 'f', value < 100 ? 1 : 0) + " ms";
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
    const double value = floor.medianMs > 0 ? program.medianMs / floor.medianMs : 0;
    figure(QString("%1: %2: program %3, floor %4 (median of %5), ratio %6")
               .arg(name, what, ms(program.medianMs), ms(floor.medianMs))
               .arg(program.runsMs.size())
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

bool Report::allWithinTarget() const
{
    return std::all_of(ratios.cbegin(), ratios.cend(), [](const Ratio &r) { return r.value <= r.target; });
}

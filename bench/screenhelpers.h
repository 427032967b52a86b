#pragma once

#include "timing.h"

#include <functional>

class QObject;
class QStandardItemModel;
class QWidget;

// What every list refill is followed by: the view lays out and paints, and
// the replaced model goes.
void settle(QWidget *window);

// A list screen's refill against its floor, in turns, both shown at a
// practice's screen size: refill fills the screen's own table; fillFloor
// reads the same rows into a new plain model (with the given parent), which
// is put on a plain table. After each fill both let the view lay out and
// paint and let the replaced model go.
struct ListTiming
{
    TimingPair timing;
    int floorRows = 0;
};
ListTiming measureListRefill(int runs, QWidget *screen, const std::function<void()> &refill,
                             const std::function<QStandardItemModel *(QObject *parent)> &fillFloor);

#pragma once

#include "timing.h"

#include <functional>

class QObject;
class QStandardItemModel;
class QTableView;
class QWidget;

// Shows a window of the benchmark at a practice's screen size and waits
// until it is on screen.
void showForBench(QWidget *window);

// What every list refill is followed by, on both sides of a comparison: the
// view lays out and paints, and the replaced model goes.
void settle(QWidget *window);

// Puts a freshly filled model on a plain view, lets the old one go, settles.
void replaceModel(QTableView *view, QStandardItemModel *&current, QStandardItemModel *filled);

// A list screen's refill against its floor, in turns: refill fills the
// screen's own table; fillFloor reads the same rows into a new plain model
// (with the given parent), which is put on a plain table of the same size.
struct ListTiming
{
    TimingPair timing;
    int floorRows = 0;
};
ListTiming measureListRefill(int runs, QWidget *screen, const std::function<void()> &refill,
                             const std::function<QStandardItemModel *(QObject *parent)> &fillFloor);

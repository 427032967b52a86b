#pragma once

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

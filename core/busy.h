#pragma once

class QAbstractButton;
class QLabel;

// "..." markers while something runs; null pointers are ignored.
void setButtonBusy(QAbstractButton *button);
void resetButtonBusy(QAbstractButton *button);
void setLabelBusy(QLabel *label);
void resetLabelBusy(QLabel *label);

// Shows the wait cursor for as long as it lives: slow work on the GUI thread
// (hashing, a psql run) that must not look like a frozen window.
class BusyCursor
{
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

#pragma once

#include <QWidget>

// Builds the full-window screens by number from the builders that each area
// puts into hooks().screens at start-up, so the core never depends on the
// areas built on top of it. A number without a builder gives an empty page.
class ScreenFactory
{
public:
    QWidget *createScreen(int page);
};

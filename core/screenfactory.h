#pragma once

#include <QWidget>

// Builds the full-window screens by number from the builders that each area
// puts into hooks().screens at start-up, so the core never depends on the
// areas built on top of it. A number outside PageEnum shows the connector
// settings, as the menu's last entry; a PageEnum number whose area has not
// registered its builder gives an empty page.
class ScreenFactory
{
public:
    QWidget *createScreen(int page);
};

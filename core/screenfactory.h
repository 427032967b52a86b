#pragma once

#include <QWidget>

#include <functional>

// Builds the full-window screens by number. Each subsystem registers the
// screens it owns at start-up (see registerScreen), so the core never depends
// on the subsystems built on top of it. A number without a registered screen
// gives an empty page.
class ScreenFactory
{
public:
    using Builder = std::function<QWidget *()>;

    QWidget *createScreen(int page);

    static void registerScreen(int page, Builder builder);
};

#pragma once

// What screens may ask of the main window.
class IMainWindow
{
public:
    virtual void renderPage(int page) = 0;

protected:
    ~IMainWindow() = default;
};

void setMainWindowApi(IMainWindow *api);
// The main window's interface; null (with a critical log line) before the
// main window has registered itself.
IMainWindow *mainWindowApi();

/*
 * Keeps one unowned pointer to the main window for screens to fetch.
 */
#include "imainwindow.h"

#include <QDebug>

namespace {
IMainWindow *api = nullptr;
}

void setMainWindowApi(IMainWindow *value)
{
    api = value;
}

IMainWindow *mainWindowApi()
{
    if (!api)
        qCritical() << "Error main window api";
    return api;
}

#include "workprogress.h"

std::function<QString()> watchForStop(const StopAsked &stopAsked)
{
    return [stopAsked] { return stopAsked && stopAsked() ? QStringLiteral("Stopped by the user") : QString(); };
}

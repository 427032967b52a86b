/*
 * Carries a user's wish to stop into running work: as the reason a program's watch gives, as the
 * exception replacing a failure, and as the sentence for a stop that came too late.
 */
#include "workprogress.h"

#include "serverfailure.h"

#include <QDebug>

std::function<QString()> watchForStop(const StopAsked &stopAsked)
{
    // An empty text lets the program run on.
    return [stopAsked] { return stopAsked && stopAsked() ? QStringLiteral("Stopped by the user") : QString(); };
}

std::runtime_error stoppedInstead(const std::exception &failure, const QString &stopped)
{
    // The stop itself is no failure to tell.
    if (const QString why = errorText(failure); why != stopped)
        qWarning().noquote() << "Stopped by the user; the work had failed meanwhile:" << why;
    return std::runtime_error(stopped.toStdString());
}

QString stopCameTooLateText(const QString &work)
{
    return work + " wurde abgeschlossen; abbrechen war nicht mehr möglich.";
}

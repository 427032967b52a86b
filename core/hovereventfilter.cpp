/*
 * Restyles a label inside the watched widget as the mouse enters and leaves.
 */
#include "hovereventfilter.h"

#include <QEvent>
#include <QLabel>

HoverEventFilter::HoverEventFilter(const QString &childName, const QString &hoverColor,
                                   const QString &leaveStyleSheet, QObject *parent)
    : QObject(parent)
    , childName(childName)
    , hoverColor(hoverColor)
    , leaveStyleSheet(leaveStyleSheet)
{
}

bool HoverEventFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Enter && event->type() != QEvent::Leave)
        return false;

    // Looked up by object name at each event, through nested children too, so no pointer can go
    // stale.
    auto *label = watched->findChild<QLabel *>(childName);
    if (!label)
        return false;

    if (event->type() == QEvent::Enter)
        label->setStyleSheet(QString("QLabel { color: %1; }").arg(hoverColor));
    else
        label->setStyleSheet(leaveStyleSheet);
    // The event is only observed; the widget still receives it.
    return false;
}

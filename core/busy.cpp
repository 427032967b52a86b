/*
 * Marks buttons and labels as busy by adding a marker to their text and takes it off again; for
 * the mouse pointer, an object's lifetime does the same.
 */
#include "busy.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLabel>

namespace {

const QString busyMarker = QStringLiteral("...");

QString withoutBusyMarker(QString text)
{
    // One marker comes off per call: "Laden......" becomes "Laden...", so two busy calls need two
    // resets.
    if (text.endsWith(busyMarker))
        text.chop(busyMarker.size());
    return text;
}

} // namespace

void setButtonBusy(QAbstractButton *button)
{
    if (!button)
        return;
    button->setText(button->text() + busyMarker);
    button->setEnabled(false);
}

void resetButtonBusy(QAbstractButton *button)
{
    if (!button)
        return;
    button->setText(withoutBusyMarker(button->text()));
    button->setEnabled(true);
}

void setLabelBusy(QLabel *label)
{
    if (!label)
        return;
    label->setText(label->text() + busyMarker);
}

void resetLabelBusy(QLabel *label)
{
    if (!label)
        return;
    label->setText(withoutBusyMarker(label->text()));
}

BusyCursor::BusyCursor()
{
    // Qt stacks override cursors, so nested objects each take back their own.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyCursor::~BusyCursor()
{
    QGuiApplication::restoreOverrideCursor();
}

/*
 * Builds the identifiers of a case and gets the counter back out of a stored number.
 */
#include "casenumbers.h"

#include <QUuid>

QString newVorgangGuid()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toLower();
}

QString buildInternVorgangNr(int patientNr, const QDate &ende, const QString &counter)
{
    QString period;
    if (ende.isValid())
        period = ende.toString("yyyy") + "Q" + QString::number((ende.month() - 1) / 3 + 1);
    return QString::number(patientNr) + "_" + period + "_" + counter;
}

QString internVorgangCounter(const QString &stored)
{
    // Index -1 counts from the end: "12_2024Q2_7" and "12__7" both give "7"; text without "_"
    // comes back whole.
    return stored.section('_', -1);
}

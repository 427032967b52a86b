#pragma once

#include <QDate>
#include <QString>

// The numbers that tell documentation cases apart.

// A new case identifier: a random UUID, braces, lowercase hex.
QString newVorgangGuid();

// The practice's own case number: patient number, year and quarter of the end
// of the therapy, and the case's counter, joined by "_". Without an end date
// the middle part stays empty until the therapy has ended.
QString buildInternVorgangNr(int patientNr, const QDate &ende, const QString &counter);
// The counter kept in a stored case number: its last part.
QString internVorgangCounter(const QString &stored);

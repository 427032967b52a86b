#pragma once

#include <QDate>

// The years the program documents and the dates its rules turn on, for the
// wizard and the export alike. A new year's update starts here (its export
// templates come as resources of their own).

// The two years the export offers, in the order of its year buttons.
inline constexpr int firstExportYear = 2025;
inline constexpr int secondExportYear = 2026;

// The guideline's first day: a therapy that began earlier gets the shortened
// documentation and stays out of the patient survey.
inline const QDate guidelineStart(2024, 9, 1);

// From this year on a case names its procedure codes (up to three) or its
// closing EBM code.
inline constexpr int procedureCodesFromYear = 2026;

// The therapy begins or ends in a year that asks for procedure codes.
inline bool procedureCodeRequired(const QDate &beginn, const QDate &ende)
{
    const auto asks = [](const QDate &date) { return date.isValid() && date.year() >= procedureCodesFromYear; };
    return asks(beginn) || asks(ende);
}

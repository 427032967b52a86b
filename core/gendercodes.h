#pragma once

#include <QList>
#include <QString>

// One entry of the gender list: the code stored in the geschlecht columns and
// its German label.
struct GenderCode
{
    int code;
    QString label;
};

inline const QList<GenderCode> genderCodes = {
    {1, QStringLiteral("Männlich")},
    {2, QStringLiteral("Weiblich")},
    {3, QStringLiteral("Divers")},
    {8, QStringLiteral("Unbestimmt")},
    {9, QStringLiteral("Unbekannt")},
};

// Label of the code, or a null string for an unknown code.
QString genderLabel(int code);

#pragma once

#include <QComboBox>

// Combo boxes whose items carry a code or an id as item data.

// Makes the item of the code current; none when no item carries it.
inline void selectByData(QComboBox *combo, int code)
{
    combo->setCurrentIndex(combo->findData(code));
}

// The code of the current item; 0 when none is current.
inline int currentCode(const QComboBox *combo)
{
    return combo->currentIndex() < 0 ? 0 : combo->currentData().toInt();
}

#pragma once

#include <QDate>

class QDateTimeEdit;

// A date edit holding emptyDate() (the day before baseDate) counts as empty.
inline const QDate baseDate = QDate(2024, 1, 1);
QDate emptyDate();
void initEmptyDateEdit(QDateTimeEdit *edit);
// A date typed or pasted into the edit is held exactly as given, whatever the
// edit held before, or refused and marked with the reason: the edit keeps the
// date it held (an empty one stays empty). The calendar of an empty edit
// opens on this month. initEmptyDateEdit does this itself. Called again, it
// drops the mark of a refused date.
void takeDatesAsTyped(QDateTimeEdit *edit);
// true from a refused date until a date is given again.
bool isTypedDateRefused(QDateTimeEdit *edit);
bool isDateEditEmpty(QDateTimeEdit *edit);
bool hasDate(const QDate &date);

#pragma once

#include <QDate>

class QDateTimeEdit;

// A date edit holding emptyDate() (the day before baseDate) counts as empty.
inline const QDate baseDate = QDate(2024, 1, 1);
QDate emptyDate();
void initEmptyDateEdit(QDateTimeEdit *edit);
// A date typed into the edit is held exactly as typed, whatever the edit held
// before, or refused and marked with the reason. A refused date leaves an
// edit with an empty marker (its minimum date shown as its special text)
// empty, any other edit at the date it held. The calendar of an empty edit
// opens on this month. initEmptyDateEdit does this itself.
void takeDatesAsTyped(QDateTimeEdit *edit);
// true from a refused date until a date is given again.
bool isTypedDateRefused(QDateTimeEdit *edit);
bool isDateEditEmpty(QDateTimeEdit *edit);
bool hasDate(const QDate &date);

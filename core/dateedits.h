#pragma once

#include <QDate>
#include <QString>

class QDateTimeEdit;
class QWidget;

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
// Why the date last typed or pasted was refused, from the refusal until a
// date is given again, the field is shown again or forgetRefusedDates clears
// it; empty otherwise.
QString typedDateRefusal(QDateTimeEdit *edit);
bool isTypedDateRefused(QDateTimeEdit *edit);
// Takes the mark of a refused date off every date field inside root, once
// the dates they hold have been saved.
void forgetRefusedDates(QWidget *root);
bool isDateEditEmpty(QDateTimeEdit *edit);
bool hasDate(const QDate &date);

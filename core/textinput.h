#pragma once

#include <QList>
#include <QString>

class QLineEdit;
class QWidget;

// What the program's text inputs take.

// Control characters have no place in names, numbers or notes: the export
// cannot carry most of them, and none can be seen. Every line edit and
// plain-text editor inside root drops them as soon as they arrive, typed,
// pasted, dropped or inserted: a line edit all of them, except that tabs,
// line breaks and the like between two words become one blank, together
// with the blanks beside them ("Praxis", blank, line break, "Lehmann" is
// "Praxis Lehmann"); a plain-text editor all but its line breaks. The inner
// line edits of date edits, spin boxes and combo boxes are left to their
// owners, and validators keep working: a guarded edit only ever loses
// characters.
void guardTextInputs(QWidget *root);

// A line edit of a form and the column that stores its text.
struct ColumnInput
{
    const char *objectName;
    const char *column;
    int length; // the characters the column holds (VARCHAR(n))
};

// Each line edit takes no more characters than its column holds, so a long
// input is cut while typed rather than refused by the server on saving.
void limitToColumns(QWidget *form, const QList<ColumnInput> &inputs);

// Names and numbers are stored without leading and trailing blanks. The
// forms trim their inputs when the user saves, before the required inputs
// are checked, so an input of blanks only counts as missing.
void trimInput(QLineEdit *edit);
void trimInputs(QWidget *form, const QList<ColumnInput> &inputs);

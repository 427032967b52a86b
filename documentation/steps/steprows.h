#pragma once

#include "documentationmodel.h"
#include "stepcatalogs.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <type_traits>

// How a step page reads one value of the case and writes it back. The value
// travels as a QVariant holding the record's own type: QVariant for yes/no
// answers, QDate, int reason codes, QString codes, bool.
struct StepField
{
    std::function<QVariant(const DocumentationModel &)> get;
    std::function<void(DocumentationModel &, const QVariant &)> set;
};

template <typename Result, typename Argument>
StepField stepField(Result (DocumentationModel::*getter)() const, void (DocumentationModel::*setter)(Argument))
{
    using Value = std::remove_cvref_t<Argument>;
    return {[getter](const DocumentationModel &model) { return QVariant::fromValue(Value((model.*getter)())); },
            [setter](DocumentationModel &model, const QVariant &value) { (model.*setter)(value.value<Value>()); }};
}

// A value shown read-only: never written back.
template <typename Result>
StepField readOnlyField(Result (DocumentationModel::*getter)() const)
{
    return {[getter](const DocumentationModel &model) { return QVariant::fromValue((model.*getter)()); }, {}};
}

// The kinds of input a step page is made of.
enum class StepInput {
    YesNo,    // radio pair <name>_yes / <name>_no in a container of its own
    Date,     // date edit, "--/--/----" while empty
    Choice,   // combo box over a catalog, the code as item data
    Check,    // check box whose text is the row's text
    Copy,     // disabled combo box showing another step's code as text
    DateCopy, // disabled date edit showing another step's date
};

// A place in a grid layout; row -1 means the row has no such cell.
struct StepCell
{
    int row = -1;
    int column = 0;
    int columnSpan = 1;
};

// Holds while the "Ja" (1) or "Nein" (0) radio of the named pair is checked.
struct StepAnswer
{
    QString pair;
    int answer;
};

// One row of a step page: built, loaded and saved from this description.
// The label and the input each get a container cell of their own; when both
// stand at the same place they share one cell. Hiding a row hides its cells,
// so its inputs neither count for the fill state nor survive the next save.
struct StepRow
{
    StepInput kind = StepInput::YesNo;
    QString name; // object name of the input (of the radio pair without _yes/_no)
    QString text; // label text (check box text for Check)
    StepCell label;
    StepCell input;
    StepField field;
    StepCatalog catalog = nullptr;
    QString commentKey;          // comment button <key>_cmt_field beside a radio pair
    QList<StepAnswer> shownWhen; // every answer must hold; empty: always shown
    QString labelName;           // object name of the label, when it has a fixed one
    QString cellName;            // object name of a shared label/input cell
    QString yesText = QStringLiteral("Ja");
    QSize minimumSize;
    int maximumWidth = QWIDGETSIZE_MAX;

    // Copies with one more property, for writing the tables compactly.
    StepRow when(const QList<StepAnswer> &answers) const;
    StepRow comment(const QString &key) const;
    StepRow labelled(const QString &labelObjectName) const;
};

// A yes/no question: its text in grid column `column`, its pair beside it.
StepRow yesNoRow(int row, int column, const QString &pair, const QString &text, StepField field);
// A date edit with its question text.
StepRow dateRow(StepCell label, StepCell input, const QString &name, const QString &text, StepField field);
// "Datum der Durchführung:" and a date edit, sharing the cell.
StepRow performedOnRow(StepCell cell, const QString &name, StepField field);
// A combo box over a catalog with its question text.
StepRow choiceRow(StepCell label, StepCell input, const QString &name, const QString &text, StepCatalog catalog,
                  StepField field);

// The rows that go into one grid layout of a page's form, named there.
struct StepGrid
{
    QString layout;
    QList<StepRow> rows;
};

// A container of a page's form shown only while every answer holds.
struct StepUnitRule
{
    QString widget;
    QList<StepAnswer> shownWhen;
};

// The five inclusion diagnoses (therapy begin) and the five final diagnoses
// (therapy end), in column order.
QList<StepField> einschlussdiagnosenFields();
QList<StepField> abschlussdiagnosenFields();

// Five ICD combo boxes <prefix>_1 ... _5 under each other in column 0 of a
// grid: choices (empty entry first) or read-only copies.
QList<StepRow> diagnosisRows(StepInput kind, const QString &prefix, const QList<StepField> &fields);

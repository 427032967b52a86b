/*
 * Builds the row descriptions from which a step page creates, loads and saves its inputs; no
 * widget is touched here. The row functions all go through makeRow(), which sets the common
 * properties and leaves the others at their defaults, and the chained calls such as when() add one
 * property to a copy. The diagnosis field lists feed diagnosisRows(), where the position in the
 * list decides both grid row and object name.
 */
#include "steprows.h"

namespace {

// Takes the row by value and sets the one member pointed to, so the row it was called on stays as
// it was and the result must be used.
template <typename Value>
StepRow changed(StepRow row, Value StepRow::*member, const Value &value)
{
    row.*member = value;
    return row;
}

StepRow makeRow(StepInput kind, StepCell label, StepCell input, const QString &name, const QString &text,
                StepField field)
{
    StepRow row;
    row.kind = kind;
    row.name = name;
    row.text = text;
    row.label = label;
    row.input = input;
    row.field = std::move(field);
    return row;
}

} // namespace

StepRow StepRow::when(const QList<StepAnswer> &answers) const
{
    // Replaces the conditions set before: after two calls in a chain just the second list holds,
    // so answers that must hold together belong in one list.
    return changed(*this, &StepRow::shownWhen, answers);
}

StepRow StepRow::comment(const QString &key) const
{
    return changed(*this, &StepRow::commentKey, key);
}

StepRow StepRow::labelled(const QString &labelObjectName) const
{
    return changed(*this, &StepRow::labelName, labelObjectName);
}

StepRow yesNoRow(int row, int column, const QString &pair, const QString &text, StepField field)
{
    // With row 2 and column 0 the question stands in cell (2, 0) and its radio pair in (2, 1), so
    // the next column must be free.
    return makeRow(StepInput::YesNo, {row, column}, {row, column + 1}, pair, text, std::move(field));
}

StepRow dateRow(StepCell label, StepCell input, const QString &name, const QString &text, StepField field)
{
    // Its width is the date field's own: as wide as the whole date.
    return makeRow(StepInput::Date, label, input, name, text, std::move(field));
}

StepRow performedOnRow(StepCell cell, const QString &name, StepField field)
{
    // Passing the same cell twice is what makes label and date edit share one container.
    return dateRow(cell, cell, name, "Datum der Durchführung:", std::move(field));
}

StepRow choiceRow(StepCell label, StepCell input, const QString &name, const QString &text, StepCatalog catalog,
                  StepField field)
{
    return changed(makeRow(StepInput::Choice, label, input, name, text, std::move(field)), &StepRow::catalog,
                   catalog);
}

// Getter and setter of an entry must belong to the same diagnosis; otherwise a value loaded from
// one would be saved to another.
QList<StepField> einschlussdiagnosenFields()
{
    return {
        stepField(&DocumentationModel::einschlussdiagnosen1, &DocumentationModel::setEinschlussdiagnosen1),
        stepField(&DocumentationModel::einschlussdiagnosen2, &DocumentationModel::setEinschlussdiagnosen2),
        stepField(&DocumentationModel::einschlussdiagnosen3, &DocumentationModel::setEinschlussdiagnosen3),
        stepField(&DocumentationModel::einschlussdiagnosen4, &DocumentationModel::setEinschlussdiagnosen4),
        stepField(&DocumentationModel::einschlussdiagnosen5, &DocumentationModel::setEinschlussdiagnosen5),
    };
}

QList<StepField> abschlussdiagnosenFields()
{
    return {
        stepField(&DocumentationModel::abschlussdiagnosen1, &DocumentationModel::setAbschlussdiagnosen1),
        stepField(&DocumentationModel::abschlussdiagnosen2, &DocumentationModel::setAbschlussdiagnosen2),
        stepField(&DocumentationModel::abschlussdiagnosen3, &DocumentationModel::setAbschlussdiagnosen3),
        stepField(&DocumentationModel::abschlussdiagnosen4, &DocumentationModel::setAbschlussdiagnosen4),
        stepField(&DocumentationModel::abschlussdiagnosen5, &DocumentationModel::setAbschlussdiagnosen5),
    };
}

QList<StepRow> diagnosisRows(StepInput kind, const QString &prefix, const QList<StepField> &fields)
{
    QList<StepRow> rows;
    for (int i = 0; i < fields.size(); ++i) {
        // The grid row counts from 0 and the name from 1: the first field lands in row 0 as
        // <prefix>_1. The empty label cell keeps row -1, so there is no label.
        StepRow row = makeRow(kind, {}, {i, 0}, QString("%1_%2").arg(prefix).arg(i + 1), QString(), fields[i]);
        row.catalog = icdComboItems;
        row.minimumSize = {0, 28};
        row.maximumWidth = 900;
        rows.append(row);
    }
    return rows;
}

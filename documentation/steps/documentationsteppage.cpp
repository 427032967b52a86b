/*
 * Turns lists of row descriptions into widgets and carries their values between the widgets and
 * the model. A page calls setupRows once, after its own setupUi; this fills the list of built rows
 * that every later step walks through. Loading sets the inputs and then applies the display rules,
 * while a user's click on a radio applies the rules alone. Saving first rates and cleans the form,
 * refuses an empty page by throwing, and otherwise stores the state and then the rows. Copies of
 * another step's values are loaded but not saved.
 */
#include "documentationsteppage.h"

#include "appearance.h"
#include "dateedits.h"
#include "documentationservice.h"
#include "elidingcombobox.h"
#include "wrappinglabel.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <stdexcept>

namespace {

// The zero margins make the inputs line up with the grid; a page may set others afterwards. The
// layout belongs to the cell, so callers reach it through layout().
QWidget *newCell(QWidget *parent, const QString &name, Qt::Orientation orientation)
{
    auto *cell = new QWidget(parent);
    cell->setObjectName(name);
    QBoxLayout *layout = orientation == Qt::Horizontal ? static_cast<QBoxLayout *>(new QHBoxLayout(cell))
                                                       : static_cast<QBoxLayout *>(new QVBoxLayout(cell));
    layout->setContentsMargins(0, 0, 0, 0);
    return cell;
}

QDateEdit *newDateEdit(QWidget *parent)
{
    auto *edit = new QDateEdit(parent);
    edit->setDisplayFormat("dd.MM.yyyy");
    edit->setCalendarPopup(true);
    initEmptyDateEdit(edit);
    return edit;
}

void fillCombo(QComboBox *combo, const QList<ComboItem> &items, const QVariant &selected)
{
    combo->clear();
    int index = -1;
    for (const ComboItem &item : items) {
        // The index is taken before the entry is added, so count() is the position the entry is
        // about to get.
        if (!selected.isNull() && item.code == selected)
            index = combo->count();
        combo->addItem(item.text, item.code);
    }
    // Nothing chosen: the entry without code where the catalog has one.
    if (index == -1 && !items.isEmpty() && !items.first().code.isValid())
        index = 0;
    // With entries (no code), 1 and 2, a stored 2 selects index 2, while null or an unknown 9
    // selects index 0. Without an entry lacking a code, both leave the combo at -1, with nothing
    // selected.
    combo->setCurrentIndex(index);
}

// A null or unknown code gives an empty text, so a copy then shows a blank entry.
QString textOf(const QList<ComboItem> &items, const QVariant &code)
{
    for (const ComboItem &item : items) {
        if (!code.isNull() && item.code == code)
            return item.text;
    }
    return QString();
}

} // namespace

DocumentationStepPage::DocumentationStepPage(DocumentationService *service, QWidget *parent)
    : QWidget(parent)
    , service(service)
{
}

DocumentationStepPage::~DocumentationStepPage() = default;

// Runs once per page: rows and rules are appended, so a second call would add the widgets again.
// The grids named here must already exist in the form.
void DocumentationStepPage::setupRows(const Setup &setup, const QList<StepGrid> &grids,
                                      const QList<StepUnitRule> &units)
{
    pageSetup = setup;
    for (const StepGrid &grid : grids) {
        auto *layout = findChild<QGridLayout *>(grid.layout);
        Q_ASSERT_X(layout, "DocumentationStepPage", qPrintable("no grid " + grid.layout));
        for (const StepRow &row : grid.rows)
            buildRow(layout, row);
    }
    // Looked up after the rows are built, so a rule may name a widget of the form or one created
    // by buildRow.
    for (const StepUnitRule &unit : units) {
        auto *widget = findChild<QWidget *>(unit.widget);
        Q_ASSERT_X(widget, "DocumentationStepPage", qPrintable("no widget " + unit.widget));
        unitRules.append({widget, unit.shownWhen});
    }

    // Only the user's clicks change what is shown; loading applies the rules
    // itself.
    for (const BuiltRow &built : std::as_const(rows)) {
        if (built.yes) {
            // The signal clicked, unlike toggled, is not emitted by setChecked, so loading does
            // not run the rules once per radio.
            connect(built.yes, &QRadioButton::clicked, this, &DocumentationStepPage::applyVisibility);
            connect(built.no, &QRadioButton::clicked, this, &DocumentationStepPage::applyVisibility);
        }
    }
}

// Names given here are relied on elsewhere: a text cell ends in "_question", an input cell in
// "_answer", and a cell holding both in "_row", unless the row sets its own cell name. Pages and
// rules find widgets by these names.
void DocumentationStepPage::buildRow(QGridLayout *grid, const StepRow &row)
{
    QWidget *owner = grid->parentWidget();
    BuiltRow built{row, {}, nullptr, nullptr, nullptr};

    // A negative label row means no label. A check box carries its text itself and never gets one.
    const bool hasLabel = row.label.row >= 0 && !row.text.isEmpty() && row.kind != StepInput::Check;
    const bool sharedCell = hasLabel && row.label.row == row.input.row && row.label.column == row.input.column;
    // A choice sharing its cell stands below its text, everything else beside it.
    const Qt::Orientation orientation =
        sharedCell && row.kind == StepInput::Choice ? Qt::Vertical : Qt::Horizontal;

    QWidget *labelCell = nullptr;
    QWidget *inputCell = nullptr;
    if (sharedCell) {
        inputCell = newCell(owner, row.cellName.isEmpty() ? row.name + "_row" : row.cellName, orientation);
        labelCell = inputCell;
    } else {
        if (hasLabel)
            labelCell = newCell(owner, row.name + "_question", Qt::Horizontal);
        inputCell = newCell(owner, row.cellName.isEmpty() ? row.name + "_answer" : row.cellName, Qt::Horizontal);
    }
    if (hasLabel) {
        auto *label = new WrappingLabel(row.text, labelCell);
        label->setObjectName(row.labelName.isEmpty() ? row.name + "_label" : row.labelName);
        labelCell->layout()->addWidget(label);
    }

    auto *inputLayout = static_cast<QBoxLayout *>(inputCell->layout());
    switch (row.kind) {
    case StepInput::YesNo: {
        // Both radios have the cell as parent, and Qt makes radio buttons with the same parent
        // exclusive. A cell of its own per question therefore keeps one answer from unchecking
        // another question's.
        built.yes = new QRadioButton(row.yesText, inputCell);
        built.yes->setObjectName(row.name + "_yes");
        built.no = new QRadioButton("Nein", inputCell);
        built.no->setObjectName(row.name + "_no");
        inputLayout->addWidget(built.yes);
        inputLayout->addWidget(built.no);
        if (!row.commentKey.isEmpty()) {
            auto *button = new QPushButton("cmt", inputCell);
            button->setObjectName(row.commentKey + "_cmt_field");
            button->setCursor(Qt::PointingHandCursor);
            inputLayout->addWidget(button);
        }
        built.input = built.yes;
        break;
    }
    case StepInput::Date:
    case StepInput::DateCopy: {
        QDateEdit *edit = newDateEdit(inputCell);
        if (row.kind == StepInput::DateCopy) {
            edit->setReadOnly(true);
            edit->setEnabled(false);
        }
        built.input = edit;
        break;
    }
    case StepInput::Choice:
    case StepInput::Copy: {
        // A long entry must not make the page wider than the window: where
        // the page is narrow the list gives way and shows its text cut.
        auto *combo = new ElidingComboBox(inputCell);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(20);
        combo->setEnabled(row.kind == StepInput::Choice);
        built.input = combo;
        break;
    }
    case StepInput::Check:
        built.input = new QCheckBox(row.text, inputCell);
        break;
    }
    // A yes/no row is already named and laid out; going through here would rename its "Ja" button,
    // which stands in as the row's input.
    if (row.kind != StepInput::YesNo) {
        built.input->setObjectName(row.name);
        // A default QSize is invalid, so only rows that set a size get a minimum; {175, 0} fixes
        // the width alone.
        if (row.minimumSize.isValid())
            built.input->setMinimumSize(row.minimumSize);
        if (row.maximumWidth < QWIDGETSIZE_MAX) {
            // As wide as the page allows up to its maximum, from the left.
            built.input->setMaximumWidth(row.maximumWidth);
            built.input->setSizePolicy(QSizePolicy::Expanding, built.input->sizePolicy().verticalPolicy());
            inputLayout->setAlignment(Qt::AlignLeft);
        }
        inputLayout->addWidget(built.input);
    }
    // Inputs keep their own width, from the left of their cell.
    if (orientation == Qt::Horizontal && row.maximumWidth == QWIDGETSIZE_MAX)
        inputLayout->addStretch();

    // A shared cell holds text and input together and must go into the grid only once, which
    // happens below. Separate cells are both remembered, so that they hide together.
    if (labelCell && labelCell != inputCell) {
        grid->addWidget(labelCell, row.label.row, row.label.column, 1, row.label.columnSpan);
        built.cells.append(labelCell);
    }
    grid->addWidget(inputCell, row.input.row, row.input.column, 1, row.input.columnSpan);
    built.cells.append(inputCell);

    // Must come before the append: the current size is the index this row is about to get.
    if (built.yes)
        pairRows.insert(row.name, int(rows.size()));
    rows.append(built);
}

void DocumentationStepPage::loadFromModel(DocumentationModel model)
{
    for (const BuiltRow &built : std::as_const(rows))
        loadRow(built, model);
    // Only after all rows are loaded, because the rules read the radios and a row may depend on
    // any other.
    applyVisibility();
    if (service && pageSetup.commentArea)
        service->setupCommentButtons(pageSetup.commentArea, model.comments());
}

// The rules need no new run here: they depend on yes/no answers alone, and no copy changes one.
void DocumentationStepPage::refreshReadOnlyCopies(const DocumentationModel &model)
{
    for (const BuiltRow &built : std::as_const(rows)) {
        if (built.row.kind == StepInput::Copy || built.row.kind == StepInput::DateCopy)
            loadRow(built, model);
    }
}

// The pointer is dereferenced without a check, so it must not be null on a page that has a service
// and a comment area.
void DocumentationStepPage::refreshCommentButtons(DocumentationComments *comments)
{
    if (service && pageSetup.commentArea)
        service->setupCommentButtons(pageSetup.commentArea, *comments);
}

void DocumentationStepPage::loadRow(const BuiltRow &built, const DocumentationModel &model)
{
    const StepRow &row = built.row;
    const QVariant value = row.field.get(model);
    switch (row.kind) {
    case StepInput::YesNo:
        // Loading only ever checks a radio: an unanswered question stays as
        // it is.
        if (!value.isNull())
            (value.toInt() == 1 ? built.yes : built.no)->setChecked(true);
        break;
    case StepInput::Date: {
        auto *edit = static_cast<QDateEdit *>(built.input);
        if (value.toDate().isValid())
            edit->setDate(value.toDate());
        else
            initEmptyDateEdit(edit);
        break;
    }
    case StepInput::DateCopy: {
        auto *edit = static_cast<QDateEdit *>(built.input);
        // The special text shows whenever the date equals the minimum, so a missing date is set to
        // exactly that day, 1 January 1900. The text is a space because Qt takes an empty string
        // as no special text. A real date loaded later differs from the minimum and shows
        // normally.
        if (value.toDate().isValid()) {
            edit->setDate(value.toDate());
        } else {
            // Another step's missing date shows as a blank field.
            edit->setSpecialValueText(" ");
            edit->setMinimumDate(QDate(1900, 1, 1));
            edit->setDate(edit->minimumDate());
        }
        break;
    }
    case StepInput::Choice:
        fillCombo(static_cast<QComboBox *>(built.input), row.catalog(), value);
        break;
    case StepInput::Copy: {
        auto *combo = static_cast<QComboBox *>(built.input);
        combo->clear();
        combo->addItem(textOf(row.catalog(), value));
        combo->setCurrentIndex(0);
        break;
    }
    case StepInput::Check:
        static_cast<QCheckBox *>(built.input)->setChecked(value.toBool());
        break;
    }
}

// A refused page throws before anything is written, so the model stays as it was; the caller has
// to catch the exception. Rating comes first also because it cleans the inputs that saveRow then
// reads.
void DocumentationStepPage::saveToModel(DocumentationModel &model)
{
    const FillState state = rateAndClean();
    if (state == FillState::Empty) {
        throw std::runtime_error(QString("Sie müssen mindestens ein Feld in der aktuellen Seite (#%1#) ausfüllen, "
                                         "um das Bogen speichern zu können.")
                                     .arg(pageSetup.refusalName)
                                     .toStdString());
    }
    // The number of the enumerator is stored, so the values of FillState must keep their meaning.
    pageSetup.state.set(model, int(state));
    for (const BuiltRow &built : std::as_const(rows))
        saveRow(built, model);
}

// Clearing before rating keeps leftovers in hidden inputs from counting. Pages with other rules
// for completeness override this, and their result alone decides whether the save is refused.
FillState DocumentationStepPage::rateAndClean()
{
    clearHiddenInputs(pageSetup.form);
    return getFormFillState(pageSetup.form);
}

void DocumentationStepPage::saveRow(const BuiltRow &built, DocumentationModel &model) const
{
    const StepField &field = built.row.field;
    switch (built.row.kind) {
    case StepInput::YesNo:
        // There are three outcomes: 1, 0, or neither radio checked, which stores null unless the
        // page is set up to keep the model's earlier answer.
        if (built.yes->isChecked())
            field.set(model, 1);
        else if (built.no->isChecked())
            field.set(model, 0);
        else if (!pageSetup.keepUnanswered)
            field.set(model, QVariant());
        break;
    case StepInput::Date: {
        auto *edit = static_cast<QDateEdit *>(built.input);
        // In Qt a widget is not visible either while a parent is hidden, so dates are kept only if
        // the page is on screen during the save.
        if (!edit->isVisible() || isDateEditEmpty(edit))
            field.set(model, QDate());
        else if (edit->date().isValid())
            field.set(model, edit->date());
        break;
    }
    case StepInput::Choice:
        // With nothing selected, currentData is an invalid variant, which clears the field.
        field.set(model, static_cast<QComboBox *>(built.input)->currentData(Qt::UserRole));
        break;
    case StepInput::Check:
        field.set(model, static_cast<QCheckBox *>(built.input)->isChecked());
        break;
    case StepInput::Copy:
    case StepInput::DateCopy:
        // Another step's values: that step writes them.
        break;
    }
}

// All answers must hold, and an empty list holds. A radio counts even while its own row is hidden,
// so a rule has to list every question it depends on. Any answer other than 1 asks for "Nein", and
// an unanswered pair satisfies neither.
bool DocumentationStepPage::holds(const QList<StepAnswer> &answers) const
{
    for (const StepAnswer &answer : answers) {
        Q_ASSERT_X(pairRows.contains(answer.pair), "DocumentationStepPage", qPrintable("no pair " + answer.pair));
        const BuiltRow &pair = rows[pairRows.value(answer.pair)];
        if (!(answer.answer == 1 ? pair.yes : pair.no)->isChecked())
            return false;
    }
    return true;
}

void DocumentationStepPage::applyVisibility()
{
    for (const BuiltRow &built : std::as_const(rows)) {
        // Rows without a rule are left alone, so whatever visibility they were given elsewhere
        // stays.
        if (built.row.shownWhen.isEmpty())
            continue;
        const bool shown = holds(built.row.shownWhen);
        for (QWidget *cell : built.cells)
            cell->setVisible(shown);
    }
    for (const auto &[widget, answers] : std::as_const(unitRules))
        widget->setVisible(holds(answers));
}

// Names that match no widget are skipped, so this must be called after the widgets in question
// exist. The member hides the free function of the same name, which is why the call below needs
// the leading colons.
void DocumentationStepPage::setFontWeight(const QStringList &objectNames, QFont::Weight weight)
{
    QList<QWidget *> widgets;
    for (const QString &name : objectNames) {
        if (auto *widget = findChild<QWidget *>(name))
            widgets.append(widget);
    }
    ::setFontWeight(widgets, weight);
}

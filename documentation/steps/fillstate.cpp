/*
 * Rates how far the inputs below a container are filled and resets those that are hidden. The two
 * form judges share one walk, rate(), and differ just in when a combo box counts as filled;
 * getComboFillState looks at combo boxes alone. All of them go by isVisible(), which is false for
 * every child while its window or an ancestor is hidden, so they need the page on screen:
 * otherwise rate() finds no input and clearHiddenInputs() wipes every answer.
 */
#include "fillstate.h"

#include "dateedits.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QRadioButton>

#include <optional>

namespace {

// With an entry without data selected at index 0, CurrentIndex sees a filled combo box and
// CurrentData an unfilled one.
enum class ComboRule { CurrentIndex, CurrentData };

// Searches all levels below the parent, so each radio pair needs a container of its own; pairs
// sharing one would answer for each other.
bool anyRadioChecked(QWidget *parent)
{
    const auto radios = parent->findChildren<QRadioButton *>();
    for (QRadioButton *radio : radios) {
        if (radio->isChecked())
            return true;
    }
    return false;
}

// Whether a counted input is filled; no value for widgets that are no input
// (labels, buttons, check boxes, the editors inside spin and date boxes).
std::optional<bool> inputFilled(QWidget *widget, ComboRule comboRule)
{
    if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
        // findChildren also returns the editor inside a date edit; the date edit itself is judged
        // below.
        if (edit->objectName() == QLatin1String("qt_spinbox_lineedit"))
            return std::nullopt;
        return !edit->text().isEmpty();
    }
    if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        if (comboRule == ComboRule::CurrentIndex)
            return combo->currentIndex() != -1;
        return combo->currentData(Qt::UserRole).isValid();
    }
    // Both radios report the state of their pair. Otherwise the unchecked one would keep an
    // answered page at Partial.
    if (auto *radio = qobject_cast<QRadioButton *>(widget))
        return anyRadioChecked(radio->parentWidget());
    if (auto *date = qobject_cast<QDateEdit *>(widget))
        return date->date().isValid() && !isDateEditEmpty(date);
    return std::nullopt;
}

FillState rate(QWidget *container, ComboRule comboRule)
{
    bool anyFilled = false;
    bool allFilled = true;
    const auto widgets = container->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        if (!widget->isVisible() || !widget->isEnabled())
            continue;
        const std::optional<bool> filled = inputFilled(widget, comboRule);
        if (!filled)
            continue;
        if (*filled)
            anyFilled = true;
        else
            allFilled = false;
    }
    // One filled and one empty input give Partial. Tested first because without any counted input
    // both flags keep their start values.
    if (allFilled)
        return FillState::Complete;
    return anyFilled ? FillState::Partial : FillState::Empty;
}

void uncheckRadios(QWidget *parent)
{
    const auto radios = parent->findChildren<QRadioButton *>();
    for (QRadioButton *radio : radios) {
        // A checked radio of an exclusive group cannot be unchecked otherwise.
        radio->setAutoExclusive(false);
        radio->setChecked(false);
        radio->setAutoExclusive(true);
    }
}

} // namespace

FillState getFormFillState(QWidget *container)
{
    return rate(container, ComboRule::CurrentIndex);
}

FillState getFormFillStateByData(QWidget *container)
{
    return rate(container, ComboRule::CurrentData);
}

FillState getComboFillState(QWidget *container)
{
    const auto combos = container->findChildren<QComboBox *>();
    for (QComboBox *combo : combos) {
        if (combo->isVisible() && combo->isEnabled() && combo->currentData(Qt::UserRole).isValid())
            return FillState::Complete;
    }
    return FillState::Partial;
}

void clearHiddenInputs(QWidget *container)
{
    const auto widgets = container->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        if (widget->isVisible())
            continue;
        if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
            edit->clear();
        } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
            combo->setCurrentIndex(-1);
        } else if (auto *radio = qobject_cast<QRadioButton *>(widget)) {
            // Resets the whole pair through its container, so radios there are unchecked even if
            // they are visible themselves.
            uncheckRadios(radio->parentWidget());
        } else if (auto *date = qobject_cast<QDateEdit *>(widget)) {
            date->clear();
            initEmptyDateEdit(date);
        }
    }
}

#pragma once

class QWidget;

// How far a step page is filled in; the value stored in the step's state
// column of documentations.
enum class FillState { Empty = 0, Partial = 1, Complete = 2 };

// The four judges of a step page. Each looks at every widget below the
// container. Only visible and enabled line edits, combo boxes, radio
// buttons and date edits count as inputs; a container without any counted
// input is complete.

// A combo box counts as filled when it has a current item.
FillState getFormFillState(QWidget *container);
// The same, except that a combo box counts as filled only when its current
// item carries data (an empty first entry without data counts as empty).
FillState getFormFillStateByData(QWidget *container);
// Complete as soon as one visible, enabled combo box has current data,
// otherwise partial; never empty.
FillState getComboFillState(QWidget *container);

// Resets every input that is not visible, so that an answer hidden by a
// show/hide rule is never saved: line edits cleared, combo boxes without
// selection, radio pairs unchecked, date edits back on the empty date.
void clearHiddenInputs(QWidget *container);

#pragma once

// A date field, spin box or choice list changes by the mouse wheel only while
// it has the keyboard focus and the user gave it that focus: a click on it,
// Tab, a shortcut or a key typed into it. The focus the program or Qt sets
// when a window, dialog or page opens does not count, nor the focus Qt moves
// on when a field is hidden. The wheel over any other field scrolls the page
// or list it stands on and gives it no focus. Installed once on the
// application, before its first window.
void keepWheelToFocusedFields();

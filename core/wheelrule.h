#pragma once

// A date field, spin box or choice list changes by the mouse wheel only while
// it has the keyboard focus and the user gave it that focus: a click on it,
// Tab, a shortcut or a key typed into it. The focus the program or Qt sets
// when a window, dialog or page opens does not count, nor the focus Qt moves
// on when a field is hidden. A click outside the field, a modal question or
// message over its window and a page change end the claim, though the focus
// stays in the field. The wheel over any other field scrolls the page
// or list it stands on and gives it no focus. Installed once on the
// application, before its first window.
void keepWheelToFocusedFields();

// The focused field steps by the wheel no more until the user gives it the
// focus again; for a screen that changes its page without a click.
void endWheelClaim();

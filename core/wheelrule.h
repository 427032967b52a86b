#pragma once

// A date field, spin box or choice list changes by the mouse wheel only while
// it has the keyboard focus; the wheel over one that has not scrolls the page
// or list it stands on, and gives it no focus. Installed once on the
// application, before its first window.
void keepWheelToFocusedFields();

#pragma once

class QPushButton;
class QWidget;

// Enter in a one-line field of a screen that is no dialog (a line edit, date
// field, spin box or choice list) presses the screen's button, as it presses
// a dialog's default button. A multi-line text field keeps Enter for its new
// lines and a focused button for itself; a hidden or disabled button is not
// pressed.
void pressOnEnter(QWidget *screen, QPushButton *button);

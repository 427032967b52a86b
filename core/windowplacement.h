#pragma once

class QWidget;

// Moves a window into the free area of its screen (the screen less its
// panels), and makes one larger than that area as large as it, as far as the
// window's least size allows.
void fitIntoScreen(QWidget *window);

// From now on every window and dialog opens inside the free area of its
// screen (see fitIntoScreen), and is looked at again once the window manager
// has framed it, however late: moved only when its frame, where it really
// stands, reaches out of that area. Called once, after the application
// object is made.
void keepWindowsOnScreen();

#pragma once

#include <QFont>
#include <QIcon>
#include <QList>

class QWidget;

QIcon appWindowIcon();

// Qt's own texts (the standard buttons of message boxes, the file dialogs) in
// German, as the rest of the program speaks. Without the translation files
// they stay English; false then.
bool installGermanQtTexts();

// Forms lose their font weights on the way through uic: they are set in code.
void setFontWeight(const QList<QWidget *> &widgets, QFont::Weight weight);

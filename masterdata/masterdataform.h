#pragma once

#include "messagebox.h"
#include "textinput.h"

#include <QDialog>

#include <vector>

class QPushButton;

// What the six master-data dialogs share: the required-field rules that the
// list screen checks, and a save button that only reports the wish to save.
// The dialog stores nothing itself; the list screen closes it after a
// successful store.
class MasterDataForm : public QDialog
{
    Q_OBJECT

public:
    std::vector<RequiredFieldRule> requiredFields;

    // The line edits and the columns that store their texts: each takes at
    // most what its column holds, and loses its outer blanks on saving.
    const QList<ColumnInput> &columnInputs() const { return columns; }

signals:
    void dialogCompleted(DialogBottonEnum dialog_enum);

protected:
    MasterDataForm(QWidget *parent, std::vector<RequiredFieldRule> rules);

    // Before the layout is built: the class name as object name, so the
    // dialog's style sheet rules and tests can find it.
    void nameAfterClass(const char *className);
    // After the layout is built: the weights the form description cannot
    // carry, the working size, the window icon, the text inputs and the two
    // buttons.
    void finishSetup(const QSize &workingSize, QPushButton *save, QPushButton *cancel,
                     const QList<ColumnInput> &inputs);

private:
    QList<ColumnInput> columns;
};

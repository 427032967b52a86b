#pragma once

#include "serverfailure.h"

#include <QMessageBox>
#include <QString>

#include <exception>
#include <functional>
#include <vector>

class QWidget;

// What a form dialog sends with dialogCompleted when its save button is pressed.
enum class DialogBottonEnum { Save = 0 };

// The kind of input a required-field rule looks for.
enum class FormFieldKind { LineEdit = 0, ComboBox = 1, RadioChoice = 2, CheckBox = 3, DateEdit = 4 };

struct RequiredFieldRule
{
    QString objectName;
    int kind;
    QString message;
};

// A parentless box that deletes itself when closed. icon is a QMessageBox::Icon
// value (1 Information, 2 Warning, 3 Critical, 4 Question); an empty title
// becomes "Alert".
QMessageBox *createMessageBox(int icon, const QString &text, const QString &title);

// Runs such a box modally and returns the button pressed.
int showBox(int icon, const QString &text, const QString &title, QMessageBox::StandardButtons buttons = QMessageBox::Ok,
            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// Shows a failure in a box under the title, with its own text; critical
// unless a screen asks for another icon.
void showFailure(const std::exception &error, const QString &title, QMessageBox::Icon icon = QMessageBox::Critical);

// Runs the work; a failure it throws is shown by showFailure and goes no
// further (no exception may leave a slot). true when the work ran through.
bool runShowingFailure(const QString &title, const std::function<void()> &work,
                       QMessageBox::Icon icon = QMessageBox::Critical);

// The messages of every failing rule, each followed by "\n", in rule order;
// empty when every required input is filled.
QString validateRequiredFields(QWidget *form, const std::vector<RequiredFieldRule> &rules);

// A database the shared connection could not open is shown in a warning box
// (see warnOfUnopenedDatabases). Called once at start-up.
void showConnectionWarningsInBoxes();

// Message-box factory held by the database start screen.
class ICustomMesssageBox : public QMessageBox
{
public:
    ~ICustomMesssageBox() override = default;
    virtual QMessageBox *createMessageBox(int icon, const QString &text, const QString &title) = 0;
};

class CustomMesssageBox : public ICustomMesssageBox
{
public:
    QMessageBox *createMessageBox(int icon, const QString &text, const QString &title) override;
};

/*
 * Runs the list pane of the employees with the texts and table layout given here. The work behind
 * the slots lies in StaffList, which gets the texts from the constructor, is set going by start()
 * and offers the entry actions the slots call.
 */
#include "employee.h"

namespace {

// The unnamed namespace keeps this listTexts apart from those of the other panes. Unlike the
// psychotherapists' table, which has no cap, this one is given a maximum height of 200.
const ListTexts listTexts = titledWith(
    {
        .className = "Employee",
        .designSize = {665, 303},
        .heading = "Verwaltung der assistierenden Mitarbeiter",
        .description = "Die folgenden assistierenden Mitarbeiter/innen sind in der aktuellen Datenbank registiert.\n"
                       "Assistierende Mitarbeiter/innen werden in den Feldern 'Assistenz' als Auswhal angezeigt. \n"
                       "Es können allerdings auch beliebige andere Angaben gemacht werden",
        .tableVerticalPolicy = QSizePolicy::Preferred,
        .tableMaxHeight = 200,
        .listErrorTitle = "Employee",
        .newDialogTitle = "Neuer Mitarbeiter",
        .editDialogTitle = "Employee bearbeiten",
        .noRowText = "Sie müssen zunächst eine Employee aus der list wählen!",
        .questionText = "Wollen Sie wirklich die gewählte Employee abmelden?",
        .createdText = "Die neue Employee wurde erfolgreich erstellt!",
        .editedText = "Die Employee wurde erfolgreich umbenannt!",
        .deletedText = "Die Employee wurde erfolgreich gelöscht",
        .goneEntry = "Der/Die gewählte Mitarbeiter/in",
    },
    "Employee");

} // namespace

Employee::Employee(QWidget *parent) : StaffList(parent, listTexts)
{
    start();
}

void Employee::manageEmployeeDialog()
{
    newEntry();
}

void Employee::manageDeleteEmployee()
{
    deleteEntry();
}

void Employee::manageEditEmployee()
{
    editEntry();
}

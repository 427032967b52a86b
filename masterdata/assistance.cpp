/*
 * Fits the shared StaffList to assisting staff: it hands over the German texts and table sizes,
 * starts the list, and forwards the public create, delete and edit calls to the inherited
 * operations.
 */
#include "assistance.h"

namespace {

// Built once and shared by all Assistance widgets. Designated initializers must follow the
// declaration order of the members of ListTexts, so a further text belongs at its member's
// position.
const ListTexts listTexts = titledWith(
    {
        .className = "Assistance",
        .designSize = {478, 303},
        .heading = "Verwaltung der assistierenden Mitarbeiter",
        .description = "Die folgenden assistierenden Mitabeiter sind in der aktuellen Datenbank registiert.\n"
                       "Assistierende Mitarbeter werden in den Feldern 'Assistenz' als Auswhal angezeigt. Es können \n"
                       " allerdings auch beliebige andere Angaben gemacht werden",
        .tableVerticalPolicy = QSizePolicy::Preferred,
        .tableMaxHeight = 200,
        .listErrorTitle = "Assistance",
        .newDialogTitle = "Neue Assistenz",
        .editDialogTitle = "Assistenz bearbeiten",
        .noRowText = "Sie müssen zunächst eine Assistenz aus der list wählen!",
        .questionText = "Wollen Sie wirklich die gewählte Assistenz abmelden?",
        .createdText = "Die neue Assistenz wurde erfolgreich erstellt!",
        .editedText = "Die Assistenz wurde erfolgreich umbenannt!",
        .deletedText = "Die Assistenz wurde erfolgreich gelöscht",
        .goneEntry = "Die gewählte Assistenz",
    },
    "Assistenz");

} // namespace

Assistance::Assistance(QWidget *parent) : StaffList(parent, listTexts)
{
    // Runs in the constructor body, when the StaffList base is already constructed with these
    // texts.
    start();
}

void Assistance::manageAssistanceDialog()
{
    newEntry();
}

void Assistance::manageDeleteAssistance()
{
    deleteEntry();
}

void Assistance::manageEditAssistance()
{
    editEntry();
}

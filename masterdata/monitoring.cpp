/*
 * Supplies the texts and the entry points of the monitoring staff pane, while the inherited
 * templates do the reading, editing and storing. The constructor hands the texts to the base class
 * and then calls start, which fills the table.
 */
#include "monitoring.h"

namespace {

// Must stay at namespace scope, since the pane keeps a reference to it. The designated
// initializers have to follow the member order of ListTexts. titledWith then sets the headers and
// the remaining box titles.
const ListTexts listTexts = titledWith(
    {
        .className = "Monitoring",
        .designSize = {499, 303},
        .heading = "Verwaltung der Mitarbeiter für das Monitoring",
        .description = "Die folgenden Mitarbeiter für das Monitoring sind in der aktuellen Datenbank registriert.\n"
                       "Mitarbeiter für das Monitoring melden sich direkt an und können der Konfiguration "
                       "entsprechend\nDaten aktualisieren.",
        .tableVerticalPolicy = QSizePolicy::Preferred,
        .tableMaxHeight = 200,
        .listErrorTitle = "Monitoring",
        .newDialogTitle = "Neue Monitoring",
        .editDialogTitle = "Monitoring bearbeiten",
        .noRowText = "Sie müssen zunächst ein Monitoring aus der list wählen!",
        .questionText = "Wollen Sie wirklich das gewählte Monitoring löschen?",
        .createdText = "Die neue Monitoring wurde erfolgreich erstellt!",
        .editedText = "Das Monitoring wurde erfolgreich umbenannt!",
        .deletedText = "Das Monitoring wurde erfolgreich gelöscht",
        .goneEntry = "Das gewählte Monitoring",
    },
    "Monitoring");

} // namespace

Monitoring::Monitoring(QWidget *parent) : StaffList(parent, listTexts)
{
    start();
}

void Monitoring::manageMonitoringDialog()
{
    newEntry();
}

// Needs a selected row, as the check in runAction is not on this path.
void Monitoring::manageDeleteMonitoring()
{
    deleteEntry();
}

void Monitoring::manageEditMonitoring()
{
    editEntry();
}

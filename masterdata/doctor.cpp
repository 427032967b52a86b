/*
 * Runs the list pane of the psychotherapists by handing its texts and table layout to StaffList.
 * The constructor passes the texts on and then calls start(), and the slots forward to the shared
 * newEntry, deleteEntry and editEntry. Wording is changed here, behaviour in StaffList.
 */
#include "doctor.h"

namespace {

// Designated initialisers must keep the order in which ListTexts declares its fields.
// QWIDGETSIZE_MAX is Qt's own default maximum, so it puts no cap on the height.
const ListTexts listTexts = titledWith(
    {
        .className = "Doctor",
        .designSize = {822, 303},
        .heading = "Verwaltung der behandelnden Psychotherapeut/in",
        .description = "Die folgenden Psychotherapeuten/innen sind in der aktuellen Datenbank registriert.",
        .tableVerticalPolicy = QSizePolicy::Fixed,
        .tableMaxHeight = QWIDGETSIZE_MAX,
        .listErrorTitle = "Doctor",
        .newDialogTitle = "Neuer/Neue Psychotherapeut/in",
        .editDialogTitle = "Psychotherapeut/in bearbeiten",
        .noRowText = "Sie müssen zunächst ein(e) Psychotherapeut/in aus der list wählen!",
        .questionText = "Wollen Sie wirklich der/die gewählte Psychotherapeut/in löschen?",
        .createdText = "Der/Die neue Psychotherapeut/in wurde erfolgreich erstellt!",
        .editedText = "Der/Die Psychotherapeut/in wurde erfolgreich bearbeitet!",
        .deletedText = "Der/Die neue Psychotherapeut/in wurde erfolgreich gelöscht",
        .goneEntry = "Der/Die gewählte Psychotherapeut/in",
    },
    "Psychotherapeut/in");

} // namespace

Doctor::Doctor(QWidget *parent) : StaffList(parent, listTexts)
{
    start();
}

void Doctor::manageDoctorDialog()
{
    newEntry();
}

void Doctor::manageDeleteDoctor()
{
    deleteEntry();
}

void Doctor::manageEditDoctor()
{
    editEntry();
}

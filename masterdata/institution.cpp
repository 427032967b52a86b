/*
 * Shows the institutions as a two-column list and forwards the slots to the entry actions of
 * RecordList. Rows come from the service through readRows, which joins the address parts into one
 * cell. DatenbankVerwaltung builds this pane first and again on a click on its tile.
 */
#include "institution.h"

namespace {

// Unlike the staff lists, the success boxes, the no-row warning and the
// delete question carry no title of their own.
const ListTexts listTexts{
    .className = "Institution",
    .designSize = {757, 303},
    .heading = "Verwaltung von Institutionsdaten",
    .description = "Das folgende Institut ist in der aktuellen Datenbank registriert.",
    .tableVerticalPolicy = QSizePolicy::Preferred,
    .tableMaxHeight = QWIDGETSIZE_MAX,
    .tableAlignedTop = false,
    .headers = {"Institut", "Adresse"},
    .listErrorTitle = "Institution",
    .newDialogTitle = "Neue Institution",
    .editDialogTitle = "Institution bearbeiten",
    .requiredTitleNew = "Institution",
    .requiredTitleEdit = "Institution",
    .newErrorTitle = "Institution",
    .editErrorTitle = "Institution",
    .deleteErrorTitle = "Institution",
    .noRowText = "Sie müssen zunächst eine Institution aus der list wählen!",
    .questionText = "Wollen Sie wirklich die gewählte Institution abmelden?",
    .createdText = "Die neue Institution wurde erfolgreich erstellt!",
    .editedText = "Die Institution wurde erfolgreich bearbeitet!",
    .deletedText = "Die Institution wurde erfolgreich gelöscht",
    .goneEntry = "Die gewählte Institution",
};

// Street, ", " postcode, " " city, " - " country; a missing part drops its
// separator with it.
QString addressText(const InstitutionModel &record)
{
    // With "Weg 1", no postcode, "Ulm" and "DE" the result is "Weg 1 Ulm - DE".
    QString text = record.strasseNr();
    if (!record.zipcode().isEmpty())
        text += ", " + record.zipcode();
    if (!record.city().isEmpty())
        text += " " + record.city();
    if (!record.land().isEmpty())
        text += " - " + record.land();
    return text;
}

} // namespace

Institution::Institution(QWidget *parent) : RecordList(parent, listTexts)
{
    // Called in the constructor body, not left to the base constructor: while a base is being
    // constructed, a virtual call does not reach this class's readRows.
    start();
}

QList<MasterDataList::Row> Institution::readRows()
{
    QList<Row> rows;
    // The id goes with the row but not into a cell; the two cells follow the order of the headers,
    // Institut and Adresse. The records arrive sorted by name from the repository.
    for (const InstitutionModel &record : service.getAll())
        rows.append({record.id(), {record.institutionName(), addressText(record)}});
    return rows;
}

void Institution::manageInstitutionDialog()
{
    newEntry();
}

void Institution::manageDeleteInstitution()
{
    deleteEntry();
}

void Institution::manageEditInstitution()
{
    editEntry();
}

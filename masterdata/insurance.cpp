/*
 * Shows the health insurers as a three-column list and adds a check of the insurer number to what
 * RecordList does. readRows supplies the table from the service, and the slots forward to the
 * inherited entry actions. acceptInput judges the dialog's input and tells the user why it was
 * refused.
 */
#include "insurance.h"

#include <QRegularExpression>

namespace {

const ListTexts listTexts{
    .className = "Insurance",
    .designSize = {693, 303},
    .heading = "Verwaltung der registrierten Krankenkassen",
    .description = "Die folgenden Krankenkassen sind in der aktuellen Datenbank registriert.\n"
                   "Die Krankenkassen werden normalerweise durch Einscannen der Krankenkassendaten\n"
                   "von Patienten erstellt. Hier kann jedoch eine Korrektur erfolgen.",
    .tableVerticalPolicy = QSizePolicy::Preferred,
    .tableMaxHeight = QWIDGETSIZE_MAX,
    .tableAlignedTop = true,
    .headers = {"Krankenkasse", "Kassennummer", "System"},
    .listErrorTitle = "Krankenkasse",
    .newDialogTitle = "Neue Krankenkasse",
    .editDialogTitle = "Krankenkasse bearbeiten",
    .requiredTitleNew = "Krankenkasse",
    .requiredTitleEdit = "Insurance",
    .newErrorTitle = "Krankenkasse",
    .editErrorTitle = "Krankenkasse",
    .deleteErrorTitle = "Insurance",
    .noRowText = "Sie müssen zunächst eine Krankenkasse aus der list wählen!",
    .noRowTitle = "Krankenkasse",
    .questionText = "Wollen Sie wirklich die gewählte Krankenkasse löschen?",
    .questionTitle = "Krankenkasse",
    .createdText = "Die neue Krankenkasse wurde erfolgreich erstellt!",
    .editedText = "Die Krankenkasse wurde erfolgreich bearbeitet!",
    .deletedText = "Die Krankenkasse wurde erfolgreich gelöscht",
    .successTitle = "Krankenkasse",
    .goneEntry = "Die gewählte Krankenkasse",
};

} // namespace

Insurance::Insurance(QWidget *parent) : RecordList(parent, listTexts)
{
    // Kept out of the base constructor, from which virtual calls would not yet reach the readRows
    // and acceptInput of this class.
    start();
}

QList<MasterDataList::Row> Insurance::readRows()
{
    QList<Row> rows;
    // The cells follow the headers Krankenkasse, Kassennummer and System. A system record is
    // marked with "x"; otherwise the third cell stays empty.
    for (const InsuranceModel &record : service.getAll())
        rows.append({record.id(), {record.krankenkasse(), record.kassenNr(), record.system() ? "x" : ""}});
    return rows;
}

bool Insurance::acceptInput(MasterDataForm *form)
{
    // Without Unicode properties \d is 0 to 9 only.
    static const QRegularExpression nineDigits("^\\d{9}$");
    // The cast is unchecked, so form must really be an InsuranceForm. The number is tested as
    // text, so leading zeros count: "012345678" passes, while "12345678" and "12345678a" are
    // refused.
    if (nineDigits.match(static_cast<InsuranceForm *>(form)->getFormData().kassenNr()).hasMatch())
        return true;
    showBox(QMessageBox::Critical, "Die IK-Nummer ist eine neunstellige Zahl", "Krankenkasse");
    return false;
}

void Insurance::manageInsuranceDialog()
{
    newEntry();
}

void Insurance::manageDeleteInsurance()
{
    deleteEntry();
}

void Insurance::manageEditInsurance()
{
    editEntry();
}

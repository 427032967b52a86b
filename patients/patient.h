#pragma once

#include "messagebox.h"
#include "patientmodel.h"
#include "patientservice.h"

#include <QModelIndex>
#include <QWidget>

#include <memory>
#include <optional>

namespace Ui {
class Patient;
}

class PatientForm;
class QStandardItemModel;
class QTableView;

// The patient acted on, as the subject of the sentence telling that it was
// removed meanwhile (see EntryGone).
inline const QString patientGone = QStringLiteral("Der gewählte Patient");

// The patient list of the opened practice database: filters, the four
// tiles (card, new, edit, delete) and the table. It owns the numbering
// rules of the practice's patient numbers.
class Patient : public QWidget
{
    Q_OBJECT

public:
    explicit Patient(QWidget *parent = nullptr);
    ~Patient() override;

    // Selects the patient's row (none: an invalid index) and tells the
    // listeners.
    void selectPatient(const QModelIndex &index);
    // The row shown selected and its patient's id (-1: none).
    QModelIndex selectedIndex() const;
    int selectedId() const;
    // Selects the row of the last selected patient again after a table fill.
    void reselectPatient();
    // Loads the list anew under the filter as it stands and selects the
    // patient selected before again, when he is still listed.
    void reloadList();
    int nextAutoNumber();
    int firstFreeNumber(int start);
    // The number a new patient may take: the typed one, a later one when the
    // proposal was taken meanwhile, 0 when the user gave up, -1 when a
    // manually numbered patient holds it. When the user agreed to move an
    // automatically numbered patient, renumbered holds his id and new number;
    // it is written together with the new patient.
    int resolveNumberConflict(int number, std::optional<PatientModel> &renumbered);
    void fillTable(const QList<PatientModel> &patients);
    void loadAllPatients();

    // The card reading marks the card tile while the connector reads.
    void setCardReadingBusy(bool busy);
    bool isCardReadingBusy() const;
    // Lists the patient of a read card: the filter is cleared and the
    // number searched.
    void showPatientNr(int patientNr);

signals:
    void patientSelected(int patient_id);
    void alleAnzeigenEmit();

public slots:
    // The new-patient dialog, prefilled from the record.
    void managePatientDialog(PatientModel patient);
    void handleDoubleClick();
    void manageDeletePatient();
    void manageEditPatient();
    // -1 takes the number from the number filter.
    void manageSearchPatient(int patient_nr);
    void manageSearchPatient();
    void manageClearFilter();
    void alleAnzeigen();

private:
    void setupTileIcons();
    void saveNewPatient(PatientForm *form, DialogBottonEnum button);
    // gone: the patient was no longer stored (the dialog is closed).
    void saveEditedPatient(PatientForm *form, int id, int nrOfDocumentations, DialogBottonEnum button, bool &gone);
    // The tile's action for the selected row; false when no row is selected
    // (the user is told) or the action failed (its error is shown; a patient
    // removed meanwhile has the list loaded anew first).
    bool runOnSelectedRow(void (Patient::*action)());
    // Tells the listeners when the selected row holds another patient.
    void announceSelection();

    std::unique_ptr<Ui::Patient> ui;
    QStandardItemModel *model = nullptr;
    PatientService service;
    // The patient last told to the listeners.
    int selectedPatientId = -1;
    QTableView *table = nullptr;
    int proposedPatientNr = 0;
    bool cardReadingBusy = false;
};

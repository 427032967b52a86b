/*
 * Drives the patient list: the filters fill the table, the tiles act on the selected row, and two
 * dialogs create and edit patients. Each fill builds a new model whose first column carries the
 * database id, and selection, deleting and editing work from that id, not from the row. A changed
 * selection is passed on through patientSelected, with selectedPatientId remembering what the
 * listeners were last told. Tile actions on a row go through runOnSelectedRow(), which also deals
 * with a patient removed meanwhile. New patients take a number proposed when their dialog opens,
 * which is checked again on saving.
 */
#include "patient.h"
#include "ui_patient.h"

#include "appearance.h"
#include "busy.h"
#include "dateedits.h"
#include "fontawesome.h"
#include "gendercodes.h"
#include "hooks.h"
#include "listtables.h"
#include "patientform.h"
#include "textinput.h"

#include <QItemSelectionModel>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStandardItemModel>

namespace {

const QString patientTitle = "Patient";
const QString errorTitle = "Patient-Fehler";
// The lowest date of the birth date filter; manageSearchPatient() reads it as no date given.
const QDate noFilterDate(1900, 1, 1);

// The checks both dialogs share: required inputs and the insurance number's
// length. Shows the box of the first failure.
bool checkInput(PatientForm *form, const PatientModel &record)
{
    const QString missing = form->missingRequiredFields();
    if (!missing.isEmpty()) {
        showBox(QMessageBox::Critical, missing, patientTitle);
        return false;
    }
    // Only the upper limit is checked here. Numbers that are too short are left to
    // checkVersichertenNrForm().
    if (record.versichertenNr().size() > 10) {
        showBox(QMessageBox::Critical, "Versichertennummer darf maximal 10 Zeichen lang sein.", patientTitle);
        return false;
    }
    return true;
}

bool checkVersichertenNrForm(const PatientModel &record)
{
    // The pattern is not anchored and would also match inside a longer text. It covers the whole
    // number only because checkInput() has limited it to 10 characters before, so that check must
    // run first. "A123456789" passes, "A12345678" does not.
    static const QRegularExpression pattern("[A-Z][0-9]{9}");
    if (pattern.match(record.versichertenNr()).hasMatch())
        return true;
    showBox(QMessageBox::Critical, "Die Versichertennummer muss mit einem Großbuchstaben beginnen, gefolgt von 9 Ziffern",
            patientTitle);
    return false;
}

} // namespace

Patient::Patient(QWidget *parent) : QWidget(parent), ui(new Ui::Patient)
{
    ui->setupUi(this);
    guardTextInputs(this);
    ui->patiennummer_field->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), this));
    ui->widget_aufenthaltsdatum->hide();
    // At its minimum the filter shows a blank: no birth date to search for.
    ui->geburtsdatum_field->setSpecialValueText(" ");
    ui->geburtsdatum_field->setMinimumDate(noFilterDate);
    // Year 1 lies below the minimum, so the edit moves it up to 1 January 1900, the value shown as
    // a blank. The minimum must therefore be set first.
    ui->geburtsdatum_field->setDate(QDate(1, 1, 1));
    takeDatesAsTyped(ui->geburtsdatum_field);

    // The form's font weights are lost on the way through uic. A caption
    // wider than the sidebar goes on to a second line rather than being cut.
    for (QLabel *label : {ui->import_patient_label, ui->label_8, ui->label_7, ui->label_5}) {
        setFontWeight({label}, QFont::Medium);
        label->setWordWrap(true);
    }
    setFontWeight({ui->btn_import_patient}, QFont::Normal);

    setupTileIcons();
    // The first fill sets table and model. When loading fails, both stay null, which is why the
    // selection methods test them.
    loadAllPatients();

    connect(ui->alle_anzeigen, &QPushButton::clicked, this, &Patient::alleAnzeigen);
    connect(ui->table_data, &QTableView::doubleClicked, this, &Patient::handleDoubleClick);
    connect(ui->suche_btn, &QPushButton::clicked, this, [this] {
        manageSearchPatient(-1);
        selectPatient(QModelIndex());
    });
    connect(ui->btn_reset_filter, &QPushButton::clicked, this, &Patient::manageClearFilter);
    // The reload follows when the dialog has closed, cancelled or not, and puts the whole list in
    // place of the search saveNewPatient() ends with.
    connect(ui->btn_new_patient, &ClickableWidget::clicked, this, [this] {
        managePatientDialog(PatientModel());
        loadAllPatients();
        selectPatient(QModelIndex());
    });
    connect(ui->btn_patient_delete, &ClickableWidget::clicked, this, [this] {
        if (runOnSelectedRow(&Patient::manageDeletePatient)) {
            loadAllPatients();
            selectPatient(QModelIndex());
        }
    });
    // No reload here: after a successful change saveEditedPatient() loads the list itself and
    // keeps the selection.
    connect(ui->btn_edit_patient, &ClickableWidget::clicked, this,
            [this] { runOnSelectedRow(&Patient::manageEditPatient); });
    // Reading the card belongs to the card area, which hands its reader in.
    connect(ui->btn_import_patient, &ClickableWidget::clicked, this, [this] {
        // Tested at each click, not once at construction, so a reader installed later is still
        // found.
        if (hooks().readHealthCard)
            runShowingFailure(patientTitle, [this] { hooks().readHealthCard(this); });
    });
}

// Defined here because the unique_ptr needs the complete Ui::Patient to delete it, and the header
// only declares that class.
Patient::~Patient() = default;

void Patient::selectPatient(const QModelIndex &index)
{
    // Set first: the selection's change then announces nothing twice.
    selectedPatientId = index.isValid() ? index.siblingAtColumn(0).data(Qt::UserRole).toInt() : -1;
    if (table && index.isValid())
        table->selectionModel()->setCurrentIndex(index,
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else if (table)
        table->clearSelection();
    // Sent even when the id is the same as before, unlike in announceSelection(), so listeners
    // also hear of a patient selected again after a reload.
    emit patientSelected(selectedPatientId);
}

QModelIndex Patient::selectedIndex() const
{
    return table ? selectedRow(table) : QModelIndex();
}

// fillTable() stores the id in column 0 only, so the index read here has to be one of that column.
int Patient::selectedId() const
{
    const QModelIndex row = selectedIndex();
    return row.isValid() ? row.data(Qt::UserRole).toInt() : -1;
}

// Runs on each selection change in the table. Comparing ids keeps it silent when selectPatient()
// caused the change, since that has already stored the new id.
void Patient::announceSelection()
{
    const int id = selectedId();
    if (id == selectedPatientId)
        return;
    selectedPatientId = id;
    emit patientSelected(id);
}

void Patient::reselectPatient()
{
    if (!model || !table)
        return;
    // Searches by id because indexes of the replaced model mean nothing in the new one, and the
    // patient may now stand in another row.
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (index.data(Qt::UserRole).toInt() == selectedPatientId) {
            selectPatient(index);
            table->scrollTo(index, QAbstractItemView::EnsureVisible);
            return;
        }
    }
    // The patient is no longer listed: tell the listeners nobody is selected.
    selectPatient(QModelIndex());
}

void Patient::reloadList()
{
    // The fill has to come first: reselecting looks through the rows of the new model.
    manageSearchPatient(-1);
    reselectPatient();
}

int Patient::nextAutoNumber()
{
    // Counts on from the last automatically numbered patient, so 41 gives 42. When there is none,
    // a default record stands in for him. The result may already be held by a manually numbered
    // patient, so callers pass it through firstFreeNumber().
    return service.getLastAutoNumbered().value_or(PatientModel()).patientNr() + 1;
}

int Patient::firstFreeNumber(int start)
{
    int number = start;
    // An id of 0 means nobody holds the number. Starting at 42 with 42 and 43 taken, the result is
    // 44. Each step is a lookup through the service.
    while (service.getByPatientNr(number).id() != 0)
        ++number;
    return number;
}

int Patient::resolveNumberConflict(int number, std::optional<PatientModel> &renumbered)
{
    // Cleared first, so the caller finds a value only when the user agreed to a move in this very
    // call.
    renumbered.reset();
    for (int n = number;; ++n) {
        const PatientModel holder = service.getByPatientNr(n);
        if (holder.id() == 0)
            return n;
        // Tested before the question below, so the user is not asked about a number he was merely
        // offered. If 42 was proposed and is now taken, the loop goes on to 43 and returns it when
        // it is free.
        if (n == proposedPatientNr)
            continue; // the proposal went to another patient meanwhile
        if (!holder.patientNrAuto())
            return -1;
        const int answer = showBox(
            QMessageBox::Question,
            "Die angegebene Patientennummer steht im Konflikt mit einer anderen Patientennummer, die automatisch "
            "generierte wurde. Wollen Sie fortsetzen ?\nIn diesem Fall wird die automatisch generierte "
            "Patientennummer neue vergeben. ",
            patientTitle, QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
        if (answer != QMessageBox::Yes)
            return 0;
        PatientModel moved;
        moved.setId(holder.id());
        // The holder still has n in the database at this point, so the search passes over n and
        // his new number cannot be the one handed to the new patient.
        moved.setPatientNr(firstFreeNumber(nextAutoNumber()));
        renumbered = moved;
        return n;
    }
}

void Patient::fillTable(const QList<PatientModel> &patients)
{
    auto *newModel = new QStandardItemModel(int(patients.size()), 5, this);
    newModel->setHorizontalHeaderLabels({"Patientennummer", "Name", "Vorname", "Geburtsdatum", "Geschlecht"});
    for (int row = 0; row < patients.size(); ++row) {
        const PatientModel &patient = patients[row];
        // A patient number of 0 is shown as an empty cell.
        auto *number = new QStandardItem(patient.patientNr() == 0 ? QString() : QString::number(patient.patientNr()));
        number->setData(patient.id(), Qt::UserRole);
        newModel->setItem(row, 0, number);
        newModel->setItem(row, 1, new QStandardItem(patient.familienname()));
        newModel->setItem(row, 2, new QStandardItem(patient.vorname()));
        newModel->setItem(row, 3, new QStandardItem(patient.geburtsdatum().toString("dd.MM.yyyy")));
        newModel->setItem(row, 4, new QStandardItem(genderLabel(patient.geschlecht())));
    }

    table = ui->table_data;
    // The connection below has to follow this call: Qt gives a view a new selection model along
    // with each new model, so a connection made for an earlier fill does not serve the new one.
    replaceListModel(table, model, newModel);
    // The patient shown selected is the one the documentation list follows,
    // however the user reached the row.
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &Patient::announceSelection);
}

void Patient::loadAllPatients()
{
    runShowingFailure(patientTitle, [this] { fillTable(service.getAll()); });
}

void Patient::managePatientDialog(PatientModel patient)
{
    // Held by the unique_ptr so that the form is deleted when the preparation fails. After exec()
    // it is released to deleteLater(), which puts off the deletion until control is back in the
    // event loop.
    auto form = std::make_unique<PatientForm>(this);
    const bool prepared = runShowingFailure(patientTitle, [&] {
        // Kept in a member because saving happens later, from the dialog's signal:
        // resolveNumberConflict() and saveNewPatient() both compare against the number offered
        // here.
        proposedPatientNr = firstFreeNumber(nextAutoNumber());
        form->setPatientNr(proposedPatientNr);
        form->setWindowTitle("Neuer Patient");
        form->setFormData(patient);
    });
    if (!prepared)
        return;
    PatientForm *dialog = form.get();
    connect(dialog, &PatientForm::dialogCompleted, this,
            [this, dialog](DialogBottonEnum button) { saveNewPatient(dialog, button); });
    dialog->exec();
    form.release()->deleteLater();
}

void Patient::handleDoubleClick()
{
    // Goes through the tile's signal, so a double click passes the same row check and error
    // handling as a click on the tile.
    emit ui->btn_edit_patient->clicked();
}

// Expects to be called through runOnSelectedRow(), which makes sure a row is selected and handles
// the EntryGone thrown at the end.
void Patient::manageDeletePatient()
{
    const int id = selectedId();
    const int answer = showBox(QMessageBox::Question, "Wollen Sie wirklich den gewählte Patient löschen?",
                               patientTitle, QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer != QMessageBox::Yes)
        return;
    // Stays 0 when no hook is installed, and the deletion then goes on. When counting fails,
    // nothing is deleted, because linked documentations could not be ruled out.
    int documentations = 0;
    if (hooks().countDocumentationsOfPatient
        && !runShowingFailure(
            errorTitle, [&] { documentations = hooks().countDocumentationsOfPatient(id); }, QMessageBox::Warning))
        return;
    if (documentations > 0) {
        showBox(QMessageBox::Critical,
                "(" + QString::number(documentations)
                    + ") Dokumentationen sind mit diesem Patienten verknüpft,\nBitte löschen Sie zuerst alle "
                      "Dokumentationen, die dem Patient gehören",
                patientTitle);
        return;
    }
    if (!service.remove(id))
        throw EntryGone(patientGone);
    showBox(QMessageBox::Information, "Der Patient wurde erfolgreich gelöscht", patientTitle);
}

void Patient::manageEditPatient()
{
    const int id = selectedId();
    PatientModel record;
    if (!runShowingFailure("Patient bearbeiten", [&] { record = service.getById(id); }))
        return;
    // The service answers an id without a row with an empty record.
    if (record.id() == 0)
        throw EntryGone(patientGone);
    auto form = std::make_unique<PatientForm>(this);
    form->setWindowTitle("Patient bearbeiten");
    form->setFormData(record);
    PatientForm *dialog = form.get();
    // Taken from the loaded record, since saveEditedPatient() builds its record from the form and
    // puts this count back in.
    const int documentations = record.nrOfDocumentations();
    bool gone = false;
    const auto completed = [this, dialog, id, documentations, &gone](DialogBottonEnum button) {
        saveEditedPatient(dialog, id, documentations, button, gone);
    };
    const QMetaObject::Connection connection = connect(dialog, &PatientForm::dialogCompleted, this, completed);
    dialog->exec();
    // The dialog outlives this function until deleteLater() takes effect, while the slot holds a
    // reference to the local gone. Disconnecting ends that use before the variable disappears.
    disconnect(connection);
    form.release()->deleteLater();
    // Told once the dialog has gone, over the list loaded anew.
    if (gone)
        throw EntryGone(patientGone);
}

void Patient::manageSearchPatient(int patient_nr)
{
    if (patient_nr == -1)
        patient_nr = ui->patiennummer_field->text().toInt(); // 0 when empty or out of range
    // Names are stored without outer blanks, so a blank typed around the
    // searched name would find nobody.
    const QString nachname = ui->nachname_field->text().trimmed();
    QDate geburtsdatum = ui->geburtsdatum_field->date();
    // A filter left at its minimum becomes an invalid date, which means no birth date to search
    // for.
    if (geburtsdatum.toString("dd.MM.yyyy") == noFilterDate.toString("dd.MM.yyyy"))
        geburtsdatum = QDate();
    runShowingFailure(patientTitle, [&] {
        // One filled filter is enough for a search: the name "Meier" alone calls search(0,
        // "Meier", QDate()). With all three empty the whole list is loaded.
        if (patient_nr != 0 || !nachname.isEmpty() || geburtsdatum.isValid())
            fillTable(service.search(patient_nr, nachname, geburtsdatum));
        else
            fillTable(service.getAll());
    });
}

void Patient::manageSearchPatient()
{
    manageSearchPatient(-1);
}

// Empties the inputs only. The table keeps its rows until a caller searches or loads, as
// alleAnzeigen() and showPatientNr() do next.
void Patient::manageClearFilter()
{
    ui->nachname_field->clear();
    ui->patiennummer_field->clear();
    ui->geburtsdatum_field->setSpecialValueText(" ");
    ui->geburtsdatum_field->setDate(QDate(1, 1, 1));
    // A blank filter holds no refused date either.
    takeDatesAsTyped(ui->geburtsdatum_field);
}

void Patient::alleAnzeigen()
{
    // The click runs manageClearFilter() directly, so the filter is already empty when the signal
    // goes out and the list is loaded.
    ui->btn_reset_filter->click();
    emit alleAnzeigenEmit();
    loadAllPatients();
}

void Patient::setupTileIcons()
{
    const QList<QPair<QLabel *, char32_t>> icons{
        {ui->icon_import_patient, 0xf56f},
        {ui->icon_new_patient, 0xf80d},
        {ui->icon_edit_patient, 0xf4ff},
        {ui->icon_patient_delete, 0xf235},
    };
    for (const auto &[label, glyph] : icons) {
        label->setFont(FontAwesome::font(12));
        // The length of 1 is needed because a single code point has no terminating zero for
        // fromUcs4() to stop at.
        label->setText(FontAwesome::icon(QString::fromUcs4(&glyph, 1)));
    }
}

void Patient::saveNewPatient(PatientForm *form, DialogBottonEnum button)
{
    if (button != DialogBottonEnum::Save)
        return;
    PatientModel record = form->getFormData();
    // The order matters: checkVersichertenNrForm() relies on the length limit checked by
    // checkInput(). On a failure this function returns without closing the form, and nothing is
    // stored.
    if (!checkInput(form, record) || !checkVersichertenNrForm(record))
        return;

    runShowingFailure(errorTitle, [&] {
        std::optional<PatientModel> renumbered;
        const int number = resolveNumberConflict(record.patientNr(), renumbered);
        if (number == -1) {
            showBox(QMessageBox::Critical, "Die angegebene Patientennummer ist bereit im Abrechnungssystem belegt", "");
            return;
        }
        // The user declined to move the other patient, so there is nothing to report and the form
        // is not closed.
        if (number == 0)
            return;
        record.setPatientNr(number);
        // A number equal to the proposal counts as automatic even if the user typed it himself.
        // Patients marked this way can later be moved by resolveNumberConflict().
        record.setPatientNrAuto(number == proposedPatientNr);
        record.setSysCreated(QDateTime::currentDateTime());
        if (renumbered)
            service.saveAfterRenumbering(*renumbered, record);
        else
            service.save(record);
        form->close();
        showBox(QMessageBox::Information, "Der neue Patient wurde erfolgreich angelegt!", patientTitle);
        manageSearchPatient(number);
    });
}

void Patient::saveEditedPatient(PatientForm *form, int id, int nrOfDocumentations, DialogBottonEnum button, bool &gone)
{
    if (button != DialogBottonEnum::Save)
        return;
    PatientModel record = form->getFormData();
    if (!checkInput(form, record))
        return;
    PatientModel holder;
    if (!runShowingFailure(
            errorTitle, [&] { holder = service.getByPatientNr(record.patientNr()); }, QMessageBox::Warning))
        return;
    // Finding the edited patient himself as holder is fine: he simply keeps his number. Only
    // another patient's id is a conflict.
    if (holder.id() != 0 && holder.id() != id) {
        showBox(QMessageBox::Warning, "Es gibt bereits einen Patient mit dieser Patientennummer", "");
        return;
    }
    record.setId(id);
    record.setSysUpdated(QDateTime::currentDateTime());
    record.setNrOfDocumentations(nrOfDocumentations);
    if (!checkVersichertenNrForm(record))
        return;
    bool stored = false;
    if (!runShowingFailure(errorTitle, [&] { stored = service.update(record); }))
        return;
    form->close();
    // Removed while the dialog was open: there is nothing left to store the
    // input in.
    if (!stored) {
        // Reported through the flag and not thrown, because this runs inside the dialog's exec()
        // and Qt does not support exceptions passing through its event loop. manageEditPatient()
        // throws once exec() has returned.
        gone = true;
        return;
    }
    showBox(QMessageBox::Information, "Der Patient wurde erfolgreich bearbeitet!", patientTitle);
    reloadList();
}

bool Patient::runOnSelectedRow(void (Patient::*action)())
{
    // Checked before any action runs, so the actions can take selectedId() as the id of a listed
    // patient.
    if (!selectedIndex().isValid()) {
        showBox(QMessageBox::Warning, "Sie müssen zunächst einen Patient aus der list wählen!", patientTitle);
        return false;
    }
    const auto run = [this, action] { (this->*action)(); };
    return runOnListEntry(patientTitle, run, [this] { reloadList(); });
}

void Patient::setCardReadingBusy(bool busy)
{
    cardReadingBusy = busy;
    if (busy)
        setLabelBusy(ui->import_patient_label);
    else
        resetLabelBusy(ui->import_patient_label);
}

bool Patient::isCardReadingBusy() const
{
    return cardReadingBusy;
}

void Patient::showPatientNr(int patientNr)
{
    // Cleared first because a name or birth date left in the filter would be combined with the
    // number and could hide the patient. The number goes in as an argument, so its input field
    // stays empty.
    manageClearFilter();
    manageSearchPatient(patientNr);
}

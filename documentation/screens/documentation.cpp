/*
 * Lists documentation cases in a table: those of the patient selected in the Patient widget or,
 * with none selected, those of all patients. A change of selection arrives in onPatientSelected(),
 * which sets the heading and currentPatient and calls loadTable(). The tiles go through
 * runTileAction(), which runs an action and loads the table again. New and edit read the patient
 * afresh into currentPatient, which openWizard() depends on. Each load builds a new item model and
 * then fits the row heights to it.
 */
#include "documentation.h"
#include "ui_documentation.h"

#include "appearance.h"
#include "documentationform.h"
#include "fontawesome.h"
#include "headerrules.h"
#include "listtables.h"
#include "messagebox.h"
#include "patient.h"
#include "patientservice.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTimer>

#include <algorithm>

namespace {

const QString listTitle = "Dokumentation";
const QString allDocumentations = "Liste aller Dokumentationen";

// Column 0: the procedure texts, one line per stored code.
QString verfahrenText(const QString &verfahren)
{
    // Splitting an empty string yields one empty part, which toInt() would turn into code 0, so no
    // codes return no text here. A stored "3,7" becomes the labels of 3 and 7 on two lines.
    if (verfahren.isEmpty())
        return QString();
    QStringList lines;
    for (const QString &part : verfahren.split(","))
        lines.append(getVerfahrenLabel(part.toInt()));
    return lines.join("\n");
}

void setGlyph(QLabel *label, char16_t glyph)
{
    label->setFont(FontAwesome::font(12));
    label->setText(FontAwesome::icon(QString(QChar(glyph))));
}

} // namespace

Documentation::Documentation(Patient *patient, QWidget *parent)
    : QWidget(parent), ui(new Ui::Documentation), patientList(patient)
{
    ui->setupUi(this);
    // A caption wider than the sidebar goes on to a second line rather than being cut.
    for (QLabel *label : {ui->label_9, ui->label_14, ui->label_12}) {
        setFontWeight({label}, QFont::Medium);
        label->setWordWrap(true);
    }
    setFontWeight({ui->patient_documentation_select}, QFont::DemiBold);

    ui->patient_documentation_select->setText(allDocumentations);
    setGlyph(ui->icon_new_document, 0xF477);
    setGlyph(ui->icon_edit_select, 0xF31C);
    setGlyph(ui->icon_delete_select, 0xE5A1);
    setGlyph(ui->patient_icon, 0xF80D);
    // Narrower columns wrap the texts into more lines.
    rowFitTimer = new QTimer(this);
    rowFitTimer->setSingleShot(true);
    // An interval of 0 fires once control is back in the event loop. Each further sectionResized
    // restarts the timer, so several columns resized in one go cost a single fit.
    rowFitTimer->setInterval(0);
    connect(rowFitTimer, &QTimer::timeout, this, &Documentation::fitRowHeights);
    connect(ui->table_data->horizontalHeader(), &QHeaderView::sectionResized, rowFitTimer,
            qOverload<>(&QTimer::start));
    loadTable();

    connect(ui->table_data, &QTableView::doubleClicked, this, &Documentation::handleDoubleClick);
    connect(patientList, &Patient::alleAnzeigenEmit, this, [this] { patientList->selectPatient(QModelIndex()); });
    connect(patientList, &Patient::patientSelected, this, &Documentation::onPatientSelected);

    connect(ui->btn_new_documentation, &ClickableWidget::clicked, this, [this] {
        // The wizard is for the patient shown selected.
        if (patientList->selectedId() < 0) {
            showBox(QMessageBox::Warning, "Sie müssen zunächst einen Patient aus der List wählen!", "");
            return;
        }
        // A patient removed meanwhile leaves the patient list, which then
        // tells this list that none is selected.
        runTileAction(&Documentation::manageDocumentationDialog, [this] { patientList->reloadList(); });
    });
    // Refuses the action while no row is selected. The click handlers below capture needsRow by
    // value because they outlive this constructor.
    auto needsRow = [this](void (Documentation::*action)(), const std::function<void()> &reloadWhenGone) {
        if (!selectedRow(ui->table_data).isValid()) {
            showBox(QMessageBox::Warning, "Sie müssen zunächst eine Dokumentation aus der List wählen!", listTitle);
            return;
        }
        runTileAction(action, reloadWhenGone);
    };
    // A case may be found without its patient: the patient list drops him
    // and tells this list its selection anew, which loads it again.
    connect(ui->btn_edit_documentation, &ClickableWidget::clicked, this, [this, needsRow] {
        needsRow(&Documentation::manageEditDocumentation, [this] { patientList->reloadList(); });
    });
    connect(ui->btn_delete_documentation, &ClickableWidget::clicked, this,
            [this, needsRow] { needsRow(&Documentation::manageDeleteDocumentation, [this] { loadTable(); }); });
}

Documentation::~Documentation() = default;

DocumentationService &Documentation::service()
{
    if (!documentationService)
        documentationService = std::make_unique<DocumentationService>();
    return *documentationService;
}

void Documentation::runTileAction(void (Documentation::*action)(), const std::function<void()> &reloadWhenGone)
{
    // An action that shows its own failure and returns, or a deletion the user cancels, ends
    // normally here, just like one that succeeded.
    const auto run = [this, action] { (this->*action)(); };
    if (runOnListEntry(listTitle, run, reloadWhenGone))
        loadTable();
}

void Documentation::onPatientSelected(int patientId)
{
    // A negative id means that no patient is selected; currentPatient is cleared so that the
    // previous one does not linger.
    if (patientId < 0) {
        ui->patient_documentation_select->setText(allDocumentations);
        ui->private_patient->setText("");
        currentPatient.reset();
        loadTable();
        return;
    }

    PatientModel patient;
    // If the read fails, the heading, currentPatient and the rows stay as they were.
    if (!runShowingFailure("Patient bearbeiten", [&] { patient = PatientService().getById(patientId); }))
        return;
    currentPatient = patient;

    // Number 12 with both names gives "Dokumentation - 12" followed by surname and first name; a
    // number of 0 and empty names are left out.
    QString title = "Dokumentation - ";
    if (patient.patientNr() != 0)
        title += QString::number(patient.patientNr());
    if (!patient.familienname().isEmpty())
        title += " " + patient.familienname();
    if (!patient.vorname().isEmpty())
        title += " " + patient.vorname();
    ui->patient_documentation_select->setText(title);
    ui->private_patient->setText(patient.privatPatient() ? " - Privater Patient" : "");
    loadTable();
}

void Documentation::loadTable()
{
    QList<DocumentationModel> documentations;
    // The selection decides here, not currentPatient, because editing a case from the full list
    // sets currentPatient too. A selected patient whose record was never loaded gives an empty
    // table.
    const bool read = runShowingFailure(listTitle, [&] {
        if (!patientList->selectedIndex().isValid())
            documentations = service().getAll();
        else if (currentPatient)
            documentations = service().getByPatient(currentPatient->id());
    });
    // A failed read keeps the rows shown so far.
    if (!read)
        return;

    // Ordered by the procedure text; equal texts keep the newest first.
    // The records are large: the rows only point at them.
    QList<std::pair<QString, const DocumentationModel *>> rows;
    rows.reserve(documentations.size());
    // The pointers lead into documentations, so that list must stay unchanged until the rows are
    // built; as_const keeps the loop from detaching it.
    for (const DocumentationModel &documentation : std::as_const(documentations))
        rows.append({verfahrenText(documentation.verfahren()), &documentation});
    // QString::compare() goes by character code, not by locale: "Z" sorts before "a", and "Ä"
    // after both. Cases without a procedure come first.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto &a, const auto &b) { return QString::compare(a.first, b.first) < 0; });

    auto *newModel = new QStandardItemModel(int(rows.size()), 3, this);
    newModel->setHorizontalHeaderLabels({"Dokumentation", "DeQS-Modul", "Status"});
    QFont statusFont;
    statusFont.setWeight(QFont::Bold);
    for (int row = 0; row < rows.size(); ++row) {
        const DocumentationModel &documentation = *rows.at(row).second;
        auto *verfahren = new QStandardItem(rows.at(row).first);
        // selectedId() reads the case's id back from this role.
        verfahren->setData(documentation.id(), Qt::UserRole);
        newModel->setItem(row, 0, verfahren);
        newModel->setItem(row, 1, new QStandardItem("QS-tARV"));

        QString status = documentation.complete() ? "Abgeschlossen" : "In Bearbeitung";
        // DocumentationForm::storeAnswers() writes this word when the answers contain an exclusion
        // diagnosis.
        if (documentation.einschlussdiagnosen20() == QLatin1String("EXCLUDE"))
            status += " - Ausgeschlossen";
        auto *statusItem = new QStandardItem(status);
        statusItem->setForeground(QBrush(QColor(documentation.complete() ? "#008000" : "#E1A624")));
        statusItem->setFont(statusFont);
        newModel->setItem(row, 2, statusItem);
    }

    // The swap comes before the fitting, because fitRowHeights() reads the texts from model and
    // the heights from the table showing it.
    replaceListModel(ui->table_data, model, newModel);
    // Fixed stops the user from dragging row heights; the calls in fitRowHeights() still work in
    // this mode.
    ui->table_data->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    fitRowHeights();
}

void Documentation::fitRowHeights()
{
    // Several procedure codes make a cell of several lines, and long texts
    // wrap. Rows with the same texts need the same height, so each pair of
    // procedure and status texts is measured once: measuring every row of a
    // long list took seconds.
    if (!model)
        return;
    QTableView *table = ui->table_data;
    QHeaderView *rows = table->verticalHeader();
    // Each single resize would otherwise work out where the rows stand on screen.
    const bool updatesWereForcedOff = rows->testAttribute(Qt::WA_ForceUpdatesDisabled);
    rows->setUpdatesEnabled(false);
    QHash<std::pair<QString, QString>, int> heights;
    for (int row = 0; row < model->rowCount(); ++row) {
        // Column 1 has the same text in each row, so the key leaves it out. With 500 rows and 12
        // different pairs, 12 rows are measured and 488 take a known height.
        const std::pair<QString, QString> texts{model->item(row, 0)->text(), model->item(row, 2)->text()};
        const auto known = heights.constFind(texts);
        if (known != heights.constEnd()) {
            rows->resizeSection(row, *known);
        } else {
            table->resizeRowToContents(row);
            heights.insert(texts, table->rowHeight(row));
        }
    }
    // Updates that were already switched off before this method stay off.
    rows->setUpdatesEnabled(!updatesWereForcedOff);
}

void Documentation::handleDoubleClick()
{
    // Goes through the tile's signal so that a double-click gets the same row check, error
    // handling and reload as the tile.
    emit ui->btn_edit_documentation->clicked();
}

int Documentation::selectedId() const
{
    // Without a selected row the invalid index yields an empty value and so the id 0.
    return selectedRow(ui->table_data).data(Qt::UserRole).toInt();
}

void Documentation::openWizard(const DocumentationModel &documentation, const QString &title)
{
    // currentPatient is dereferenced unchecked: callers must have set it just before.
    auto *wizard = new DocumentationForm(documentation, *currentPatient, this);
    wizard->setWindowTitle(title);
    // The signal is emitted from within the wizard's own methods, so it may only be deleted later,
    // not on the spot.
    connect(wizard, &DocumentationForm::destroyDocumentationForm, wizard, &QObject::deleteLater);
    // The patient list too drops a patient the wizard found removed.
    connect(wizard, &DocumentationForm::patientRemoved, patientList, &Patient::reloadList);
    wizard->exec();
}

void Documentation::manageDocumentationDialog()
{
    // The patient as stored now.
    const PatientModel patient = PatientService().getById(patientList->selectedId());
    // An id of 0 is how the service answers for a patient who no longer exists.
    if (patient.id() == 0)
        throw EntryGone(patientGone);
    currentPatient = patient;
    // An empty record has no id yet, which makes the wizard insert a case on its first save.
    openWizard(DocumentationModel(), "Neue Dokumentation");
}

void Documentation::manageEditDocumentation()
{
    DocumentationModel documentation;
    if (!runShowingFailure(listTitle, [&] { documentation = service().getById(selectedId()); }))
        return;
    // Thrown outside runShowingFailure(), so that it reaches runOnListEntry() in runTileAction()
    // instead of being shown as an ordinary failure.
    if (documentation.id() == 0)
        throw EntryGone(documentationGone);
    PatientModel patient;
    if (!runShowingFailure("Patient", [&] { patient = PatientService().getById(documentation.patientId()); }))
        return;
    // Removed elsewhere: the case is left without a patient.
    if (patient.id() == 0)
        throw EntryGone(patientGone);
    // The case's own patient is used, as the list may show all patients with none selected.
    currentPatient = patient;
    openWizard(documentation, "Dokumentation bearbeiten");
}

void Documentation::manageDeleteDocumentation()
{
    // Taken before the question, so the answer applies to the row that was selected when it was
    // asked.
    const int id = selectedId();
    const int answer = showBox(QMessageBox::Question, "Wollen Sie wirklich die gewählte Dokumentation  löschen?",
                               listTitle, QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer != QMessageBox::Yes)
        return;
    // A false result means that there was no such case left to delete.
    if (!service().remove(id))
        throw EntryGone(documentationGone);
    showBox(QMessageBox::Information, "Die Dokumentation wurde erfolgreich gelöscht", listTitle);
}

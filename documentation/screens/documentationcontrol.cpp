/*
 * Fills a two-level tree with cases, each with its patient as its child, and opens either on a
 * double-click. refreshControlList() reads the filters from the doctor combo and the period
 * buttons at the moment it runs. Edits and vanished entries lead back to a click on the search
 * button, so the tree is loaded again with the filters as they then stand. The rows carry a map
 * under Qt::UserRole, from which handleDoubleClick() takes the id and CompositeItemDelegate the
 * completion state.
 */
#include "documentationcontrol.h"
#include "ui_documentationcontrol.h"

#include "appearance.h"
#include "compositeitemdelegate.h"
#include "documentationform.h"
#include "fontawesome.h"
#include "imainwindow.h"
#include "listtables.h"
#include "messagebox.h"
#include "patient.h"
#include "patientform.h"
#include "staffservice.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStandardItemModel>

DocumentationControl::DocumentationControl(QWidget *parent)
    : QWidget(parent), ui(new Ui::DocumentationControl), periodGroup(new QButtonGroup(this)),
      mainWindow(mainWindowApi())
{
    ui->setupUi(this);
    treeView = ui->treeView;
    setFontWeight({ui->label_5, ui->label_6, ui->label_7, ui->label, ui->label_3}, QFont::DemiBold);

    ui->print_icon->setFont(FontAwesome::font(11));
    ui->print_icon->setText(FontAwesome::icon(QString(QChar(0xF02F))));
    ui->chevron1->setFont(FontAwesome::font(8));
    ui->chevron1->setText(FontAwesome::icon(QString(QChar(0xF054))));

    // Doctors and cases are loaded under separate guards, so a failure with the doctors does not
    // keep the cases from being tried.
    runShowingFailure("Documentation Kontrolle", [this] { fillDoctorCombo(); });
    for (QRadioButton *radio : {ui->radio_jahr, ui->radio_monat, ui->radio_quartal, ui->radio_six_monat})
        periodGroup->addButton(radio);
    // After a failed load an empty list still gives the tree its model, its delegate and a count
    // of 0.
    if (!runShowingFailure("Documentation Kontrolle", [this] { refreshControlList(); }))
        fillControlTree({});

    connect(ui->breadcrumb_admin, &QPushButton::clicked, this, [this] {
        if (mainWindow)
            mainWindow->renderPage(1);
    });
    connect(ui->suche_btn, &QPushButton::clicked, this, &DocumentationControl::search);
    connect(ui->btn_reset_filter, &QPushButton::clicked, this, &DocumentationControl::manageClearFilter);
    connect(ui->treeView, &QTreeView::doubleClicked, this, &DocumentationControl::handleDoubleClick);
}

DocumentationControl::~DocumentationControl() = default;

DocumentationService &DocumentationControl::documentations()
{
    if (!documentationService)
        documentationService = std::make_unique<DocumentationService>();
    return *documentationService;
}

PatientService &DocumentationControl::patients()
{
    if (!patientService)
        patientService = std::make_unique<PatientService>();
    return *patientService;
}

void DocumentationControl::fillDoctorCombo()
{
    const QList<DoctorModel> doctors = DoctorService().getAll();
    // The blank entry carries 0, the same value that refreshControlList() gets when nothing is
    // selected, so both mean that no doctor is chosen.
    ui->combobox_doctor->addItem("", 0);
    for (const DoctorModel &doctor : doctors)
        ui->combobox_doctor->addItem(doctor.fullName(), doctor.id());
    ui->combobox_doctor->setCurrentIndex(-1);
}

int DocumentationControl::durationLimitMonths() const
{
    const QList<std::pair<QRadioButton *, int>> periods = {
        {ui->radio_monat, 1}, {ui->radio_quartal, 3}, {ui->radio_six_monat, 6}, {ui->radio_jahr, 12}};
    for (const auto &[radio, months] : periods) {
        if (radio->isChecked())
            return months;
    }
    // 0 stands for no period chosen, as after manageClearFilter().
    return 0;
}

void DocumentationControl::refreshControlList()
{
    // With index -1 the current data is empty and toInt() gives 0.
    const int doctorId = ui->combobox_doctor->currentData().toInt();
    fillControlTree(documentations().getControlList(doctorId, durationLimitMonths()));
}

void DocumentationControl::search()
{
    // If the query fails, the tree is not touched and keeps its previous rows.
    runShowingFailure("Documentation Kontrolle", [this] { refreshControlList(); });
}

void DocumentationControl::fillControlTree(const QList<DocumentationModel> &documentations)
{
    ui->nbr_month->setText(QString::number(documentations.size()));
    auto *model = new QStandardItemModel(treeView);
    for (const DocumentationModel &documentation : documentations) {
        auto *caseRow = new QStandardItem(
            "Dokumentation - TARV (" + documentation.therapieBeginn().toString("dd.MM.yyyy") + ")");
        // The "complete" entry decides the colour of the status dot in CompositeItemDelegate; the
        // patient's map below has none.
        caseRow->setData(QVariantMap{{"id", documentation.id()}, {"complete", documentation.complete()}}, Qt::UserRole);
        // A case without patient data still gets its child row, only without text.
        const QString patientText = documentation.patientInfo() ? documentation.patientInfo()->displayNameWithNumber()
                                                                : QString();
        auto *patientRow = new QStandardItem(patientText);
        patientRow->setData(QVariantMap{{"id", documentation.patientId()}}, Qt::UserRole);
        caseRow->appendRow(patientRow);
        model->appendRow(caseRow);
    }

    treeView->setHeaderHidden(true);
    // The delegate is installed on the first fill and kept afterwards, so reloads do not pile up
    // new ones.
    if (!qobject_cast<CompositeItemDelegate *>(treeView->itemDelegate()))
        treeView->setItemDelegate(new CompositeItemDelegate(treeView));
    QAbstractItemModel *oldModel = treeView->model();
    // setModel() creates a new selection model and does not delete the old one, so it has to be
    // fetched before the swap.
    QItemSelectionModel *oldSelection = treeView->selectionModel();
    treeView->setModel(model);
    // Later: the double-click that opened a wizard may still be on its way up the stack.
    if (oldSelection)
        oldSelection->deleteLater();
    if (oldModel)
        oldModel->deleteLater();
    treeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The rows of a new model start collapsed, which would hide the patients after each reload.
    treeView->expandAll();
}

void DocumentationControl::manageClearFilter()
{
    ui->combobox_doctor->setCurrentIndex(-1);
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // while the buttons are cleared. The tree itself keeps its rows until the next search.
    periodGroup->setExclusive(false);
    if (auto *radios = findChild<QWidget *>("filter_radio")) {
        for (QRadioButton *radio : radios->findChildren<QRadioButton *>())
            radio->setChecked(false);
    }
    periodGroup->setExclusive(true);
}

void DocumentationControl::handleDoubleClick(const QModelIndex &index)
{
    auto *model = qobject_cast<QStandardItemModel *>(treeView->model());
    QStandardItem *item = model ? model->itemFromIndex(index) : nullptr;
    if (!item)
        return;
    // A missing id becomes 0, for which the services return an empty record, so the entry is then
    // reported as gone.
    const int id = item->data(Qt::UserRole).toMap().value("id", 0).toInt();
    // An entry removed elsewhere meanwhile is told as gone over the tree
    // loaded anew.
    const auto reload = [this] { ui->suche_btn->click(); };
    // Only patient rows have a parent item; the id therefore belongs to a patient there and to a
    // case otherwise.
    if (item->parent())
        runOnListEntry("Patient", [this, id] { manageEditPatient(id); }, reload);
    else
        runOnListEntry("Dokumentation", [this, id] { manageEditDocumentation(id); }, reload);
}

void DocumentationControl::manageEditDocumentation(int documentationId)
{
    // The services answer an id without a row with an empty record.
    const DocumentationModel documentation = documentations().getById(documentationId);
    if (documentation.id() == 0)
        throw EntryGone(documentationGone);
    const PatientModel patient = patients().getById(documentation.patientId());
    if (patient.id() == 0)
        throw EntryGone(patientGone);

    auto *wizard = new DocumentationForm(documentation, patient, this);
    wizard->setWindowTitle("Dokumentation bearbeiten");
    connect(wizard, &DocumentationForm::destroyDocumentationForm, wizard, &QObject::deleteLater);
    // The signal comes with any closing of the wizard, saved or not, so the tree is loaded again
    // in both cases.
    connect(wizard, &DocumentationForm::destroyDocumentationForm, this, [this] { ui->suche_btn->click(); });
    wizard->exec();
}

void DocumentationControl::manageEditPatient(int patientId)
{
    auto *form = new PatientForm(this);
    // Covers the exit by exception as well: both EntryGone throws below would otherwise leave the
    // form alive until this widget goes.
    const auto cleanup = qScopeGuard([form] { form->deleteLater(); });
    form->setWindowTitle("Patient bearbeiten");
    const PatientModel patient = patients().getById(patientId);
    if (patient.id() == 0)
        throw EntryGone(patientGone);
    form->setFormData(patient);
    bool gone = false;
    // Capturing gone by reference works because exec() does not return before the form has closed,
    // so the variable outlives the signals sent meanwhile.
    connect(form, &PatientForm::dialogCompleted, this,
            [this, form, patient, &gone](DialogBottonEnum button) { savePatient(form, patient, button, gone); });
    form->exec();
    // Told once the dialog has gone, over the tree loaded anew.
    if (gone)
        throw EntryGone(patientGone);
}

void DocumentationControl::savePatient(PatientForm *form, const PatientModel &patient, DialogBottonEnum button,
                                       bool &gone)
{
    // Other buttons store nothing here.
    if (button != DialogBottonEnum::Save)
        return;
    // Like the patient list's own dialog, a birth date never chosen counts as missing.
    const QString missing = form->missingRequiredFields();
    if (!missing.isEmpty()) {
        showBox(QMessageBox::Critical, missing, "Patient");
        return;
    }
    PatientModel record = form->getFormData();
    PatientModel holder;
    if (!runShowingFailure(
            "Patient-Fehler", [&] { holder = patients().getByPatientNr(record.patientNr()); }, QMessageBox::Warning))
        return;
    // The number may belong to nobody or to this same patient. When patient 7 is edited, a holder
    // with id 0 or 7 passes and one with id 9 is refused. The form stays open so that the input
    // can be corrected.
    if (holder.id() != 0 && holder.id() != patient.id()) {
        showBox(QMessageBox::Warning, "Es gibt bereits einen Patient mit dieser Patientennummer", "");
        return;
    }
    // The id and the number of documentations are carried over from the record loaded before
    // editing, so that the update hits the same row and keeps its count.
    record.setId(patient.id());
    record.setNrOfDocumentations(patient.nrOfDocumentations());
    record.setSysUpdated(QDateTime::currentDateTime());
    bool stored = false;
    // An exception leaves the form open with its input, whereas a false result means that the row
    // no longer exists.
    if (!runShowingFailure("Patient-Fehler", [&] { stored = patients().update(record); }))
        return;
    form->close();
    // Removed while the dialog was open: there is nothing left to store the
    // input in.
    if (!stored) {
        // Only noted here: manageEditPatient() throws EntryGone once exec() has returned, outside
        // this signal handler.
        gone = true;
        return;
    }
    ui->suche_btn->click();
    showBox(QMessageBox::Information, "Der Patient wurde erfolgreich bearbeitet!", "Patient");
}

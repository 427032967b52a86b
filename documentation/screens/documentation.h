#pragma once

#include "documentationservice.h"
#include "patientmodel.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class Documentation;
}

class Patient;
class QStandardItemModel;
class QTimer;

// The documentation cases of the patient chosen in the patient list above,
// or of every patient: new, open and delete.
class Documentation : public QWidget
{
    Q_OBJECT

public:
    // The patient list is not owned.
    Documentation(Patient *patient, QWidget *parent = nullptr);
    ~Documentation() override;

    void loadTable();

public slots:
    void handleDoubleClick();
    void manageDocumentationDialog();
    void manageEditDocumentation();
    void manageDeleteDocumentation();

private:
    void onPatientSelected(int patientId);
    // Runs a tile's action and reloads the table, or shows why it failed; an
    // entry removed meanwhile has reloadWhenGone load its list anew first.
    void runTileAction(void (Documentation::*action)(), const std::function<void()> &reloadWhenGone);
    void openWizard(const DocumentationModel &documentation, const QString &title);
    // The id of the documentation shown selected.
    int selectedId() const;
    // Gives every row the height its texts need at the current column widths.
    void fitRowHeights();
    // Built when first needed, so that a database that cannot be opened
    // leaves the screen empty rather than unbuilt.
    DocumentationService &service();

    std::unique_ptr<Ui::Documentation> ui;
    QStandardItemModel *model = nullptr;
    // Fits the rows again once the columns have changed width.
    QTimer *rowFitTimer;
    std::optional<PatientModel> currentPatient;
    Patient *patientList;
    std::unique_ptr<DocumentationService> documentationService;
};

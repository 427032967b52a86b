#pragma once

#include "documentationmodel.h"
#include "documentationservice.h"
#include "messagebox.h"
#include "patientmodel.h"
#include "patientservice.h"

#include <QList>
#include <QModelIndex>
#include <QWidget>

#include <memory>

namespace Ui {
class DocumentationControl;
}

class IMainWindow;
class PatientForm;
class QButtonGroup;
class QTreeView;

// The review tab: every case with its state and its patient, filtered by
// psychotherapist and period; a double-click opens the case or the patient.
class DocumentationControl : public QWidget
{
    Q_OBJECT

public:
    explicit DocumentationControl(QWidget *parent = nullptr);
    ~DocumentationControl() override;

    void fillDoctorCombo();
    int durationLimitMonths() const;
    void refreshControlList();
    void fillControlTree(const QList<DocumentationModel> &documentations);
    void manageClearFilter();
    void handleDoubleClick(const QModelIndex &index);
    void manageEditDocumentation(int documentationId);
    void manageEditPatient(int patientId);

private:
    void search();
    // gone: set when the patient was removed elsewhere while the form was open.
    void savePatient(PatientForm *form, const PatientModel &patient, DialogBottonEnum button, bool &gone);
    // Built when first needed, so that a database that cannot be opened
    // leaves the screen empty rather than unbuilt.
    DocumentationService &documentations();
    PatientService &patients();

    std::unique_ptr<Ui::DocumentationControl> ui;
    std::unique_ptr<DocumentationService> documentationService;
    QTreeView *treeView = nullptr;
    QButtonGroup *periodGroup;
    std::unique_ptr<PatientService> patientService;
    IMainWindow *mainWindow;
};

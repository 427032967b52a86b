#pragma once

#include "documentationsteppage.h"

#include <memory>

namespace Ui {
class DocumentationFormStapeTherapie;
}

// Step 1: the diagnoses at therapy begin and the child-and-adolescent flag,
// beside read-only copies of the end of therapy entered on the last step.
class DocumentationFormStapeTherapie : public DocumentationStepPage
{
    Q_OBJECT

public:
    explicit DocumentationFormStapeTherapie(QWidget *parent = nullptr);
    ~DocumentationFormStapeTherapie() override;

    // After the last step was saved: its end date, reason and final
    // diagnoses shown again; the diagnoses chosen here stay as they are.
    using DocumentationStepPage::refreshReadOnlyCopies;

    // The check box as it stands now, saved or not.
    bool isBehandlungKinderJugendChecked() const;

protected:
    // Never refuses: complete as soon as one diagnosis is chosen.
    FillState rateAndClean() override;

private:
    std::unique_ptr<Ui::DocumentationFormStapeTherapie> ui;
};

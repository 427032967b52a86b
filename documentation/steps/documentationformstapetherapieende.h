#pragma once

#include "documentationsteppage.h"

#include <memory>

class QComboBox;
class QDateEdit;

namespace Ui {
class DocumentationFormStapeTherapieEnde;
}

// Step 7: how the guideline therapy ended (end date, closing EBM code,
// reason, two outcome surveys) and the final diagnoses, beside read-only
// copies of the diagnoses at therapy begin and a comment on the whole case.
class DocumentationFormStapeTherapieEnde : public DocumentationStepPage
{
    Q_OBJECT

public:
    DocumentationFormStapeTherapieEnde(DocumentationService *service, QWidget *parent = nullptr);
    ~DocumentationFormStapeTherapieEnde() override;

    using DocumentationStepPage::refreshCommentButtons;
    // After the first step was saved: its diagnoses shown again; every input
    // of this page stays as the user left it.
    using DocumentationStepPage::refreshReadOnlyCopies;

    // The end-of-therapy date and the closing EBM code (index -1: none
    // chosen), which the header rules of the wizard follow.
    QDateEdit *enddatumField() const;
    QComboBox *ausschlussField() const;

protected:
    // Two parts: the end of therapy and the final diagnoses. Refused only
    // when both are empty; complete when the first is and the second has at
    // least one diagnosis.
    FillState rateAndClean() override;

private:
    std::unique_ptr<Ui::DocumentationFormStapeTherapieEnde> ui;
    QDateEdit *enddatum = nullptr;
    QComboBox *ausschluss = nullptr;
};

#pragma once

#include "documentationsteppage.h"

#include <memory>

namespace Ui {
class DocumentationFormStapeTherapieVerlauf1;
}

// Step 4: how the progress of the therapy was reviewed during its course,
// with the test procedures and the clinical interview of that phase.
class DocumentationFormStapeTherapieVerlauf1 : public DocumentationStepPage
{
    Q_OBJECT

public:
    explicit DocumentationFormStapeTherapieVerlauf1(QWidget *parent = nullptr);
    ~DocumentationFormStapeTherapieVerlauf1() override;

private:
    std::unique_ptr<Ui::DocumentationFormStapeTherapieVerlauf1> ui;
};

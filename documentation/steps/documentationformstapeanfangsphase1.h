#pragma once

#include "documentationsteppage.h"

#include <memory>

namespace Ui {
class DocumentationFormStapeAnfangsphase1;
}

// Step 2: thirteen yes/no questions on what was assessed at the start of the
// treatment, each with a comment button.
class DocumentationFormStapeAnfangsphase1 : public DocumentationStepPage
{
    Q_OBJECT

public:
    DocumentationFormStapeAnfangsphase1(DocumentationService *service, QWidget *parent = nullptr);
    ~DocumentationFormStapeAnfangsphase1() override;

    using DocumentationStepPage::refreshCommentButtons;

private:
    std::unique_ptr<Ui::DocumentationFormStapeAnfangsphase1> ui;
};

#pragma once

#include "documentationsteppage.h"

#include <memory>

namespace Ui {
class DocumentationFormStapeAnfangsphase2;
}

// Step 3: the diagnostics of the initial phase (test procedures and clinical
// interview, with their dates or the reason why not) and the therapy goals.
class DocumentationFormStapeAnfangsphase2 : public DocumentationStepPage
{
    Q_OBJECT

public:
    explicit DocumentationFormStapeAnfangsphase2(QWidget *parent = nullptr);
    ~DocumentationFormStapeAnfangsphase2() override;

private:
    std::unique_ptr<Ui::DocumentationFormStapeAnfangsphase2> ui;
};

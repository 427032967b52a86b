#pragma once

#include "documentationsteppage.h"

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
    Ui::DocumentationFormStapeAnfangsphase2 *ui;
};

#pragma once

#include "documentationsteppage.h"

#include <memory>

namespace Ui {
class DocumentationFormStapeTherapieVerlauf2;
}

// Step 5: the cooperation with seven kinds of other care providers; each
// provider's questions open only while the ones before them say "Ja".
class DocumentationFormStapeTherapieVerlauf2 : public DocumentationStepPage
{
    Q_OBJECT

public:
    DocumentationFormStapeTherapieVerlauf2(DocumentationService *service, QWidget *parent = nullptr);
    ~DocumentationFormStapeTherapieVerlauf2() override;

    using DocumentationStepPage::refreshCommentButtons;

    // Why no exchange with a provider took place.
    static QMap<int, QString> getGrundCatalog();
    static QString getGrundLabel(int code);

private:
    std::unique_ptr<Ui::DocumentationFormStapeTherapieVerlauf2> ui;
};

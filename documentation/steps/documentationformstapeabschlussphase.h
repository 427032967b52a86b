#pragma once

#include "documentationsteppage.h"

#include <memory>

namespace Ui {
class DocumentationFormStapeAbschlussphase;
}

// Step 6: the review of the therapy course at its end and the follow-up
// measures considered to secure the result.
class DocumentationFormStapeAbschlussphase : public DocumentationStepPage
{
    Q_OBJECT

public:
    DocumentationFormStapeAbschlussphase(DocumentationService *service, QWidget *parent = nullptr);
    ~DocumentationFormStapeAbschlussphase() override;

    using DocumentationStepPage::refreshCommentButtons;

    // Why the course of therapy was not reviewed.
    static QMap<int, QString> getGrundCatalog();
    static QString getGrundLabel(int code);

private:
    std::unique_ptr<Ui::DocumentationFormStapeAbschlussphase> ui;
};

#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class DocumentationLayoutDocumentation;
}

class Documentation;
class IMainWindow;
class Patient;

// The tab "Dokumentation": the patient list above the list of the chosen
// patient's cases, each half the height.
class DocumentationLayoutDocumentation : public QWidget
{
    Q_OBJECT

public:
    // Throws std::runtime_error when the patient list cannot be built.
    explicit DocumentationLayoutDocumentation(QWidget *parent = nullptr);
    ~DocumentationLayoutDocumentation() override;

private:
    std::unique_ptr<Ui::DocumentationLayoutDocumentation> ui;
    Patient *patient;
    Documentation *documentation;
    IMainWindow *mainWindow;
};

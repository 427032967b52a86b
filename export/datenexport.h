#pragma once

#include "datenexportservice.h"
#include "documentationservice.h"
#include "exportservice.h"
#include "institutionservice.h"
#include "templatewalker.h"

#include <QString>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <utility>

class IMainWindow;

namespace Ui {
class DatenExport;
}

// Screen 4: the statutory export. Besides the screen it carries the export
// run and the hand-off to the check and packing programs; the template walk
// is its walker's.
class DatenExport : public QWidget
{
    Q_OBJECT

public:
    explicit DatenExport(QWidget *parent = nullptr);
    ~DatenExport() override;

    // Export run
    void startExport(int mode);
    void createExportVorgang();
    bool runModuleExport(int module);

    // The template walk and its conditions are the walker's; these hand on to it.
    static void removeComments(QDomNode node) { TemplateWalker::removeComments(node); }
    void processTemplateElement(QDomDocument &document, QDomElement element, const QVariant &data = QVariant())
    {
        walker.processTemplateElement(document, element, data);
    }
    QByteArray walkTemplate(QDomDocument &document) { return walker.walkTemplate(document); }
    ExportAttributes resolveCallKeyWords(ExportAttributes attributes)
    {
        return walker.resolveCallKeyWords(std::move(attributes));
    }
    bool evaluateExpression(const QString &expression, const QVariant &data)
    {
        return walker.evaluateExpression(expression, data);
    }
    static QSet<QString> collectIdentifiers(const QString &expression, const QSet<QString> &reserved)
    {
        return TemplateWalker::collectIdentifiers(expression, reserved);
    }
    QString getConditionalFunctionValue(const QDomElement &field, const QVariant &data)
    {
        return walker.getConditionalFunctionValue(field, data);
    }
    QString getConditionalCaseValue(const QDomElement &field, const QVariant &data)
    {
        return walker.getConditionalCaseValue(field, data);
    }

    // Hand-off to the check and packing programs
    bool clearExportFolder(const QString &path);
    bool writeExportConfig(int module);
    bool runExportTools(int module);
    // After a failed module run: its output folder goes when it holds
    // nothing; otherwise moduleFailure says where the tools' output stays.
    void removeEmptyRunFolder();

    std::unique_ptr<Ui::DatenExport> ui;
    IMainWindow *mainWindow = nullptr;
    DatenExportService service;
    DocumentationService documentationService;
    InstitutionService institutionService;
    ExportService exportService;
    // Walks the templates with the functions of service.
    TemplateWalker walker{service};
    QString exportFileBaseName = QStringLiteral("INTERN.nicht_einsenden");
    // The output folder this module run made; empty before it is made.
    QString outputFolder;
    // Why the module run failed when no box of its own said so (a tool that
    // is missing or failed), in German for the result box; empty otherwise.
    QString moduleFailure;

private:
    QString chosenYear() const;
    QString registrationNumber();
    void setBusy(bool busy);
    bool runModule(int module);
};

// Moves an existing EXPORT_DIR/REPORT.nicht_einsenden aside (renamed with a
// time stamp); creates EXPORT_DIR when missing. Throws std::runtime_error.
void archiveReportFolder();

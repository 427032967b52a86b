#pragma once

#include "datenexportservice.h"
#include "exportoutput.h"
#include "documentationservice.h"
#include "exportservice.h"
#include "institutionservice.h"

#include <QDomDocument>
#include <QHash>
#include <QJSValue>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <memory>

class IMainWindow;
class QJSEngine;
struct TemplateField;
struct TemplatePart;
class QMessageBox;

namespace Ui {
class DatenExport;
}

// Screen 4: the statutory export. Besides the screen it carries the whole
// export: the template walk, the conditions, the hand-off to the check and
// packing programs and the export run.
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
    void offerToOpenExportFolder(QMessageBox *box);

    // Template walk
    static void removeComments(QDomNode node);
    // Walks the element (part of the document) and puts the result in its place.
    void processTemplateElement(QDomDocument &document, QDomElement element, const QVariant &data = QVariant());
    // Walks the whole document and gives the export file's content. The
    // cases go straight into the text: the document holds all but them.
    QByteArray walkTemplate(QDomDocument &document);
    // The attributes with function names ("CallKeyWord_<function>") replaced
    // by what the functions give.
    ExportAttributes resolveCallKeyWords(ExportAttributes attributes);

    // Conditions
    bool evaluateExpression(const QString &expression, const QVariant &data);
    static QSet<QString> collectIdentifiers(const QString &expression, const QSet<QString> &reserved);
    QString getConditionalFunctionValue(const QDomElement &field, const QVariant &data);
    QString getConditionalCaseValue(const QDomElement &field, const QVariant &data);

    // Hand-off to the check and packing programs
    bool clearExportFolder(const QString &path);
    bool writeExportConfig(int module);
    bool runExportTools(int module);

    std::unique_ptr<Ui::DatenExport> ui;
    IMainWindow *mainWindow = nullptr;
    DatenExportService service;
    DocumentationService documentationService;
    InstitutionService institutionService;
    ExportService exportService;
    QVariant exportCases;
    QString exportFileBaseName = QStringLiteral("INTERN.nicht_einsenden");
    QString outputFolder;
    // Why the module run failed when no box of its own said so (a tool that
    // is missing or failed), in German for the result box; empty otherwise.
    QString moduleFailure;

private:
    // A condition prepared for evaluation: its names and, for a plain
    // expression, a function taking their values.
    struct Condition
    {
        QStringList names;
        QString script;
        QStringList parameters;
        QJSValue function;
    };

    // Each writes what the template part gives to the output.
    void buildPart(ExportOutput &output, const TemplatePart &part, const QVariant &data);
    void buildChildren(ExportOutput &output, const TemplatePart &part, const QVariant &data);
    void expandCases(ExportOutput &output, const TemplatePart &cases, const QVariant &data);
    void flattenLine(ExportOutput &output, const TemplatePart &line, const QVariant &data);
    void applyBogen(ExportOutput &output, const TemplatePart &bogen, const QVariant &data);
    void replaceValueField(ExportOutput &output, const TemplateField &field, const QVariant &data);
    void expandDiagnosisField(ExportOutput &output, const TemplateField &field, const QVariant &data);
    void expandEbmField(ExportOutput &output, const TemplateField &field, const QVariant &data);
    bool conditionHolds(const TemplateField &field, const QVariant &data);
    Condition compileCondition(const QString &expression);
    // A name of a condition: the case value, or the result of the function
    // named after "invokeFunction_".
    QString conditionValue(const QString &name, const QVariant &data);
    QString chosenYear() const;
    QString registrationNumber();
    void setBusy(bool busy);
    bool runModule(int module);

    // One engine serves every condition; the bindings of one evaluation are
    // removed again before the next (see evaluateExpression).
    std::unique_ptr<QJSEngine> conditionEngine;
    // Each condition prepared once; gone before the engine it belongs to.
    QHash<QString, Condition> conditions;
    // The export cases while the case template is written.
    QList<QVariantMap> casesBeingWritten;
};

// Moves an existing EXPORT_DIR/REPORT.nicht_einsenden aside (renamed with a
// time stamp); creates EXPORT_DIR when missing. Throws std::runtime_error.
void archiveReportFolder();

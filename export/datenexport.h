#pragma once

#include "datenexportservice.h"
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
    // The walked document as the export file holds it.
    static QByteArray exportFileContent(const QDomDocument &document);
    // Walks the element (part of the document) and puts the result in its place.
    void processTemplateElement(QDomDocument &document, QDomElement element, const QVariant &data = QVariant());
    void resolveCallKeyWords(QDomElement element);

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
    QString firstYear = QStringLiteral("2025");
    QString secondYear = QStringLiteral("2026");
    QString exportFileBaseName = QStringLiteral("INTERN.nicht_einsenden");
    QString outputFolder;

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

    // Each appends what the template part gives to parent.
    void buildPart(QDomDocument &document, QDomNode &parent, const TemplatePart &part, const QVariant &data);
    void buildChildren(QDomDocument &document, QDomNode &parent, const TemplatePart &part, const QVariant &data);
    void expandCases(QDomDocument &document, QDomNode &parent, const TemplatePart &cases, const QVariant &data);
    void flattenLine(QDomDocument &document, QDomNode &parent, const TemplatePart &line, const QVariant &data);
    void applyBogen(QDomDocument &document, QDomNode &parent, const TemplatePart &bogen, const QVariant &data);
    void replaceValueField(QDomDocument &document, QDomNode &parent, const TemplateField &field,
                           const QVariant &data);
    void expandDiagnosisField(QDomDocument &document, QDomNode &parent, const TemplateField &field,
                              const QVariant &data);
    void expandEbmField(QDomDocument &document, QDomNode &parent, const TemplateField &field, const QVariant &data);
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

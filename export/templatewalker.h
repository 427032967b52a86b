#pragma once

#include "exportoutput.h"

#include <QDomDocument>
#include <QHash>
#include <QJSValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class DatenExportService;
class QJSEngine;
struct TemplateField;
struct TemplatePart;

// The template walk and its conditions: turns a parsed export template into
// the export document. The values come from the template functions of the
// service, which the walker uses but does not own.
class TemplateWalker
{
public:
    explicit TemplateWalker(DatenExportService &service);
    ~TemplateWalker();
    TemplateWalker(const TemplateWalker &) = delete;
    TemplateWalker &operator=(const TemplateWalker &) = delete;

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

    DatenExportService &service;
    // One engine serves every condition; the bindings of one evaluation are
    // removed again before the next (see evaluateExpression).
    std::unique_ptr<QJSEngine> conditionEngine;
    // Each condition prepared once; gone before the engine it belongs to.
    QHash<QString, Condition> conditions;
    // The export cases while the case template is written.
    QList<QVariantMap> casesBeingWritten;
};

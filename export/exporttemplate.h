#pragma once

#include <QDomElement>
#include <QList>
#include <QPair>
#include <QString>

#include <vector>

// The attributes of a template field, read once.
struct TemplateField
{
    explicit TemplateField(const QDomElement &field);

    QString outputName;
    bool hasStaticValue;
    QString staticValue;
    bool dependsOnCase;
    QString function; // called_function
    QString table;
    QString dbField;
    // A related field or an expression decides whether the field is exported.
    bool conditional;
    bool hasExpression;
    QString expression;
    QString relatedField;
    QString activateOn; // upper case
};

// An export template read once for its walk: what the walk makes of each
// node. TemplateWalker builds the export's nodes from it, for the cases once
// per case, so that the template is neither copied nor searched per case.
struct TemplatePart
{
    enum class Kind {
        Copy,         // a node the walk leaves as it is
        Frame,        // an element around the case template, kept as it is
        Element,      // call keywords in its attributes resolved, children walked
        Cases,        // its case template written once per export case
        CaseTemplate, // the place of the case template: the cases go there
        Line,         // its fields become its attributes
        Bogen,        // kept or emptied by its condition
        Field,        // one element with the field's value
        Diagnoses,    // one element per diagnosis code
        Ebm,          // one element per procedure code
    };

    Kind kind = Kind::Copy;
    QDomNode node; // Copy: the node
    QString name;  // an element's name
    // An element's attributes, in the order a copy of it gets them.
    QList<QPair<QString, QString>> attributes;
    std::vector<TemplatePart> children;
    // Field, Diagnoses and Ebm: the field; Line: its fields.
    std::vector<TemplateField> fields;
    // Cases: false when it holds no case template; it is then left as it is.
    bool hasCaseTemplate = false;
    // CaseTemplate: the cases can be written as text straight into the
    // export file: the case template holds only elements the walk makes,
    // and no text stands beside it.
    bool writtenAsText = false;
};

// Reads an element of a template and everything below it as the walk sees it.
TemplatePart readTemplate(const QDomElement &element);

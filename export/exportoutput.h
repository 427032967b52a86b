#pragma once

#include <QDomDocument>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

struct TemplatePart;

using ExportAttributes = QList<QPair<QString, QString>>;

// Where the template walk puts the elements it makes.
class ExportOutput
{
public:
    virtual ~ExportOutput() = default;
    // Starts an element made for the part: its attributes in the order they
    // are set, then the names removed again. Its children follow until end().
    virtual void start(const TemplatePart &part, const QString &name, const ExportAttributes &attributes,
                       const QStringList &removed = {}) = 0;
    virtual void end() = 0;
    // A node of the template as it stands.
    virtual void copy(const QDomNode &node) = 0;
    // Where the cases of the case template go.
    virtual ExportOutput &placeForCases(const TemplatePart &caseTemplate) = 0;
};

class TextOutput;

// Into the document, below a node of it.
class DocumentOutput : public ExportOutput
{
public:
    // casesAsText: the cases of case templates that allow it are written as
    // text for the export file (see fileContent) instead of into the document.
    DocumentOutput(QDomDocument &document, QDomNode parent, bool casesAsText);
    ~DocumentOutput() override;

    void start(const TemplatePart &part, const QString &name, const ExportAttributes &attributes,
               const QStringList &removed = {}) override;
    void end() override;
    void copy(const QDomNode &node) override;
    ExportOutput &placeForCases(const TemplatePart &caseTemplate) override;

    // The document as the export file holds it, the cases in their places.
    QByteArray fileContent() const;

private:
    struct TextCases
    {
        QDomProcessingInstruction place;
        std::unique_ptr<TextOutput> text;
    };

    QDomDocument &document;
    QList<QDomNode> parents;
    bool casesAsText;
    std::vector<TextCases> textCases;
};

// As text, in the form in which the document saves elements.
class TextOutput : public ExportOutput
{
public:
    // depth: of the elements started first (the document's element is 0).
    TextOutput(QDomDocument &document, int depth);

    void start(const TemplatePart &part, const QString &name, const ExportAttributes &attributes,
               const QStringList &removed = {}) override;
    void end() override;
    void copy(const QDomNode &node) override;
    ExportOutput &placeForCases(const TemplatePart &caseTemplate) override;

    const QString &text() const { return written; }

private:
    // The order in which the document would save the attributes: the one
    // of an element given the same attributes in the same way.
    QList<int> savedOrder(const TemplatePart &part, const ExportAttributes &attributes, const QStringList &removed);
    QString escaped(const QString &value);
    void closeStartTag();

    struct Order
    {
        QStringList names;
        QStringList removed;
        QList<int> order;
    };

    QDomDocument &document;
    QString written;
    int depth;
    bool startTagOpen = false;
    QStringList openNames;
    QHash<const TemplatePart *, Order> orders;
};

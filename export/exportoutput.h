#pragma once

#include <QDomDocument>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

struct TemplatePart;

using ExportAttributes = QList<QPair<QString, QString>>;

// The value without the characters XML 1.0 does not allow (control
// characters other than tab and line ends, unpaired surrogates, U+FFFE and
// U+FFFF): pasted into a name, they would make the export file unreadable.
QString withXmlCharactersOnly(const QString &value);

// Where the template walk puts the elements it makes.
class ExportOutput
{
public:
    virtual ~ExportOutput() = default;
    // Starts an element with these attributes; its children follow until end().
    virtual void start(const QString &name, const ExportAttributes &attributes) = 0;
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

    void start(const QString &name, const ExportAttributes &attributes) override;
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

// As text, in the form in which the document saves elements. The attributes
// keep the order given: the document's own order changes from run to run.
class TextOutput : public ExportOutput
{
public:
    // depth: of the elements started first (the document's element is 0).
    TextOutput(QDomDocument &document, int depth);

    void start(const QString &name, const ExportAttributes &attributes) override;
    void end() override;
    void copy(const QDomNode &node) override;
    ExportOutput &placeForCases(const TemplatePart &caseTemplate) override;

    const QString &text() const { return written; }

private:
    QString escaped(const QString &value);
    void closeStartTag();

    QDomDocument &document;
    QString written;
    int depth;
    bool startTagOpen = false;
    QStringList openNames;
};

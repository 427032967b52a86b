#include "exportoutput.h"
#include "exporttemplate.h"

#include <QBuffer>
#include <QTextStream>

#include <algorithm>

namespace {

constexpr int indentation = 4;
const QString placeTarget = QStringLiteral("tarv-export-cases");

// Text as the export file holds it: in the encoding of the document's
// stream, with the line ends of a text file.
QByteArray asFileText(const QString &text, QStringConverter::Encoding encoding)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly | QIODevice::Text);
    QTextStream stream(&buffer);
    stream.setEncoding(encoding);
    stream << text;
    stream.flush();
    return buffer.data();
}

// Characters the document writes into an attribute value as they are.
bool isPlain(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= 0x20 && u < 0x7f)
        return u != u'<' && u != u'>' && u != u'&' && u != u'"';
    return u >= 0xa0 && !c.isSurrogate() && u < 0xfffe;
}

// A UTF-16 unit that stands for a character XML allows, on its own.
bool isXmlUnit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= 0x20)
        return u < 0xd800 || (u >= 0xe000 && u <= 0xfffd);
    return u == u'\t' || u == u'\n' || u == u'\r';
}

} // namespace

QString withXmlCharactersOnly(const QString &value)
{
    if (std::all_of(value.cbegin(), value.cend(), isXmlUnit))
        return value;
    QString kept;
    kept.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c.isHighSurrogate() && i + 1 < value.size() && value.at(i + 1).isLowSurrogate()) {
            kept += c;
            kept += value.at(++i);
        } else if (isXmlUnit(c)) {
            kept += c;
        }
    }
    return kept;
}

DocumentOutput::DocumentOutput(QDomDocument &document, QDomNode parent, bool casesAsText)
    : document(document), parents{parent}, casesAsText(casesAsText)
{
}

DocumentOutput::~DocumentOutput() = default;

void DocumentOutput::start(const QString &name, const ExportAttributes &attributes)
{
    QDomElement element = document.createElement(name);
    for (const auto &[attribute, value] : attributes)
        element.setAttribute(attribute, withXmlCharactersOnly(value));
    parents.last().appendChild(element);
    parents.append(element);
}

void DocumentOutput::end()
{
    parents.removeLast();
}

void DocumentOutput::copy(const QDomNode &node)
{
    parents.last().appendChild(node.cloneNode(true));
}

ExportOutput &DocumentOutput::placeForCases(const TemplatePart &caseTemplate)
{
    if (!casesAsText || !caseTemplate.writtenAsText)
        return *this;
    int depth = 0;
    for (QDomNode node = parents.last(); node.isElement(); node = node.parentNode())
        ++depth;
    QDomProcessingInstruction place =
        document.createProcessingInstruction(placeTarget, QString::number(textCases.size()));
    parents.last().appendChild(place);
    textCases.push_back({place, std::make_unique<TextOutput>(document, depth)});
    return *textCases.back().text;
}

QByteArray DocumentOutput::fileContent() const
{
    // Saved into memory: the document ends each line with a flush, which on
    // a file is a write to the disk each time.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly | QIODevice::Text);
    QTextStream stream(&buffer);
    document.save(stream, indentation);
    stream.flush();
    QByteArray content = buffer.data();

    // Each place is saved as a line of its own; the cases go there.
    qsizetype from = 0;
    for (const TextCases &cases : textCases) {
        QString placeText;
        QTextStream placeStream(&placeText);
        cases.place.save(placeStream, indentation);
        placeStream.flush();
        const QByteArray place = asFileText(placeText, stream.encoding());
        const qsizetype at = content.indexOf(place, from);
        if (at < 0)
            continue;
        const QByteArray text = asFileText(cases.text->text(), stream.encoding());
        content.replace(at, place.size(), text);
        from = at + text.size();
    }
    return content;
}

TextOutput::TextOutput(QDomDocument &document, int depth) : document(document), depth(depth) {}

void TextOutput::closeStartTag()
{
    if (!startTagOpen)
        return;
    written += QLatin1String(">\n");
    startTagOpen = false;
}

void TextOutput::start(const QString &name, const ExportAttributes &attributes)
{
    closeStartTag();
    written += QString(depth * indentation, u' ');
    written += u'<';
    written += name;
    for (const auto &[attribute, value] : attributes) {
        written += u' ';
        written += attribute;
        written += QLatin1String("=\"");
        written += escaped(withXmlCharactersOnly(value));
        written += u'"';
    }
    startTagOpen = true;
    openNames.append(name);
    ++depth;
}

void TextOutput::end()
{
    --depth;
    const QString name = openNames.takeLast();
    if (startTagOpen) {
        written += QLatin1String("/>\n");
        startTagOpen = false;
        return;
    }
    written += QString(depth * indentation, u' ');
    written += QLatin1String("</");
    written += name;
    written += QLatin1String(">\n");
}

void TextOutput::copy(const QDomNode &node)
{
    // Not reached: case templates that hold such nodes are written into the
    // document (see TemplatePart::writtenAsText).
    closeStartTag();
    QString saved;
    QTextStream stream(&saved);
    node.save(stream, indentation);
    stream.flush();
    written += saved;
}

ExportOutput &TextOutput::placeForCases(const TemplatePart &)
{
    return *this;
}

QString TextOutput::escaped(const QString &value)
{
    if (std::all_of(value.cbegin(), value.cend(), isPlain))
        return value;
    // Anything else the document writes its own way.
    QDomElement probe = document.createElement(QStringLiteral("p"));
    probe.setAttribute(QStringLiteral("v"), value);
    QString saved;
    QTextStream stream(&saved);
    probe.save(stream, -1);
    stream.flush();
    const qsizetype start = saved.indexOf(u'"') + 1;
    return saved.mid(start, saved.lastIndexOf(u'"') - start);
}

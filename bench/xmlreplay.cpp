/*
 * Splits an XML document into a flat token list and writes such a list out again. Recording
 * happens once up front, so the writing can be run without any parsing. Token order alone carries
 * the nesting.
 */
#include "xmlreplay.h"

#include <QXmlStreamWriter>

#include <stdexcept>

QList<XmlToken> recordXml(const QByteArray &document)
{
    QList<XmlToken> tokens;
    QXmlStreamReader reader(document);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            tokens.append({reader.tokenType(), reader.name().toString(), reader.attributes()});
            break;
        case QXmlStreamReader::EndElement:
            // No name is kept, because writeEndElement closes the innermost open element by
            // itself.
            tokens.append({reader.tokenType(), QString(), {}});
            break;
        case QXmlStreamReader::Characters:
            // Whitespace between elements is dropped: the writer's auto-formatting puts in its own
            // line breaks and indentation.
            if (!reader.isWhitespace())
                tokens.append({reader.tokenType(), reader.text().toString(), {}});
            break;
        case QXmlStreamReader::Comment:
            tokens.append({reader.tokenType(), reader.text().toString(), {}});
            break;
        // Other tokens, such as the document start and end, are not recorded; writeXml produces
        // those two itself.
        default:
            break;
        }
    }
    // A parse error also makes atEnd true, so the loop ends normally and only this check tells a
    // broken document from a complete one.
    if (reader.hasError())
        throw std::runtime_error(("export document cannot be read: " + reader.errorString()).toStdString());
    return tokens;
}

void writeXml(const QList<XmlToken> &tokens, QIODevice *device)
{
    QXmlStreamWriter writer(device);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(4);
    writer.writeStartDocument();
    for (const XmlToken &token : tokens) {
        switch (token.type) {
        case QXmlStreamReader::StartElement:
            writer.writeStartElement(token.name);
            writer.writeAttributes(token.attributes);
            break;
        case QXmlStreamReader::EndElement:
            writer.writeEndElement();
            break;
        case QXmlStreamReader::Characters:
            writer.writeCharacters(token.name);
            break;
        case QXmlStreamReader::Comment:
            writer.writeComment(token.name);
            break;
        default:
            break;
        }
    }
    writer.writeEndDocument();
}

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QXmlStreamAttributes>
#include <QXmlStreamReader>

class QIODevice;

// A document taken apart into the tokens a writer needs to write it again:
// what the export floor streams with QXmlStreamWriter.
struct XmlToken
{
    QXmlStreamReader::TokenType type;
    QString name; // element name, or the text of characters and comments
    QXmlStreamAttributes attributes;
};

QList<XmlToken> recordXml(const QByteArray &document);
// Writes the recorded document with QXmlStreamWriter (indented by four, as
// the program writes its documents).
void writeXml(const QList<XmlToken> &tokens, QIODevice *device);

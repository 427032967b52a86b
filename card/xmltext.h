#pragma once

#include <QByteArray>
#include <QString>

// Card data come as XML in UTF-8, ISO-8859-1 or ISO-8859-15 (the card's own
// encoding, which has €, Š, Ž, Œ and Ÿ where ISO-8859-1 has other signs).

// The document's text, decoded by the encoding its declaration names
// (UTF-8 when it names none or one that is not known).
QString decodeXmlText(const QByteArray &bytes);

// The text with its XML declaration naming UTF-8, for writing it as UTF-8.
QString withUtf8Declaration(const QString &text);

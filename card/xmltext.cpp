/*
 * Decodes XML bytes by their byte order mark, else by the declared encoding, and falls back to
 * UTF-8 when none is declared or the name is unknown. Its second function makes the declaration of
 * a decoded text say UTF-8.
 */
#include "xmltext.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace {

// The signs in which ISO-8859-15 differs from ISO-8859-1.
char16_t latin9(uchar byte)
{
    switch (byte) {
    case 0xA4: return u'\u20AC'; // €
    case 0xA6: return u'\u0160'; // Š
    case 0xA8: return u'\u0161'; // š
    case 0xB4: return u'\u017D'; // Ž
    case 0xB8: return u'\u017E'; // ž
    case 0xBC: return u'\u0152'; // Œ
    case 0xBD: return u'\u0153'; // œ
    case 0xBE: return u'\u0178'; // Ÿ
    default: return byte;
    }
}

const QRegularExpression &declaredEncoding()
{
    // Excluding the closing angle bracket keeps the match inside the declaration.
    static const QRegularExpression pattern(R"(^\s*<\?xml[^>]*?encoding\s*=\s*["']([^"']*)["'])");
    return pattern;
}

} // namespace

QString decodeXmlText(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));

    // The declaration is plain ASCII in every encoding handled here.
    const QString head = QString::fromLatin1(bytes.left(200));
    const QRegularExpressionMatch match = declaredEncoding().match(head);
    QString name = match.hasMatch() ? match.captured(1).toLower() : QString();
    // Spellings are made equal: "ISO-8859-15" and "iso_8859-15" both become "iso885915".
    name.remove('-').remove('_');

    if (name == "iso885915" || name == "latin9") {
        // One byte gives one character, so the size is known and the loop fills every place.
        QString text(bytes.size(), Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes.size(); ++i)
            text[i] = QChar(latin9(uchar(bytes[i])));
        return text;
    }
    if (name == "iso88591" || name == "latin1")
        return QString::fromLatin1(bytes);
    if (!name.isEmpty() && name != "utf8") {
        // Takes the name as declared, since the shortened one has lost its hyphens.
        QStringDecoder decoder(match.captured(1).toLatin1().constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    return QString::fromUtf8(bytes);
}

QString withUtf8Declaration(const QString &text)
{
    static const QRegularExpression declaration(R"(^(\s*<\?xml[^>]*?encoding\s*=\s*)["'][^"']*["'])");
    QString result = text;
    // Group 1 puts back everything before the value. A text without a declared encoding stays
    // unchanged.
    result.replace(declaration, R"(\1"UTF-8")");
    return result;
}

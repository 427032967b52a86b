#include "scramble.h"

#include "installation.h"

#include <QByteArray>

namespace {

QByteArray xorWithKey(QByteArray bytes, const QByteArray &key)
{
    // The installation key is never empty; an empty key leaves the bytes as
    // they are instead of dividing by zero.
    if (key.isEmpty())
        return bytes;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(bytes[i] ^ key[i % key.size()]);
    return bytes;
}

} // namespace

QString scrambleText(const QString &plain, const QString &key)
{
    return QString::fromLatin1(xorWithKey(plain.toUtf8(), key.toUtf8()).toHex());
}

QString unscrambleText(const QString &scrambled, const QString &key)
{
    return QString::fromUtf8(xorWithKey(QByteArray::fromHex(scrambled.toUtf8()), key.toUtf8()));
}

QString connexionScrambleKey()
{
    return installation().scrambleKey;
}

QString userScrambleKey()
{
    return installation().scrambleKey;
}

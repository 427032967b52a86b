#include "scramble.h"

#include "installation.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QtEndian>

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

// Sealed values read "tpw1:" followed by Base64 of nonce, cipher text and tag.
// The cipher is HMAC-SHA256 in counter mode, the tag an HMAC over nonce and
// cipher text. The first values sealed were certificate passwords, whose
// purpose "telematik-password" gives the key names used from the start, so
// those stay readable.
const QString sealedPrefix = QStringLiteral("tpw1:");
constexpr int nonceSize = 16;
constexpr int tagSize = 32;

QByteArray derivedKey(const QString &purpose, const char *use)
{
    return QMessageAuthenticationCode::hash((purpose + "-" + use).toUtf8(), installation().scrambleKey.toUtf8(),
                                            QCryptographicHash::Sha256);
}

QByteArray keystream(const QString &purpose, const QByteArray &nonce, qsizetype length)
{
    const QByteArray key = derivedKey(purpose, "cipher");
    QByteArray stream;
    for (quint32 block = 0; stream.size() < length; ++block) {
        QByteArray counter(4, '\0');
        qToBigEndian(block, counter.data());
        stream += QMessageAuthenticationCode::hash(nonce + counter, key, QCryptographicHash::Sha256);
    }
    return stream.left(length);
}

QByteArray tagOf(const QString &purpose, const QByteArray &nonceAndCipher)
{
    return QMessageAuthenticationCode::hash(nonceAndCipher, derivedKey(purpose, "tag"), QCryptographicHash::Sha256);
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

QString sealText(const QString &plain, const QString &purpose)
{
    if (plain.isEmpty())
        return plain;
    QByteArray nonce(nonceSize, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(nonce.data()), nonceSize / 4);
    const QByteArray bytes = plain.toUtf8();
    const QByteArray sealed = nonce + xorWithKey(bytes, keystream(purpose, nonce, bytes.size()));
    return sealedPrefix + QString::fromLatin1((sealed + tagOf(purpose, sealed)).toBase64());
}

bool isSealed(const QString &stored)
{
    return stored.startsWith(sealedPrefix);
}

std::optional<QString> unsealText(const QString &sealed, const QString &purpose)
{
    if (!isSealed(sealed))
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(sealed.mid(sealedPrefix.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray data = *decoded;
    if (!decoded || data.size() < nonceSize + tagSize)
        return std::nullopt;
    const QByteArray body = data.left(data.size() - tagSize);
    if (tagOf(purpose, body) != data.right(tagSize))
        return std::nullopt;
    const QByteArray nonce = body.left(nonceSize);
    const QByteArray cipher = body.mid(nonceSize);
    return QString::fromUtf8(xorWithKey(cipher, keystream(purpose, nonce, cipher.size())));
}

/*
 * Turns a password or answer into a salted hash text and checks typed input against a stored one.
 * protectUserValue writes the marker, rounds, salt and digest; matchesHash takes them apart again
 * and repeats the derivation with the stored rounds and salt, so a changed iterations constant
 * does not invalidate existing hashes. Stored texts without the marker take the older path, where
 * texts are unscrambled and dates are compared as plain text.
 */
#include "uservalue.h"

#include "scramble.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace {

constexpr int iterations = 200000;
constexpr int saltBytes = 16;
constexpr int digestBytes = 32;
// A tampered row must not make a check run for minutes.
constexpr int maxIterations = 10000000;

QByteArray derive(const QString &clear, const QByteArray &salt, int rounds)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, clear.toUtf8(), salt, rounds,
                                              digestBytes);
}

// Compares without stopping at the first differing byte, so the time taken
// says nothing about how much of the value was right.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

bool matchesHash(const QString &typed, const QString &stored)
{
    // What follows the marker, such as 200000$salt$digest, must give exactly three parts. '$' is
    // not in the Base64 alphabet, so it cannot split a salt or digest.
    const QStringList parts = stored.mid(userHashMarker.size()).split('$');
    if (parts.size() != 3)
        return false;
    bool ok = false;
    const int rounds = parts[0].toInt(&ok);
    if (!ok || rounds < 1 || rounds > maxIterations)
        return false;
    const auto salt = QByteArray::fromBase64Encoding(parts[1].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto digest =
        QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // A digest of any length other than 32 bytes could not equal the derived one, so it is refused
    // before the costly derivation.
    if (!salt || !digest || salt.decoded.isEmpty() || digest.decoded.size() != digestBytes)
        return false;
    return sameBytes(derive(typed, salt.decoded, rounds), digest.decoded);
}

} // namespace

QString protectUserValue(const QString &clear)
{
    // 16 bytes make four 32-bit words, the unit fillRange fills, so saltBytes must stay a multiple
    // of 4.
    quint32 words[saltBytes / 4];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray salt(reinterpret_cast<const char *>(words), saltBytes);
    return userHashMarker + QString::number(iterations) + '$' + QString::fromLatin1(salt.toBase64()) + '$'
        + QString::fromLatin1(derive(clear, salt, iterations).toBase64());
}

bool isCurrentUserValue(const QString &stored)
{
    return stored.startsWith(userHashMarker);
}

bool matchesUserValue(const QString &typed, const QString &stored)
{
    if (isCurrentUserValue(stored))
        return matchesHash(typed, stored);
    // An empty older value is no answer at all: it never matches.
    if (stored.isEmpty())
        return false;
    return sameBytes(unscrambleText(stored, userScrambleKey()).toUtf8(), typed.toUtf8());
}

bool matchesUserDate(const QDate &typed, const QString &stored)
{
    // An invalid date would turn into an empty text, so it is refused before anything is compared.
    if (!typed.isValid())
        return false;
    const QString text = typed.toString(QStringLiteral("yyyy-MM-dd"));
    if (isCurrentUserValue(stored))
        return matchesHash(text, stored);
    return !stored.isEmpty() && sameBytes(stored.toUtf8(), text.toUtf8());
}

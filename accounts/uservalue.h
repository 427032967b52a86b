#pragma once

#include <QDate>
#include <QString>

// Stored form of a password or recovery answer: a salted PBKDF2-HMAC-SHA256
// hash written as "pbkdf2-sha256$<iterations>$<salt base64>$<digest base64>".
// Rows of the older scrambled form are still read, never written.
inline const QString userHashMarker = QStringLiteral("pbkdf2-sha256$");

// The stored form of a typed text (hashed exactly as typed, UTF-8).
QString protectUserValue(const QString &clear);

// True when the stored value is in the hash form (anything else is older).
bool isCurrentUserValue(const QString &stored);

// Does the typed text match the stored password or answer? Exact comparison:
// letter case, blanks and accents count.
bool matchesUserValue(const QString &typed, const QString &stored);

// Does the typed date match the stored birth date?
bool matchesUserDate(const QDate &typed, const QString &stored);

#pragma once

#include <QString>

#include <optional>

// Reversible scrambling of stored secrets: the UTF-8 bytes XOR the key bytes
// (repeated), written as lower-case hex.
QString scrambleText(const QString &plain, const QString &key);
QString unscrambleText(const QString &scrambled, const QString &key);

// The installation's scrambling key (installation.ini); one key for both uses.
QString connexionScrambleKey();
QString userScrambleKey();

// Sealing of stored passwords with keys derived from the installation's key.
// Unlike the scrambling above, one known password gives away neither the key
// nor any other sealed value, and a value changed by hand is noticed. purpose
// separates the uses, so a value sealed for one column never opens in another.
// An empty text stays empty.
QString sealText(const QString &plain, const QString &purpose);
// True when the stored value is in sealed form (and not written by an older
// version in clear or scrambled form).
bool isSealed(const QString &stored);
// The clear text of a sealed value; nothing when it cannot be unsealed: it
// was sealed with another installation key or for another purpose, or it was
// changed.
std::optional<QString> unsealText(const QString &sealed, const QString &purpose);

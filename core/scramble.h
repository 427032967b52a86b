#pragma once

#include <QString>

// Reversible scrambling of stored secrets: the UTF-8 bytes XOR the key bytes
// (repeated), written as lower-case hex.
QString scrambleText(const QString &plain, const QString &key);
QString unscrambleText(const QString &scrambled, const QString &key);

// The installation's scrambling key (installation.ini); one key for both uses.
QString connexionScrambleKey();
QString userScrambleKey();

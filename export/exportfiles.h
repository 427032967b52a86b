#pragma once

#include <QString>

// Export files hold patient names and addresses: they are written with
// writePrivateFile (core/files.h), and a file is handed on only when it is
// whole and reads as XML.

// Throws std::runtime_error with a German text naming the file when it does
// not parse as XML.
void checkWellFormed(const QString &path);

// Why a file another program left is not handed on: empty when it is a
// non-empty file that reads as XML to its end. Otherwise what is wrong, in
// German, completing a sentence that starts with the file's path ("ist
// leer", "ist kein wohlgeformtes XML (Zeile …: …)", "kann nicht gelesen
// werden (…)"); the English reason goes to the log.
QString handOnFault(const QString &path);

#pragma once

#include <QString>

// Export files hold patient names and addresses: they are written with
// writePrivateFile (core/files.h), and a file is handed on only when it is
// whole and reads as XML.

// Throws std::runtime_error with a German text naming the file when it does
// not parse as XML.
void checkWellFormed(const QString &path);

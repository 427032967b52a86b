#pragma once

#include <QByteArray>
#include <QString>

// Export files hold patient names and addresses: their folders and files
// are the owner's only, and a file is handed on only when it is whole and
// reads as XML.

// Writes the whole content, readable by the owner only, or leaves nothing of
// the file behind (a full disk must not leave it cut short). Throws
// std::runtime_error with a German text naming the folder.
void writePrivateFile(const QString &path, const QByteArray &content);

// Throws std::runtime_error with a German text naming the file when it does
// not parse as XML.
void checkWellFormed(const QString &path);

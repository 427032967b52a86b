#pragma once

#include <QString>

// Export files hold patient names and addresses: they are written with
// writePrivateFile (core/server/files.h), and a file is handed on only when
// it is whole and reads as XML.

// Throws std::runtime_error with a German text naming the file when it does
// not parse as XML.
void checkWellFormed(const QString &path);

// Why a file another program left is not handed on: empty when it is a
// non-empty file that reads as XML to its end. Otherwise what is wrong, in
// German, completing a clause about the file ("…, die leer ist", "…, die
// keine gültige XML-Datei ist (Fehler in Zeile 3)", "…, die nicht gelesen
// werden kann"); the reason in the reader's own words goes to the log.
QString handOnFault(const QString &path);

// Shows the folder in the workstation's file manager. Where nothing opens it
// (no program for folders is installed), a note under the title names the
// folder instead, so that the user knows where the files lie.
void openFolder(const QString &folder, const QString &title);

#pragma once

#include <QString>
#include <QStringList>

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

// Shows each folder in the workstation's file manager, through xdg-open as
// found in PATH, one run per folder. Where none is found, or it ends with a
// failure, a warning under the title names the folders it did not open, so
// that the user knows where the files lie. The openers are waited for a few
// seconds at most, with the wait cursor: one still running then is showing
// the folder itself and is left to run.
void openFolders(const QStringList &folders, const QString &title);

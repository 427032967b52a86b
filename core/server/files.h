#pragma once

#include <QByteArray>
#include <QString>

// The system's words for an error number in English, whatever language the
// user's system speaks: for the log.
QString englishSystemError(int error);

// Folders of the program below the application directory.
QString defaultBackupDir();
QString tmpFilesDir();
void createTmpFilesDir();

// Creates the folder with its missing parents and makes it the owner's only
// (it holds patient data); false when either fails.
bool makePrivateFolder(const QString &path);

// The German message when a file could not be written whole into its
// folder, naming both: most likely the folder's disk is full.
QString incompleteFileText(const QString &path);

// Writes the whole content into a file readable by its owner only, or
// leaves nothing new behind: an earlier file of that name then stays as it
// was. Every file with patient data or secrets is written this way. Throws
// std::runtime_error with a German text naming the file and its folder.
void writePrivateFile(const QString &path, const QByteArray &content);

// Makes the file its owner's only, creating it empty (and its folder) when
// missing; false when that fails.
bool makePrivateFile(const QString &path);

// true when the folder did not exist or was removed.
bool removeFolder(const QString &path);
// removeFolder, then create it again with missing parents.
bool recreateFolder(const QString &path);

// Copy a file (also from the resources); throw std::runtime_error when either
// file cannot be opened, and in German when the copy cannot be written whole
// (a full disk), leaving no part of it. copyFileToAppDir returns the full
// target path.
QString copyFileToAppDir(const QString &source, const QString &relativeTarget);
void copyFile(const QString &source, const QString &target);

#pragma once

#include <QString>

// Folders of the program below the application directory.
QString defaultBackupDir();
QString tmpFilesDir();
void createTmpFilesDir();

// Creates the folder with its missing parents and makes it the owner's only
// (it holds patient data); false when either fails.
bool makePrivateFolder(const QString &path);

// true when the folder did not exist or was removed.
bool removeFolder(const QString &path);
// removeFolder, then create it again with missing parents.
bool recreateFolder(const QString &path);

// Copy a file (also from the resources); throw std::runtime_error when either
// file cannot be opened. copyFileToAppDir returns the full target path.
QString copyFileToAppDir(const QString &source, const QString &relativeTarget);
void copyFile(const QString &source, const QString &target);

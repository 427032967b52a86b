/*
 * Builds the program's folder paths below appDir() and creates, empties and copies what lies
 * there. The folder functions report failure by returning false or logging it, while copying
 * throws.
 */
#include "files.h"

#include "installation.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include <stdexcept>

QString defaultBackupDir()
{
    return appDir() + "/backup";
}

QString tmpFilesDir()
{
    static const QString dir = appDir() + "/tmpfiles";
    return dir;
}

void createTmpFilesDir()
{
    QDir dir(tmpFilesDir());
    if (!dir.exists() && !QDir().mkpath(tmpFilesDir()))
        qDebug() << "Failed to create dir dir:" << tmpFilesDir();
}

bool makePrivateFolder(const QString &path)
{
    // mkpath also succeeds for an existing folder, so its permissions are tightened too.
    return QDir().mkpath(path)
           && QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

bool removeFolder(const QString &path)
{
    QDir dir(path);
    // A missing folder counts as removed, which lets recreateFolder work the first time.
    if (!dir.exists())
        return true;
    if (dir.removeRecursively())
        return true;
    qDebug() << "Folder deletion failed. folder:" << path;
    return false;
}

bool recreateFolder(const QString &path)
{
    // After a failed removal nothing is created, and the folder may have lost part of its
    // contents.
    if (!removeFolder(path))
        return false;
    const bool created = QDir().mkpath(path);
    if (!created)
        qDebug() << "Failed to create the folder. folder:" << path;
    return created;
}

void copyFile(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error("Could not open temporary file for writing: " + in.errorString().toStdString());
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("Could not open temporary file for writing: " + out.errorString().toStdString());
    // A copy cut short (full disk) must not pass for a good one: the copied
    // SQL scripts and templates would then run half.
    const QByteArray data = in.readAll();
    // write may only fill the buffer, so a full disk can show up as late as flush.
    if (out.write(data) != data.size() || !out.flush())
        throw std::runtime_error("Could not write file: " + out.errorString().toStdString());
}

QString copyFileToAppDir(const QString &source, const QString &relativeTarget)
{
    // Joined without a separator: relativeTarget has to begin with a slash, as in "/backup".
    const QString target = appDir() + relativeTarget;
    copyFile(source, target);
    return target;
}

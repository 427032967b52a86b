#include "files.h"

#include "installation.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstring>
#include <stdexcept>

namespace {

constexpr QFileDevice::Permissions ownerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

QString englishSystemError(int error)
{
    // strerror speaks the language of the user's locale.
    if (const char *words = ::strerrordesc_np(error))
        return QString::fromUtf8(words);
    return QString("error %1").arg(error);
}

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
    return QDir().mkpath(path)
           && QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void writePrivateFile(const QString &path, const QByteArray &content)
{
    // The content goes to a file of its own beside the target, which takes
    // the target's place only when everything was written. commit() reports
    // success even when its last flush failed, and a small file is all in
    // Qt's buffer until then: the flush is checked first.
    QSaveFile file(path);
    const bool written = file.open(QIODevice::WriteOnly) && file.setPermissions(ownerFile)
                         && file.write(content) == content.size() && file.flush() && file.commit();
    if (!written) {
        qCritical() << "Could not write" << path << ":" << file.errorString();
        file.cancelWriting();
        throw std::runtime_error(incompleteFileText(path).toStdString());
    }
}

QString incompleteFileText(const QString &path)
{
    const QFileInfo info(path);
    return "Die Datei „" + info.fileName() + "“ konnte im Ordner " + QDir::toNativeSeparators(info.absolutePath())
           + " nicht vollständig gespeichert werden. Bitte prüfen Sie, ob dort genügend Speicherplatz frei ist.";
}

bool makePrivateFile(const QString &path)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).absolutePath())
           && (file.exists() || file.open(QIODevice::WriteOnly | QIODevice::Append, ownerFile))
           && file.setPermissions(ownerFile);
}

bool removeFolder(const QString &path)
{
    QDir dir(path);
    if (!dir.exists())
        return true;
    if (dir.removeRecursively())
        return true;
    qDebug() << "Folder deletion failed. folder:" << path;
    return false;
}

bool recreateFolder(const QString &path)
{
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
    if (out.write(data) != data.size() || !out.flush()) {
        // A write cut short may leave no error of its own ("Unknown error"):
        // the user reads where and what to check; the part written goes.
        qCritical() << "Could not write" << target << ":" << out.errorString();
        out.close();
        if (QFileInfo(target).isFile())
            QFile::remove(target);
        throw std::runtime_error(incompleteFileText(target).toStdString());
    }
}

QString copyFileToAppDir(const QString &source, const QString &relativeTarget)
{
    const QString target = appDir() + relativeTarget;
    copyFile(source, target);
    return target;
}

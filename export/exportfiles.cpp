#include "exportfiles.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>

#include <stdexcept>

namespace {

constexpr QFileDevice::Permissions ownerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// „name“ and the folder, as the messages name a file.
QString fileName(const QString &path)
{
    return "„" + QFileInfo(path).fileName() + "“";
}

QString folderOf(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absolutePath());
}

} // namespace

void writePrivateFile(const QString &path, const QByteArray &content)
{
    // The content goes to a file of its own beside the target, which takes
    // the target's place only when everything was written.
    QSaveFile file(path);
    const bool written = file.open(QIODevice::WriteOnly) && file.setPermissions(ownerFile)
                         && file.write(content) == content.size() && file.commit();
    if (!written) {
        qCritical() << "Could not write" << path << ":" << file.errorString();
        file.cancelWriting();
        throw std::runtime_error(("Die Datei " + fileName(path) + " konnte im Ordner " + folderOf(path)
                                  + " nicht vollständig gespeichert werden. Bitte prüfen Sie, ob dort genügend "
                                    "Speicherplatz frei ist.")
                                     .toStdString());
    }
}

void checkWellFormed(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical() << "Written file cannot be read:" << path << file.errorString();
        throw std::runtime_error(("Die Datei " + fileName(path) + " im Ordner " + folderOf(path)
                                  + " konnte nicht gelesen werden und wird nicht weitergegeben.")
                                     .toStdString());
    }
    QXmlStreamReader reader(&file);
    while (!reader.atEnd())
        reader.readNext();
    if (reader.hasError()) {
        qCritical() << "Written file does not parse:" << path << "line" << reader.lineNumber()
                    << reader.errorString();
        throw std::runtime_error(("Die Datei " + fileName(path) + " im Ordner " + folderOf(path)
                                  + " ist keine gültige XML-Datei (Zeile " + QString::number(reader.lineNumber())
                                  + ") und wird nicht weitergegeben.")
                                     .toStdString());
    }
}

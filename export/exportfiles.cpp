#include "exportfiles.h"

#include "messagebox.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QXmlStreamReader>

#include <stdexcept>

namespace {

// „name“ and the folder, as the messages name a file.
QString fileName(const QString &path)
{
    return "„" + QFileInfo(path).fileName() + "“";
}

QString folderOf(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absolutePath());
}

// Reads the whole file as XML; the reader then tells whether it is well-formed.
void readToEnd(QXmlStreamReader &reader)
{
    while (!reader.atEnd())
        reader.readNext();
}

} // namespace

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
    readToEnd(reader);
    if (reader.hasError()) {
        qCritical() << "Written file does not parse:" << path << "line" << reader.lineNumber()
                    << reader.errorString();
        throw std::runtime_error(("Die Datei " + fileName(path) + " im Ordner " + folderOf(path)
                                  + " ist keine gültige XML-Datei (Zeile " + QString::number(reader.lineNumber())
                                  + ") und wird nicht weitergegeben.")
                                     .toStdString());
    }
}

QString handOnFault(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical() << "File left by a tool cannot be read:" << path << file.errorString();
        return "nicht gelesen werden kann";
    }
    if (file.size() == 0) {
        qCritical() << "File left by a tool is empty:" << path;
        return "leer ist";
    }
    QXmlStreamReader reader(&file);
    readToEnd(reader);
    if (!reader.hasError())
        return QString();
    qCritical() << "File left by a tool does not parse:" << path << "line" << reader.lineNumber()
                << reader.errorString();
    return "keine gültige XML-Datei ist (Fehler in Zeile " + QString::number(reader.lineNumber()) + ")";
}

void openFolder(const QString &folder, const QString &title)
{
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        return;
    qWarning() << "No program opened the folder" << folder;
    showBox(QMessageBox::Warning,
            "Der Ordner konnte nicht geöffnet werden. Sie finden ihn unter:\n" + QDir::toNativeSeparators(folder),
            title);
}

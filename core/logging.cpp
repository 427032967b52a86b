#include "logging.h"

#include "files.h"
#include "installation.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QTextStream>

#include <cstdlib>

namespace {

// Trivially destructible, so it outlives every message written during exit.
QBasicMutex logMutex;
QtMessageHandler previousHandler = nullptr;

constexpr qint64 maxLogSize = 5242879; // archive from 5 MiB on

// The log can name patients and servers: it is kept private to its owner.
constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString logFilePath()
{
    return appDir() + "/logs/log.log";
}

QString archivesPath()
{
    return appDir() + "/logs/archives";
}

QString levelText(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("DEBUG");
    case QtWarningMsg:
        return QStringLiteral("WARNING");
    case QtCriticalMsg:
        return QStringLiteral("CRITICAL");
    case QtFatalMsg:
        return QStringLiteral("FATAL");
    case QtInfoMsg:
        return QStringLiteral("INFO");
    }
    return QString();
}

} // namespace

void installMessageHandler()
{
    // Logs and archives an earlier version or installation left may still be
    // readable by others.
    const QString logs = QFileInfo(logFilePath()).absolutePath();
    if (QFileInfo(archivesPath()).isDir())
        makePrivateFolder(archivesPath());
    for (const QString &folder : {logs, archivesPath()}) {
        for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks))
            QFile::setPermissions(file.absoluteFilePath(), ownerOnly);
    }
    previousHandler = qInstallMessageHandler(logMessageHandler);
}

void rotateLogFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.size() <= maxLogSize)
        return;

    const QString archive = archivesPath() + "/log_" + QDateTime::currentDateTime().toString("yyyyMMddhhmmss") + ".log";
    makePrivateFolder(archivesPath());
    // A failed rename (an archive of the same second exists) keeps the file in
    // place; a later message archives it.
    if (QFile::rename(path, archive))
        QFile::setPermissions(archive, ownerOnly);
}

void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QMutexLocker locker(&logMutex);

    const QString path = logFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    rotateLogFile(path);

    QFile file(path);
    // The permissions apply when the file is created.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text, ownerOnly)) {
        // Qt's recursion guard sends this nested message to standard error.
        qCritical("log file could not load");
        return;
    }

    QTextStream stream(&file);
    stream << QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss.zzz")
           << " [" << levelText(type) << "] "
           << (context.file ? QString::fromUtf8(context.file) : QString())
           << ":" << context.line << " "
           << (context.function ? QString::fromUtf8(context.function) : QString())
           << " - " << message << "\n";

    if (previousHandler)
        previousHandler(type, context, message);

    if (type == QtFatalMsg) {
        stream.flush();
        file.close();
        std::abort();
    }
}

#include "logging.h"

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
    // A log written by an earlier version may still be readable by others.
    if (QFile::exists(logFilePath()))
        QFile::setPermissions(logFilePath(), ownerOnly);
    previousHandler = qInstallMessageHandler(logMessageHandler);
}

void rotateLogFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.size() <= maxLogSize)
        return;

    const QString archive = appDir() + "/logs/archives/log_"
                            + QDateTime::currentDateTime().toString("yyyyMMddhhmmss") + ".log";
    QDir().mkpath(QFileInfo(archive).absolutePath());
    // A failed rename (an archive of the same second exists) keeps the file in
    // place; a later message archives it.
    QFile::rename(path, archive);
}

void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QMutexLocker locker(&logMutex);

    const QString path = logFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    rotateLogFile(path);

    QFile file(path);
    // The permissions apply when the file is created; archives keep them.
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

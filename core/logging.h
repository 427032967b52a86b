#pragma once

#include <QString>
#include <QtGlobal>

// Installs logMessageHandler as the process's message handler and keeps the
// handler it replaces, which every message is passed on to afterwards.
void installMessageHandler();

// Appends one line per message to <application directory>/logs/log.log.
void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

// Moves the file at path into logs/archives once it has reached 5 MiB.
void rotateLogFile(const QString &path);

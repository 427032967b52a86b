#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

// Ends this instance and starts a new one. The new instance finds this
// instance's process id in TARV_WAIT_FOR_PID and waits for it to end.
void restartApplication();
// The restart after the start-up could not reach its server: the new instance
// is marked (TARV_FALLBACK_RESTART), so that a second failure on the local
// server ends the program instead of restarting again.
void restartApplicationOnLocalServer();
// Whether this instance was started by restartApplicationOnLocalServer.
bool isFallbackStart();
// Whether this instance has asked for its successor to be started.
bool isRestartPending();

void quitApplication();

// Starts the new instance on a restart. Tests set it to watch a restart
// without spawning a process; empty: the program is started detached.
using InstanceLauncher = std::function<void(const QString &program, const QStringList &arguments,
                                            const QString &workingDirectory, const QProcessEnvironment &environment)>;
InstanceLauncher &instanceLauncher();

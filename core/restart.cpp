/*
 * Replaces the running program with a new instance of itself, or just ends it. Both kinds of
 * restart go through one helper, which requests the quit, sets a process-wide flag and hands path,
 * arguments, directory and environment to a replaceable launcher. The successor learns whom it
 * follows through environment variables.
 */
#include "restart.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QProcess>

namespace {

bool &restartPending()
{
    static bool pending = false;
    return pending;
}

void launchDetached(const QString &program, const QStringList &arguments, const QString &workingDirectory,
                    const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingDirectory);
    process.setProcessEnvironment(environment);
    if (!process.startDetached())
        qCritical() << "Restart failed:" << process.errorString();
}

void startNewInstance(bool fallback)
{
    // quit() only asks the event loop to end, so the rest of this function still runs and starts
    // the successor.
    QCoreApplication::quit();
    restartPending() = true;
    QStringList arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    // The new instance waits for this one to end before it claims the
    // single-instance name and starts the local server.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The copied environment may still carry the fallback mark this instance was started with. An
    // ordinary restart removes it, because isFallbackStart() tests only whether it is set, not its
    // value.
    env.insert("TARV_WAIT_FOR_PID", QString::number(QCoreApplication::applicationPid()));
    if (fallback)
        env.insert("TARV_FALLBACK_RESTART", "1");
    else
        env.remove("TARV_FALLBACK_RESTART");
    if (instanceLauncher())
        instanceLauncher()(QCoreApplication::applicationFilePath(), arguments, QDir::currentPath(), env);
    else
        launchDetached(QCoreApplication::applicationFilePath(), arguments, QDir::currentPath(), env);
}

} // namespace

InstanceLauncher &instanceLauncher()
{
    static InstanceLauncher launcher;
    return launcher;
}

void restartApplication()
{
    startNewInstance(false);
}

void restartApplicationOnLocalServer()
{
    startNewInstance(true);
}

bool isFallbackStart()
{
    return qEnvironmentVariableIsSet("TARV_FALLBACK_RESTART");
}

bool isRestartPending()
{
    return restartPending();
}

void quitApplication()
{
    QCoreApplication::quit();
}

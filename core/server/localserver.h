#pragma once

#include <QString>

class QProcess;

// Paths of the local server below the application directory.
QString localServerProgram(const QString &name); // <app>/pgsql/bin/<name>
QString localServerDataDir();
QString localServerLogFile();

// How long an instance that restarts waits for its local server's stop
// before it ends.
constexpr int localServerStopWaitMs = 15000;

// Starts the local server with pg_ctl in the given process, once a stop
// still under way (of an instance that has just ended) is over, or has taken
// 30 seconds.
void startLocalServer(QProcess *process);
// Asks pg_ctl to stop the local server; the stop goes on while the program
// ends, and a start waits for it.
void stopLocalServer();
// Waits (bounded) for the last stop command of the local server to end, so a
// successor does not start its server while this one is still shutting down.
void waitForLocalServerStop(int msecs);

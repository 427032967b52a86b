#pragma once

#include <QString>

// What a test does to the test server of its own (a test registered with
// SYSTEM_DB): SQL as its superuser, restarts and stops, a standby in its
// place. Each waits until the server has done it.
namespace testenv {

// Runs SQL with the real psql as the test server's superuser and returns
// what it prints (unaligned, one row a line), or a null string when it fails.
// Usable from any thread. port: another server of the same superuser (a
// standby of the test server).
QString psql(const QString &sql, const QString &database = QStringLiteral("postgres"), int port = 0);

// Runs a shell command as the owner of the test server's files (nobody when
// the test runs as root), its output dropped; whether it succeeded.
bool asServerOwner(const QString &command);

// Restarts the test server with pg_ctl's shutdown mode ("immediate": as at
// a crash); a stopped one is started.
bool restartServer(const QString &mode);

// Stops the test server at once, as a machine that fails.
bool stopServer();

// Kills the test server's background writer (as the kernel kills a process
// when memory runs out): the server ends every session, recovers without a
// new start time and lets them in again.
bool crashAProcess();

// As on a practice's server, a commit the server answered survives a crash
// (the test servers commit later, for speed): for the program's login and
// the superuser, whose settings count over the server's own.
void makeCommitsDurable();

// A streaming standby of the test server, made from a copy of its data
// folder taken while it is cleanly stopped (the workstation's pg_basebackup
// refuses a newer server). When it goes, it is stopped and removed, and the
// test server runs again.
class Standby
{
public:
    Standby();
    ~Standby();
    Standby(const Standby &) = delete;
    Standby &operator=(const Standby &) = delete;

    bool isMade() const { return made; }
    int port() const { return ownPort; }

    // As the test server is started, on a port of its own (another one
    // where the free port was taken before the standby bound it). It writes
    // nothing of its own (no autovacuum), which could take the id of a
    // transaction it has not seen.
    bool start();
    bool stop();

    // Until it has replayed all that the test server has written so far
    // (with its replay paused: received it).
    bool catchUp() const;

    // What it receives from now on waits in its files, not replayed, until
    // it is promoted.
    bool pauseReplay();

    // Its checkpointer stops until goOn(): on a busy server the checkpoint
    // after a promotion is spread over minutes, and until it is written the
    // latest checkpoint stays the last one the standby made while it
    // replayed.
    bool holdCheckpoints();
    void goOn();

    // It becomes a server of its own, on a new timeline, once it has
    // replayed what it received (servers before 14 stay paused otherwise).
    bool promote();

private:
    bool streams() const;
    bool until(const QString &sql) const;

    QString dir;
    int ownPort;
    bool made = false;
    bool paused = false;
    qint64 checkpointer = 0;
};

} // namespace testenv

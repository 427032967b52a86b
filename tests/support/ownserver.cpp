/*
 * Runs SQL and pg_ctl commands against a test server and can put a streaming standby beside it.
 * SQL goes through psql(), where a null string means failure; shell work goes through
 * asServerOwner(), which succeeds on exit code 0. Standby builds on both: its constructor copies
 * the stopped server's data folder and starts the pair, and its destructor removes the copy and
 * restarts the server. The waiting steps poll by running psql repeatedly, so a server that is
 * still starting merely counts as not ready yet.
 */
#include "ownserver.h"

#include "testenv.h"

#include <QProcess>
#include <QThread>

#include <signal.h>

namespace testenv {

QString psql(const QString &sql, const QString &database, int port)
{
    const PgInfo &server = pg();
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PGPASSWORD", server.password);
    process.setProcessEnvironment(environment);
    process.start(server.binDir + "/psql",
                  {"-X", "-q", "-At", "-h", server.host, "-p", QString::number(port != 0 ? port : server.port), "-U",
                   server.superuser, "-d", database, "-c", sql});
    // A psql that is still running after 60 seconds counts as failed, like a crash or a non-zero
    // exit code.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

bool asServerOwner(const QString &command)
{
    // The command travels as $0 instead of being pasted into the script, so its own quotes need no
    // further escaping.
    return QProcess::execute("/bin/bash", {"-c",
                                           "if [ \"$(id -u)\" -eq 0 ]; then runuser -u nobody -- /bin/bash -c "
                                           "\"$0\"; else /bin/bash -c \"$0\"; fi >/dev/null",
                                           command})
           == 0;
}

bool restartServer(const QString &mode)
{
    const PgInfo &server = pg();
    return asServerOwner(QString("%1/pg_ctl -D %2/data -l %2/server.log -m %3 -w -t 120 restart")
                             .arg(server.binDir, server.clusterDir, mode));
}

bool stopServer()
{
    const PgInfo &server = pg();
    return asServerOwner(
        QString("%1/pg_ctl -D %2/data -m immediate -w -t 120 stop").arg(server.binDir, server.clusterDir));
}

bool crashAProcess()
{
    const QString writer = "SELECT pid FROM pg_stat_activity WHERE backend_type = 'background writer'";
    const qint64 pid = psql(writer).toLongLong();
    // A failed query yields 0, which must not reach kill(): pid 0 would signal the test's own
    // process group.
    if (pid <= 0 || ::kill(pid_t(pid), SIGKILL) != 0)
        return false;
    // Until the server has recovered and lets sessions in again.
    for (int i = 0; i < 1200; ++i) {
        const qint64 next = psql(writer).toLongLong();
        // The old pid does not count, since it may still be listed just after the kill; only a
        // different one proves a new writer was started.
        if (next > 0 && next != pid)
            return true;
        QThread::msleep(100);
    }
    return false;
}

void makeCommitsDurable()
{
    // As the server's superuser: the program's login may be none.
    for (const QString &role : QStringList{"postgres", pg().superuser})
        psql(QString("ALTER ROLE %1 SET synchronous_commit = on").arg(role));
}

Standby::Standby() : ownPort(closedPort())
{
    const PgInfo &server = pg();
    dir = server.clusterDir + "/standby";
    closeServerConnections();
    // The steps are chained with &&, so the copy is taken only after a clean stop, and any failure
    // leaves made false.
    made = asServerOwner(QString("%1/pg_ctl -D %2/data -m fast -w -t 120 stop && cp -a %2/data %3 && "
                                 "rm -f %3/postmaster.opts && touch %3/standby.signal && "
                                 "echo \"primary_conninfo = 'host=127.0.0.1 port=%4 user=%5 password=%6'\" "
                                 ">> %3/postgresql.auto.conf")
                             .arg(server.binDir, server.clusterDir, dir)
                             .arg(server.port)
                             .arg(server.superuser, server.password))
           && restartServer("fast") && start() && streams();
}

Standby::~Standby()
{
    // A checkpointer held by SIGSTOP could not react to the shutdown, so it is continued first.
    goOn();
    asServerOwner(QString("%1/pg_ctl -D %2 -m immediate -w -t 120 stop; rm -rf %2").arg(pg().serverBinDir, dir));
    closeServerConnections();
    restartServer("fast");
}

bool Standby::start()
{
    const PgInfo &server = pg();
    // Each failed try picks another port, so port() must be read after start().
    for (int i = 0; i < 5; ++i, ownPort = closedPort()) {
        if (asServerOwner(QString("%1/pg_ctl -D %2 -l %3/standby.log -w -t 120 -o '-p %4 -k %3/socket "
                                  "-c listen_addresses=localhost -c fsync=off -c full_page_writes=off "
                                  "-c max_connections=200 -c max_prepared_transactions=20 -c autovacuum=off' "
                                  "start")
                              .arg(server.serverBinDir, dir, server.clusterDir)
                              .arg(ownPort)))
            return true;
    }
    return false;
}

bool Standby::stop()
{
    return asServerOwner(QString("%1/pg_ctl -D %2 -m fast -w -t 120 stop").arg(pg().serverBinDir, dir));
}

bool Standby::catchUp() const
{
    const QString written = psql("SELECT pg_current_wal_lsn()");
    if (written.isEmpty())
        return false;
    // If the test server stands at 0/5000060, this waits until the standby's position is at least
    // that. Paused replay would never get there, hence the received position.
    return until(QString("SELECT pg_last_wal_%1_lsn() >= '%2'").arg(paused ? "receive" : "replay", written));
}

bool Standby::pauseReplay()
{
    // The function returns void, so success prints an empty row; only a null string means failure.
    paused = !psql("SELECT pg_wal_replay_pause()", "postgres", ownPort).isNull();
    return paused;
}

bool Standby::holdCheckpoints()
{
    checkpointer =
        psql("SELECT pid FROM pg_stat_activity WHERE backend_type = 'checkpointer'", "postgres", ownPort).toLongLong();
    return checkpointer > 0 && ::kill(pid_t(checkpointer), SIGSTOP) == 0;
}

void Standby::goOn()
{
    if (checkpointer > 0)
        ::kill(pid_t(checkpointer), SIGCONT);
    // Clearing the pid makes a second call harmless.
    checkpointer = 0;
}

bool Standby::promote()
{
    return (!paused || !psql("SELECT pg_wal_replay_resume()", "postgres", ownPort).isNull())
           && asServerOwner(QString("%1/pg_ctl -D %2 -w -t 120 promote").arg(pg().serverBinDir, dir));
}

bool Standby::streams() const
{
    return until("SELECT status = 'streaming' FROM pg_stat_wal_receiver");
}

bool Standby::until(const QString &sql) const
{
    // At least 60 seconds pass before giving up: 600 tries with 100 ms between them.
    for (int i = 0; i < 600; ++i) {
        if (psql(sql, "postgres", ownPort) == "t")
            return true;
        QThread::msleep(100);
    }
    return false;
}

} // namespace testenv

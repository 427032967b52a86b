// Start-up of the installed program against the server's own readiness.
#include "benches.h"

#include "appsettings.h"
#include "constants.h"
#include "databaseconnection.h"
#include "installation.h"
#include "localserver.h"
#include "testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QThread>

#include <stdexcept>
#include <unistd.h>

namespace {

struct Cluster
{
    QString dataDir;
    QString owner;
    uint ownerId = 0;
};

Cluster benchCluster()
{
    const QSettings info(qEnvironmentVariable("TARV_TEST_PG_INFO"), QSettings::IniFormat);
    Cluster cluster;
    cluster.dataDir = info.value("pg/cluster_dir").toString() + "/data";
    const QFileInfo data(cluster.dataDir);
    if (!data.isDir())
        throw std::runtime_error("the cluster of the benchmark server was not found");
    cluster.owner = data.owner();
    cluster.ownerId = data.ownerId();
    return cluster;
}

// The application directory as the installer lays it out: the server's
// programs in pgsql/bin (pg_ctl runs as the owner of the data folder when the
// program runs as root), the cluster in pgsql/data (here a link to the
// benchmark server's cluster, which from now on reads its port and socket
// folder from its own configuration), the permission tool in settings/.
void installLikeTheInstaller(const Cluster &cluster)
{
    // The server's owner must reach the data and the log through these folders.
    for (const QString &dir : {testenv::rootDir(), testenv::rootDir() + "/drive", appDir()})
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup
                                       | QFile::ExeOther);
    const QString pgsql = appDir() + "/pgsql";
    QDir().mkpath(pgsql + "/bin");
    testenv::linkClientPrograms();
    testenv::writeScript(pgsql + "/bin/pg_ctl",
                         QString("real=\"%1/pg_ctl\"\n"
                                 "if [ \"$(id -u)\" -eq 0 ] && [ \"%2\" != root ]; then\n"
                                 "    cd / && exec runuser -u \"%2\" -- \"$real\" \"$@\"\n"
                                 "fi\n"
                                 "exec \"$real\" \"$@\"\n")
                             .arg(testenv::pg().binDir, cluster.owner));
    QFile::remove(pgsql + "/data");
    QFile::link(cluster.dataDir, pgsql + "/data");
    QFile log(localServerLogFile());
    if (!log.open(QIODevice::Append))
        throw std::runtime_error("cannot create the server log");
    log.close();
    if (chown(QFile::encodeName(localServerLogFile()).constData(), cluster.ownerId, gid_t(-1)) != 0)
        throw std::runtime_error("cannot hand the server log to the server's owner");

    QFile conf(cluster.dataDir + "/postgresql.conf");
    if (!conf.open(QIODevice::Append))
        throw std::runtime_error("cannot extend the server configuration");
    conf.write(QString("\n# Started by the program from now on\nport = %1\nlisten_addresses = 'localhost'\n"
                       "unix_socket_directories = '%2'\n")
                   .arg(LOCAL_SERVER_PORT())
                   .arg(QFileInfo(cluster.dataDir).path() + "/socket")
                   .toUtf8());
    conf.close();

    const QString tool = "app=$(cd \"$(dirname \"$0\")/..\" && pwd)\nchmod 700 \"$app/pgsql/data\"\n";
    testenv::writeScript(appDir() + "/settings/pgsql_permissions_english.sh", tool);
    testenv::writeScript(appDir() + "/settings/pgsql_permissions_germany.sh", tool);

    // A signed-in user: the program opens on the list of practice databases.
    AppSettings::setValue("IS_LOGIN", true);
    AppSettings::instance().sync();
}

int runPgCtl(const QStringList &arguments)
{
    QProcess pgCtl;
    pgCtl.start(localServerProgram("pg_ctl"), arguments);
    if (!pgCtl.waitForFinished(120000))
        throw std::runtime_error("pg_ctl did not end");
    return pgCtl.exitCode();
}

bool serverRunning()
{
    return runPgCtl({"status", "-D", localServerDataDir()}) == 0;
}

void stopServer()
{
    if (serverRunning())
        runPgCtl({"stop", "-D", localServerDataDir(), "-m", "fast", "-w"});
    if (serverRunning())
        throw std::runtime_error("the server did not stop");
}

// One start of the program with the server stopped; the probe reports when
// the window is first painted and, with the class of the screen, when the
// first screen is painted, and ends the program.
QString firstScreenOnce(const QString &program, const QString &probe, double *ms, double *windowMs)
{
    QProcess tarv;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PATH", appDir() + "/pgsql/bin:" + environment.value("PATH"));
    environment.insert("LD_PRELOAD", probe);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    tarv.setProcessEnvironment(environment);
    tarv.setProcessChannelMode(QProcess::SeparateChannels);

    QElapsedTimer timer;
    timer.start();
    tarv.start(program, {});
    QByteArray output;
    *windowMs = 0;
    while (!output.contains("first-screen")) {
        if (!tarv.waitForReadyRead(60000))
            throw std::runtime_error(("the program showed no screen: " + tarv.readAllStandardError()).toStdString());
        output += tarv.readAllStandardOutput();
        if (*windowMs == 0 && output.contains("window-shown"))
            *windowMs = double(timer.nsecsElapsed()) / 1e6;
    }
    *ms = double(timer.nsecsElapsed()) / 1e6;
    if (!tarv.waitForFinished(60000))
        throw std::runtime_error("the program did not end");
    const QByteArray line = output.mid(output.indexOf("first-screen"));
    return QString::fromUtf8(line.left(line.indexOf('\n'))).section(' ', 1);
}

// The server started with the program's own command, until it first accepts
// a connection (tried every 5 ms).
double serverReadyOnce()
{
    QElapsedTimer timer;
    timer.start();
    QProcess pgCtl;
    pgCtl.start(localServerProgram("pg_ctl"),
                {"-D", localServerDataDir(), "-l", localServerLogFile(), "start"});
    // The program's server is the test server: the same port and password.
    while (!testenv::openServerConnection("bench_readiness", "postgres").isOpen()) {
        if (timer.elapsed() > 60000)
            throw std::runtime_error("the server did not become ready");
        QThread::msleep(5);
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    QSqlDatabase::removeDatabase("bench_readiness");
    pgCtl.waitForFinished(60000);
    return ms;
}

} // namespace

void benchStartUp(Report &report, const BenchSize &size, const QString &program, const QString &probe)
{
    // Our own connection ends with the server.
    DatabaseConnection::instance().close();

    const Cluster cluster = benchCluster();
    installLikeTheInstaller(cluster);

    QList<double> programRuns;
    QList<double> windowRuns;
    QList<double> floorRuns;
    QString screen;
    // Alternating, each from a stopped server; the first round warms up.
    for (int round = 0; round <= size.runs; ++round) {
        double ms = 0;
        double windowMs = 0;
        stopServer();
        screen = firstScreenOnce(program, probe, &ms, &windowMs);
        if (round > 0) {
            programRuns << ms;
            windowRuns << windowMs;
        }
        stopServer();
        ms = serverReadyOnce();
        if (round > 0)
            floorRuns << ms;
    }
    report.figure(QString("start-up: the window waiting for the server painted after %1 ms (median); first "
                          "screen %2")
                      .arg(medianOf(windowRuns).medianMs, 0, 'f', 0)
                      .arg(screen));
    report.compare("startup", "start to first screen against server readiness", medianOf(programRuns),
                   medianOf(floorRuns), 1.5);
}

#include "serverversion.h"

#include "databaseconnection.h"
#include "localserver.h"
#include "programrun.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QThread>

#include <libpq-fe.h>

#include <algorithm>
#include <stdexcept>

namespace {

const QStringList clientProgramNames = {"psql", "pg_dump", "pg_restore"};

// Where the workstation keeps each installed major version in a folder of
// its own.
QString versionsRoot()
{
    const QString root = qEnvironmentVariable("TARV_PG_CLIENT_ROOT");
    return root.isEmpty() ? QStringLiteral("/usr/lib/postgresql") : root;
}

bool hasClientPrograms(const QString &binDir)
{
    return std::all_of(clientProgramNames.begin(), clientProgramNames.end(), [&](const QString &name) {
        const QFileInfo program(binDir + "/" + name);
        return program.isFile() && program.isExecutable();
    });
}

// The major version of the programs in that folder: told by the folder they
// really live in when that is a folder of one major version, else asked of
// pg_dump once per process.
int programsMajor(const QString &binDir)
{
    static QHash<QString, int> known;
    if (known.contains(binDir))
        return known.value(binDir);
    int major = 0;
    const QString real = QFileInfo(binDir + "/pg_dump").canonicalFilePath();
    static const QRegularExpression versionFolder("/postgresql/(\\d+)/bin/pg_dump$");
    const QRegularExpressionMatch folder = versionFolder.match(real);
    if (folder.hasMatch()) {
        major = folder.captured(1).toInt();
    } else {
        const ProgramRun run =
            runProgram({.program = binDir + "/pg_dump", .arguments = {"--version"}, .timeoutMs = 10000});
        static const QRegularExpression told("\\(PostgreSQL\\) (\\d+)");
        const QRegularExpressionMatch match = told.match(run.output);
        if (run.succeeded && match.hasMatch())
            major = match.captured(1).toInt();
        else
            qWarning() << "Could not tell the version of the PostgreSQL programs in" << binDir << ":" << run.errors
                       << run.processError;
    }
    // Not known is asked again next time: the programs may be put in place
    // meanwhile.
    if (major > 0)
        known.insert(binDir, major);
    return major;
}

QString packageOf(int serverVersion)
{
    return QString("postgresql-client-%1").arg(majorVersion(serverVersion));
}

} // namespace

int serverVersion(const QSqlDatabase &db)
{
    PGconn *connection = db.isOpen() ? clientConnection(db) : nullptr;
    return connection ? PQserverVersion(connection) : 0;
}

QString versionText(int version)
{
    if (version < 100000)
        return QString("%1.%2").arg(version / 10000).arg(version / 100 % 100);
    return QString("%1.%2").arg(version / 10000).arg(version % 10000);
}

QString unsupportedServerText(int version, const DatabaseServer &server)
{
    if (version <= 0 || majorVersion(version) >= oldestServerMajor)
        return QString();
    return QString("Der Datenbankserver %1 hat die PostgreSQL-Version %2. Tarv arbeitet mit PostgreSQL %3 bis %4; "
                   "mit diesem Server kann es nicht arbeiten.\n\nBitte lassen Sie den Datenbankserver auf eine dieser "
                   "Versionen aktualisieren oder wählen Sie einen anderen Server.")
        .arg(server.displayName(), versionText(version))
        .arg(oldestServerMajor)
        .arg(newestServerMajor);
}

QString ClientPrograms::program(const QString &name) const
{
    return QDir::toNativeSeparators(binDir + "/" + name);
}

ClientPrograms clientProgramsFor(int serverVersion)
{
    const QString localDir = QFileInfo(localServerProgram("pg_dump")).path();
    ClientPrograms local{localDir, programsMajor(localDir), true};
    const int needed = majorVersion(serverVersion);
    // An unknown version (none of them should be) is no reason to refuse.
    if (needed == 0 || local.major == 0 || local.major >= needed)
        return local;
    const QDir root(versionsRoot());
    QList<int> installed;
    for (const QString &entry : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const int major = entry.toInt(&number);
        if (number && major >= needed && hasClientPrograms(root.filePath(entry) + "/bin"))
            installed << major;
    }
    if (!installed.isEmpty()) {
        const int major = *std::min_element(installed.begin(), installed.end());
        return {root.filePath(QString::number(major)) + "/bin", major, true};
    }
    local.fitServer = false;
    return local;
}

QString clientProgramsTooOldText(int serverVersion, const ClientPrograms &programs)
{
    if (programs.fitServer)
        return QString();
    return QString("Der Datenbankserver hat die PostgreSQL-Version %1, die PostgreSQL-Programme dieses Arbeitsplatzes "
                   "(psql, pg_dump, pg_restore) haben die Version %2. Für Sicherung, Wiederherstellung und die "
                   "Anmeldung einer Datenbank aus einer SQL-Datei braucht Tarv die Programme der Version des Servers "
                   "oder einer neueren.\n\nBitte lassen Sie auf diesem Arbeitsplatz das Paket „%3“ installieren.")
        .arg(versionText(serverVersion))
        .arg(programs.major)
        .arg(packageOf(serverVersion));
}

ClientPrograms fittingClientPrograms(int serverVersion, const QString &work)
{
    const ClientPrograms programs = clientProgramsFor(serverVersion);
    if (!programs.fitServer) {
        qCritical() << "The PostgreSQL programs" << programs.binDir << "of version" << programs.major
                    << "are too old for the server of version" << serverVersion;
        throw std::runtime_error(
            (work + "\n\n" + clientProgramsTooOldText(serverVersion, programs) + "\n\nEs wurde nichts verändert.")
                .toStdString());
    }
    return programs;
}

QString clientProgramFor(const QSqlDatabase &db, const QString &name, const QString &work)
{
    return fittingClientPrograms(serverVersion(db), work).program(name);
}

int currentServerVersion()
{
    const QSqlDatabase shared = DatabaseConnection::instance().database();
    if (shared.isOpen())
        return serverVersion(shared);
    ScopedServerConnection probe(currentDatabaseServer(), "postgres");
    return serverVersion(probe.database());
}

bool serverHasVersion14Features(const QSqlDatabase &db)
{
    // Unknown: the forms every supported server understands.
    return serverVersion(db) >= 140000;
}

void terminateSessions(const QSqlDatabase &db, const QString &condition, const Bindings &bindings,
                       const QString &errorPrefix)
{
    if (serverHasVersion14Features(db)) {
        execPrepared("SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity WHERE " + condition, bindings,
                     errorPrefix, db);
        return;
    }
    // Older servers only send the signal: the sessions are waited for here.
    // Ended in the select list: only rows that passed the condition reach it.
    QSqlQuery ended = execPrepared("SELECT pid, pg_terminate_backend(pid) FROM pg_stat_activity WHERE " + condition,
                                   bindings, errorPrefix, db);
    QStringList pids;
    while (ended.next())
        if (ended.value(1).toBool())
            pids << ended.value(0).toString();
    if (pids.isEmpty())
        return;
    const QString gone = "SELECT 1 FROM pg_stat_activity WHERE pid = ANY ('{" + pids.join(',') + "}'::int[])";
    QDeadlineTimer deadline(5000);
    while (execDirect(gone, errorPrefix, db).next()) {
        if (deadline.hasExpired()) {
            qWarning() << "Sessions" << pids << "were still there five seconds after they were ended";
            return;
        }
        QThread::msleep(20);
    }
}

#include "serverversion.h"

#include "databaseconnection.h"
#include "localserver.h"
#include "programrun.h"
#include "tryuntil.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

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

namespace {

ClientPrograms localPrograms()
{
    const QString localDir = QFileInfo(localServerProgram("pg_dump")).path();
    const int major = programsMajor(localDir);
    return {localDir, major, false};
}

// The workstation's client programs of the server's major version or newer:
// the local install's first when they fit, then those of the version
// folders, lowest version first. Programs whose version cannot be told
// (missing, or telling it in words of their own) fit no server.
QList<ClientPrograms> programsFitting(int serverVersion)
{
    const int needed = majorVersion(serverVersion);
    QList<ClientPrograms> fitting;
    ClientPrograms local = localPrograms();
    local.fitServer = local.major > 0 && local.major >= needed;
    if (local.fitServer)
        fitting.append(local);
    QList<ClientPrograms> beside;
    const QDir root(versionsRoot());
    for (const QString &entry : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const int major = entry.toInt(&number);
        const QString binDir = root.filePath(entry) + "/bin";
        if (number && major > 0 && major >= needed && hasClientPrograms(binDir))
            beside.append({binDir, major, true});
    }
    std::sort(beside.begin(), beside.end(),
              [](const ClientPrograms &a, const ClientPrograms &b) { return a.major < b.major; });
    return fitting + beside;
}

} // namespace

ClientPrograms clientProgramsFor(int serverVersion)
{
    const QList<ClientPrograms> fitting = programsFitting(serverVersion);
    return fitting.isEmpty() ? localPrograms() : fitting.first();
}

ClientPrograms newestClientProgramsFor(int serverVersion)
{
    const QList<ClientPrograms> fitting = programsFitting(serverVersion);
    if (fitting.isEmpty())
        return localPrograms();
    // The first of the newest: the local install's among programs of one
    // version.
    return *std::max_element(fitting.begin(), fitting.end(),
                             [](const ClientPrograms &a, const ClientPrograms &b) { return a.major < b.major; });
}

QString clientProgramsTooOldText(int serverVersion, const ClientPrograms &programs)
{
    if (programs.fitServer)
        return QString();
    const QString have = programs.major > 0 ? QString("haben die Version %1").arg(programs.major)
                                            : QStringLiteral("fehlen oder nennen keine Version, die Tarv lesen kann");
    return QString("Der Datenbankserver hat die PostgreSQL-Version %1, die PostgreSQL-Programme dieses Arbeitsplatzes "
                   "(psql, pg_dump, pg_restore) %2. Für Sicherung, Wiederherstellung und die "
                   "Anmeldung einer Datenbank aus einer SQL-Datei braucht Tarv die Programme der Version des Servers "
                   "oder einer neueren.\n\nBitte lassen Sie auf diesem Arbeitsplatz das Paket „%3“ installieren.")
        .arg(versionText(serverVersion), have, packageOf(serverVersion));
}

ClientPrograms fittingClientPrograms(int serverVersion, const QString &work, ProgramChoice choice)
{
    const ClientPrograms programs =
        choice == ProgramChoice::Newest ? newestClientProgramsFor(serverVersion) : clientProgramsFor(serverVersion);
    if (!programs.fitServer) {
        qCritical() << "The PostgreSQL programs" << programs.binDir << "of version" << programs.major
                    << "do not fit the server of version" << serverVersion;
        const QString reason = clientProgramsTooOldText(serverVersion, programs);
        throw ClientProgramsTooOld(work + "\n\n" + reason + "\n\nEs wurde nichts verändert.", reason);
    }
    return programs;
}

namespace {

// Reads the numbers and strings of a dump's header as pg_dump writes them:
// a sign byte and then the number's bytes, lowest first; a string is its
// length and its bytes.
class DumpHeader
{
public:
    explicit DumpHeader(const QByteArray &bytes) : bytes(bytes) {}

    bool byte(int &value)
    {
        if (at >= bytes.size())
            return false;
        value = quint8(bytes[at++]);
        return true;
    }
    bool number(qint64 &value)
    {
        int sign = 0;
        if (intSize < 1 || intSize > 8 || !byte(sign) || at + intSize > bytes.size())
            return false;
        quint64 magnitude = 0;
        for (int i = 0; i < intSize; ++i)
            magnitude |= quint64(quint8(bytes[at + i])) << (8 * i);
        at += intSize;
        value = sign ? -qint64(magnitude) : qint64(magnitude);
        return true;
    }
    bool text(QString &value)
    {
        qint64 length = 0;
        if (!number(length) || length < -1 || at + length > bytes.size())
            return false;
        value = length <= 0 ? QString() : QString::fromUtf8(bytes.mid(at, int(length)));
        at += int(qMax<qint64>(length, 0));
        return true;
    }
    void skip(int count) { at += count; }

    int intSize = 0;

private:
    QByteArray bytes;
    int at = 0;
};

} // namespace

QString dumpProgramVersion(const QString &dumpFile)
{
    QFile file(dumpFile);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray start = file.read(4096);
    if (!start.startsWith("PGDMP"))
        return QString();
    DumpHeader header(start);
    header.skip(5);
    int major = 0, minor = 0, revision = 0, offsetSize = 0, format = 0;
    if (!header.byte(major) || !header.byte(minor) || !header.byte(revision) || !header.byte(header.intSize)
        || !header.byte(offsetSize) || !header.byte(format))
        return QString();
    const int archive = major * 10000 + minor * 100 + revision;
    // The versions of the server and of pg_dump came into the header with
    // archive 1.10; the kind of compression became a single byte with 1.15.
    if (archive < 11000)
        return QString();
    qint64 number = 0;
    int compression = 0;
    if (archive >= 11500 ? !header.byte(compression) : !header.number(number))
        return QString();
    for (int i = 0; i < 7; ++i) // when it was written
        if (!header.number(number))
            return QString();
    QString database, serverVersion, dumpVersion;
    if (!header.text(database) || !header.text(serverVersion) || !header.text(dumpVersion))
        return QString();
    return dumpVersion.section(' ', 0, 0);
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

void readActivityAfresh(const QSqlDatabase &db, const QString &errorPrefix)
{
    execDirect("SELECT pg_stat_clear_snapshot()", errorPrefix, db);
}

void terminateSessions(const QSqlDatabase &db, const QString &condition, const Bindings &bindings,
                       const QString &errorPrefix)
{
    // Sessions that came since the transaction last looked are ended too.
    readActivityAfresh(db, errorPrefix);
    if (serverHasVersion14Features(db)) {
        execPrepared(QString("SELECT pg_terminate_backend(pid, %1) FROM pg_stat_activity WHERE ").arg(sessionEndWaitMs)
                         + condition,
                     bindings, errorPrefix, db);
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
    if (!tryUntil(QDeadlineTimer(sessionEndWaitMs), std::chrono::milliseconds(20), [&] {
            readActivityAfresh(db, errorPrefix);
            return !execDirect(gone, errorPrefix, db).next();
        }))
        qWarning() << "Sessions" << pids << "were still there" << sessionEndWaitMs / 1000
                   << "seconds after they were ended";
}

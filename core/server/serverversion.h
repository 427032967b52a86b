#pragma once

#include "sqlhelpers.h"

#include <QSqlDatabase>
#include <QString>

#include <stdexcept>

struct DatabaseServer;

// The PostgreSQL server versions the program works with: a practice may run
// any of them on its network server.
inline constexpr int oldestServerMajor = 12;
inline constexpr int newestServerMajor = 19;

// The version of the server behind an open connection, as the client library
// learned it when connecting (for example 150004 or 190000; no round trip);
// 0 when there is no open connection.
int serverVersion(const QSqlDatabase &db);
inline int majorVersion(int version)
{
    return version / 10000;
}
// "15.4", "19.0"; "9.6" for the numbering before 10.
QString versionText(int version);

// The German refusal of a server older than the program supports, naming it
// and its version; empty when the version is supported (or unknown).
QString unsupportedServerText(int version, const DatabaseServer &server);

// The client programs (psql, pg_dump, pg_restore) the program runs against a
// server: the local install's (<application directory>/pgsql/bin) when they
// are of the server's major version or newer, else those of the lowest such
// version installed beside it (one folder per major version,
// /usr/lib/postgresql/<major>/bin; TARV_PG_CLIENT_ROOT names another root),
// else the local ones, which are then too old for it. Programs whose version
// cannot be told (missing, or an answer to --version the program cannot
// read) fit no server.
struct ClientPrograms
{
    QString binDir;
    int major = 0; // 0 when not known
    bool fitServer = true;
    QString program(const QString &name) const;
};
ClientPrograms clientProgramsFor(int serverVersion);
// The same, but the newest that fit the server: a pg_restore reads the
// archives of every pg_dump up to its own version, also those another
// workstation's newer pg_dump wrote.
ClientPrograms newestClientProgramsFor(int serverVersion);

// For a server newer than every client program of the workstation: which
// programs it has, the server's version and the package that brings the
// right ones, in German. Empty when the programs fit the server.
QString clientProgramsTooOldText(int serverVersion, const ClientPrograms &programs);

// Thrown by fittingClientPrograms; reason() is the text of
// clientProgramsTooOldText alone.
class ClientProgramsTooOld : public std::runtime_error
{
public:
    ClientProgramsTooOld(const QString &text, const QString &reason)
        : std::runtime_error(text.toStdString()), why(reason)
    {
    }
    const QString &reason() const { return why; }

private:
    QString why;
};

// The client programs one piece of work runs, chosen and checked once before
// anything is written or changed: the value handed on to where they run.
// Throws ClientProgramsTooOld, beginning with `work` ("Die Sicherung ist
// nicht möglich."), when the workstation has none new enough for the server.
enum class ProgramChoice { Lowest, Newest };
ClientPrograms fittingClientPrograms(int serverVersion, const QString &work,
                                     ProgramChoice choice = ProgramChoice::Lowest);

// The version of the pg_dump that wrote a dump of the custom format, as its
// header names it ("17.2"); empty when the file has no such header.
QString dumpProgramVersion(const QString &dumpFile);

// The version of the server of this start, read on the shared connection
// when it is open, else on a connection of its own. Throws ServerFailure
// when the server cannot be reached.
int currentServerVersion();

// Whether the server records since when a session waits for a lock
// (pg_locks.waitstart), ends a session and waits for it in one call and
// checks for a client that went away (client_connection_check_interval):
// all three came with 14.
bool serverHasVersion14Features(const QSqlDatabase &db);

// How long the program waits for a session it ended to be gone (its server
// process cleaning up, its locks let go).
inline constexpr int sessionEndWaitMs = 5000;

// Makes the next look at pg_stat_activity in the session's transaction see
// the sessions as they are then: the server reads the view once in a
// transaction and shows that reading until the transaction ends. Throws
// StatementError with the prefix.
void readActivityAfresh(const QSqlDatabase &db, const QString &errorPrefix);

// Ends the sessions of pg_stat_activity that match the condition (SQL on its
// columns, with the named bindings) and waits, up to sessionEndWaitMs, until
// they are gone. Throws StatementError with the prefix.
void terminateSessions(const QSqlDatabase &db, const QString &condition, const Bindings &bindings,
                       const QString &errorPrefix);

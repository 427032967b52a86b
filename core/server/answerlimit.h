#pragma once

#include "serverfailure.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>


// How long a query beside a running program (the look at its lock waits, the
// ending of its sessions) waits for the server's answer. Such a query is
// answered at once; one that is not means a network or a server gone silent.
inline constexpr int watchAnswerSeconds = 10;

// While one lives on a thread, every statement the statement helpers
// (sqlhelpers.h) run there waits at most that many seconds for the server's
// answer. Past it the statement's connection is cut, so that the client
// library returns, and the statement fails as unanswered (see
// unansweredText). Without it a statement is cut only when its answer is
// lost (see AnswerWatch). Nested, the innermost one counts.
class AnswerLimit
{
public:
    explicit AnswerLimit(int seconds);
    ~AnswerLimit();
    AnswerLimit(const AnswerLimit &) = delete;
    AnswerLimit &operator=(const AnswerLimit &) = delete;

    // The limit on this thread in seconds; 0 for none.
    static int current();

private:
    int outer;
};

// How long a statement waits for its answer before the server is asked, on
// a short connection of its own, whether the statement's session is still at
// work; and how long between two such looks.
inline constexpr int answerProbeSeconds = 15;
// How long the server may let no look in (refusing it, or not answering it),
// with nothing passing on the statement's connection either, before a
// statement without a limit counts as unanswered, counted from the
// statement's start, the last look that got in or what passed last: long
// enough that a loaded server (slow to let a session in, slow to look up the
// client's name, or full) is not taken for a lost one.
inline constexpr int looksShutOutSeconds = 60;

// Which run of which server a session is on, read in a statement as one
// column: when the server started, to the microsecond, and its system
// identifier. A restarted server, or another one in its place (a promoted
// standby behind the same address), reads otherwise. Every login may read it,
// and it reads the same whatever a session's settings.
extern const char *const serverRunColumn;
// The process ids of the server's own processes (those of no database and no
// login: its checkpointer, background writer and the like), comma-separated,
// which every login sees. A server that recovers after a crash of one of its
// processes keeps its start time, but ends every process before it starts
// them anew; without one, the checkpointer lives as long as the server.
// Empty where the server shows none.
extern const char *const ownProcessesColumn;
// Whether one of the server's own processes read earlier lives on in a later
// reading of ownProcessesColumn: none where either shows none.
std::optional<bool> ownProcessLivesOn(const QStringList &before, const QStringList &now);
// Notes what a session read of serverRunColumn and ownProcessesColumn once it
// had connected, for the looks at its statements (see AnswerWatch).
void noteServerRun(const QSqlDatabase &db, const QString &run, const QString &ownProcesses);

// Watches the wait of one statement on a connection and cuts the connection
// when the answer is not to be had. Under the limit of its thread: when the
// limit runs out. Without one, only on evidence that its answer is lost: a look
// at the server (every answerProbeSeconds, on a short connection of its own)
// finds the statement's session no longer at work on it (idle), or finds
// another server than the one the session connected to (see noteServerRun:
// restarted, recovered after a crash of one of its processes, or another in its
// place, the session gone with it while a tunnel keeps its connection open),
// while nothing more has passed on its connection since it was last looked at
// (a slow link may still bring an answer the server has sent); or the server
// let no look in for looksShutOutSeconds and nothing passed for as long either.
// What has passed is read every second from the moment the request has gone
// out, so that a peer on the same machine that takes the request at once (a
// tunnel, a pooler) does not count as the server. A server that does not say
// (its activity not tracked, the session not to be found under its process, as
// behind a connection pooler) is no evidence: the statement waits on, and the
// connection's keepalives end it should the network go silent. Nor is what a
// look finds where the connection does not tell what passes (a Unix socket,
// maybe forwarded from the server's machine): there only looks kept out end the
// statement. A statement the server is really working on is never cut. The
// looks run on threads of their own, so that a slow one holds no other
// statement's limit.
class AnswerWatch
{
public:
    explicit AnswerWatch(const QSqlDatabase &db);
    ~AnswerWatch();
    AnswerWatch(const AnswerWatch &) = delete;
    AnswerWatch &operator=(const AnswerWatch &) = delete;

    // Whether the answer was not to be had, and the connection was cut.
    bool ranOut() const;
    // How long the statement waited until its connection was cut.
    int seconds() const;
    // Why it was cut, for the log.
    QString why() const;

private:
    unsigned long long id = 0;
};

// What the user reads of a statement whose answer did not come in time.
QString unansweredText(int seconds);
// The failure of a statement the watch cut, with the prefix of its work and
// the driver's words for the log.
ServerFailure unansweredFailure(const QString &prefix, const AnswerWatch &watch, const QString &words);
// Whether a failure's text tells that.
bool isUnanswered(const QString &text);

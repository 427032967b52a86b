#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <stdexcept>

struct ProgramRun;

// The one place that turns a failure of the database server, of the client
// library or of a PostgreSQL program into what the user reads. It goes by the
// server's SQLSTATE and by the state of the connection where there are such;
// only where there are none (a connection that could not be made, what a
// program printed) by the words, in English and in German: a server or a
// workstation set to German speaks German.

// The failures the program tells in its own words or acts upon.
enum class Trouble {
    Other,
    // The server's disk is full.
    DiskFull,
    // The server stopped, crashed or cannot be reached.
    ServerGone,
    // A wait for a lock another session holds ran out.
    LockWait,
    // Another session or a prepared transaction still uses the database.
    InUse,
    // The server answered and refused the login (a wrong or expired
    // password, a pg_hba.conf line that rejects it).
    LoginRefused,
    // The server ended the program's session (an administrator, another
    // workstation, a time limit for idle sessions) and still answers: trying
    // again works.
    SessionEnded,
    // The server takes no more connections: all it allows are in use.
    TooManyConnections,
};

// The kind of failure the server's or the client library's words tell,
// decided by the SQLSTATE where one is given.
Trouble troubleOf(const QString &words, const QString &sqlState = QString());
// The same for a failure the database driver reports on a connection: a
// connection the client library has lost counts as a server gone, whatever
// the words.
Trouble troubleOf(const QSqlError &error, const QSqlDatabase &db = QSqlDatabase());
// A full disk, a server gone and a session it ended are the whole server's:
// which step of the program's work met them tells the user nothing.
bool isServerWide(Trouble trouble);

// The German message when a wait for a lock ran out, naming the database
// where one is given.
QString lockWaitMessage(const QString &database);

// The German message when the server did not carry out a statement on a
// whole database in time (seconds) because one of its processes does not
// answer.
QString serverWaitMessage(int seconds);

// The German message for a database the server marks invalid (a DROP
// DATABASE was cut off): nothing can connect to it.
QString invalidDatabaseText(const QString &database);

// The server's words behind a German sentence for the user: the sentence for
// a trouble the words tell, the words kept after it, without the SQLSTATE
// the driver puts behind them.
QString explainedServerText(const QString &serverText, const QString &sqlState = QString());
// The same for words whose trouble is known already.
QString explainedServerText(const QString &serverText, Trouble trouble);
// The same for a failure the database driver reports on a connection: the
// server's words, without the driver's own line ("QPSQL: Unable to create
// query"), which tells the user nothing. A lock wait that ran out is told
// naming the connection's database, without the server's words.
QString explainedError(const QSqlError &error, const QSqlDatabase &db = QSqlDatabase());

// What went wrong in a run of psql, pg_dump or pg_restore, for a message box:
// why its watch stopped it, or a few lines in the program's own words,
// without the statements it quotes ("Command was: …"), which only the log
// keeps. A lock it gave up waiting for is told naming the database.
QString programMessage(const ProgramRun &run, const QString &database = QString());

// A failure of the server as the user reads it, with what kind it is and
// the server's or the client library's own words.
class ServerFailure : public std::runtime_error
{
public:
    ServerFailure(const QString &text, Trouble trouble, const QString &words = QString(),
                  const QString &sqlState = QString());

    Trouble trouble() const { return kind; }
    const QString &words() const { return serverWords; }
    const QString &state() const { return sqlState; }

private:
    Trouble kind;
    QString serverWords;
    QString sqlState;
};

// A failure the database driver reports on a connection, to be thrown: the
// prefix and explainedError(), with the failure's kind, the server's own
// words and its SQLSTATE. When the connection was lost, a fresh one to the
// same server tells whether the server stopped or only ended the session.
ServerFailure driverFailure(const QString &prefix, const QSqlError &error, const QSqlDatabase &db = QSqlDatabase());
// The failure of connecting to the server (named as "host:port"), for the
// user: that the program does not reach it, and why, with advice once.
ServerFailure unreachableServer(const QString &serverName, const ServerFailure &failure);
// The text of any failure as the user sees it.
QString errorText(const std::exception &error);

// For a message that gives advice of its own: the server's or the client
// library's own words where the failure has them, else its whole text.
QString serverWords(const std::exception &failure);

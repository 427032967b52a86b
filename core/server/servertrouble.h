#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

// Reads what kind of failure the database server, the client library or a
// PostgreSQL program met. It goes by the server's SQLSTATE and by the state
// of the connection where there are such; only where there are none (a
// connection that could not be made, what a program printed) by the words,
// in English and in German: a server or a workstation set to German speaks
// German. What the user reads of it is made in servertexts.h, the exception
// that carries it in serverfailure.h.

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

// The server's words without the SQLSTATE the driver puts in brackets
// behind them (empty brackets when the server gave none).
QString withoutCode(const QString &words);

// Whether the client library has lost the connection (the server ended it,
// stopped, or cannot be reached any more). One closed on purpose has no
// client connection left and is not lost.
bool connectionLost(const QSqlDatabase &db);

// For a connection the client library has lost (the failure reads as a
// server gone): whether a new connection with its settings is let in, so
// that the server still runs and only ended the session.
bool onlySessionEnded(const QSqlDatabase &db);

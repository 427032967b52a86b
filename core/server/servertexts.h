#pragma once

#include "servertrouble.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

// What the user reads of a failure of the database server: German sentences
// for the troubles the program knows, and the server's own words after them.

// The German message when a wait for a lock ran out, naming the database
// where one is given.
QString lockWaitMessage(const QString &database);

// The German message when the server did not carry out a statement on a
// whole database in time (seconds) because one of its processes does not
// answer.
QString serverWaitMessage(int seconds);
// The German message when the server did not make or drop a database in time
// (seconds) because it first writes all changed data to disk and is busy.
QString serverBusyMessage(int seconds);

// The German message for a database the server marks invalid (a DROP
// DATABASE was cut off): nothing can connect to it.
QString invalidDatabaseText(const QString &database);

// The text the user reads for a failure of the server with these words (the
// server's, the client library's or a program's): the German sentence for
// its trouble, then the words after "Meldung des Datenbankservers:"; the
// words alone for a trouble without a sentence of its own. The SQLSTATE the
// driver puts behind the words is left out. A lock wait that ran out in a
// database that is given is told by lockWaitMessage naming it, without the
// words, which add nothing; without one it is told as any other trouble.
// Both forms tell the same failure the same way: the one with the SQLSTATE
// reads the trouble first (troubleOf), the other is given it, for example
// once the session was found to be ended only.
QString explainedServerText(const QString &words, Trouble trouble, const QString &database = QString());
QString explainedServerText(const QString &words, const QString &sqlState = QString());
// The same for a failure the database driver reports on a connection: the
// server's words, without the driver's own line ("QPSQL: Unable to create
// query"), which tells the user nothing. A lock wait is always told by
// lockWaitMessage alone, naming the connection's database where it has one.
QString explainedError(const QSqlError &error, const QSqlDatabase &db = QSqlDatabase());

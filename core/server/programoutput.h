#pragma once

#include <QString>

struct DatabaseServer;
struct ProgramRun;

// What went wrong in a run of psql, pg_dump or pg_restore, for a message box:
// why its watch stopped it, or a few lines in the program's own words,
// without the statements it quotes ("Command was: …"), which only the log
// keeps. A lock it gave up waiting for is told naming the database.
QString programMessage(const ProgramRun &run, const QString &database = QString());
// The same for a program that worked on that server: a session of it that
// the server ended (an administrator, another workstation) reads like a
// stopped server, and the server tells which it was.
QString programMessage(const ProgramRun &run, const QString &database, const DatabaseServer &server);

#pragma once

#include <QString>

struct DatabaseKind;

struct DatabaseServer;

// Brings the system database qs_revuv_system of a server up to date: creates
// it when the server lacks it, then applies the numbered scripts of the folder
// (NN_name.sql, embedded in the program) that the server has not recorded yet,
// each once, in number order, in a transaction of its own, recording its number
// in the table system_script_versions. Workstations that start at the same time
// wait for each other. A second run changes nothing.
// Throws std::runtime_error with a German text naming the server and the step
// that failed; a failed script leaves nothing of itself behind, and refuses a
// server older than the program supports before it changes anything.
// Returns the server's version (see serverVersion).
int setUpSystemDatabase(const DatabaseServer &server,
                         const QString &scriptFolder = QStringLiteral(":/system_database"));

// What the first system database the program made holds, and so what a
// system database restored from a backup must hold (the numbered scripts
// bring it up to date at the next start) and may hold.
const DatabaseKind &systemDatabaseKind();

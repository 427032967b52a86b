#pragma once

#include "programrun.h"

#include <QString>

// What went wrong in a run of pg_dump or pg_restore, for a message box: a few
// lines in the program's own words, without the statements it quotes from a
// dump ("Command was: …"), which only the log keeps. A lock it gave up
// waiting for is told in plain words, naming the database when one is given.
QString programMessage(const ProgramRun &run, const QString &database = QString());

#pragma once

#include "programrun.h"

#include <QString>

// What went wrong in a run of pg_dump or pg_restore, for a message box: a few
// lines in the program's own words, without the statements it quotes from a
// dump ("Command was: …"), which only the log keeps.
QString programMessage(const ProgramRun &run);

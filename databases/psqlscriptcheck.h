#pragma once

#include <QString>

class QIODevice;

// The first psql meta-command of an SQL script that would change the
// connection, read or write other files, or reach the shell (an editor, a pipe,
// a shell command, text in backquotes), as written (for example "\connect"),
// or an empty text when the script has none. Backslashes inside strings,
// quoted names, comments, dollar-quoted bodies and COPY data are not commands.
QString unsafePsqlCommand(QIODevice &script);

#include "programmessage.h"

#include "databaseconnection.h"
#include "servertrouble.h"

#include <QStringList>

QString programMessage(const ProgramRun &run, const QString &database)
{
    if (!database.isEmpty() && reportsLockWait(run.errors))
        return lockWaitMessage(database);
    QStringList lines;
    bool quoting = false;
    for (const QString &line : run.detail().trimmed().split('\n')) {
        // A quoted statement runs until the program's next message.
        if (line.startsWith("pg_restore:") || line.startsWith("pg_dump:"))
            quoting = false;
        if (line.trimmed().startsWith("Command was:")) {
            quoting = true;
            continue;
        }
        // The server's pointer into the statement quotes it too.
        if (!quoting && !line.startsWith("LINE ") && line.trimmed() != "^")
            lines << line;
    }
    if (lines.size() > 8) {
        lines = lines.mid(0, 8);
        lines << "…";
    }
    return explainedServerText(lines.join('\n'));
}

#include "programoutput.h"

#include "programrun.h"
#include "servertexts.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// The lines of a program's output the user reads: its messages, without the
// statements it quotes and the server's pointer into them.
QStringList messageLines(const QString &output)
{
    // "pg_restore: detail: Command was: …", from older programs "Command was:
    // …" on a line of its own, and the same in German.
    static const QRegularExpression quote("^(?:(?:pg_dump|pg_restore|psql)\\S*: (?:detail|Detail): )?"
                                          "(?:Command was|Query was|Die Anweisung war|Anfrage war):");
    static const QRegularExpression programLine("^(?:pg_dump|pg_restore|psql)\\S*:");
    static const QRegularExpression pointer("^(?:LINE|ZEILE) \\d+:|^\\s*\\^\\s*$");
    QStringList lines;
    bool quoting = false;
    for (const QString &line : output.trimmed().split('\n')) {
        // A quoted statement runs until the program's next message.
        if (programLine.match(line).hasMatch())
            quoting = false;
        if (quote.match(line.trimmed()).hasMatch()) {
            quoting = true;
            continue;
        }
        if (!quoting && !pointer.match(line).hasMatch())
            lines << line;
    }
    if (lines.size() > 8) {
        lines = lines.mid(0, 8);
        lines << "…";
    }
    return lines;
}

} // namespace

QString programMessage(const ProgramRun &run, const QString &database)
{
    if (!run.stoppedBecause.isEmpty())
        return run.stoppedBecause;
    const QString words = messageLines(run.detail()).join('\n');
    const Trouble trouble = troubleOf(words);
    return explainedServerText(words, trouble, database);
}

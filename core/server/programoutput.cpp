#include "programoutput.h"

#include "programrun.h"
#include "servertexts.h"
#include "shortconnection.h"

#include <QRegularExpression>
#include <QStringList>

#include <stdexcept>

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

bool serverAnswers(const DatabaseServer &server)
{
    try {
        return ShortConnection(ServerAddress::of(server, "postgres"), "tarv_answers").open();
    } catch (const std::runtime_error &) {
        return false;
    }
}

QString messageFor(const ProgramRun &run, const QString &database, const DatabaseServer *server)
{
    if (!run.stoppedBecause.isEmpty())
        return run.stoppedBecause;
    const QString words = messageLines(run.detail()).join('\n');
    Trouble trouble = troubleOf(words);
    // The words of a session ended by an administrator or another
    // workstation are those of a server shutting down: whether it still
    // answers tells them apart.
    if (trouble == Trouble::ServerGone && server && serverAnswers(*server))
        trouble = Trouble::SessionEnded;
    return explainedServerText(words, trouble, database);
}

} // namespace

QString programMessage(const ProgramRun &run, const QString &database)
{
    return messageFor(run, database, nullptr);
}

QString programMessage(const ProgramRun &run, const QString &database, const DatabaseServer &server)
{
    return messageFor(run, database, &server);
}

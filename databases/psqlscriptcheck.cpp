#include "psqlscriptcheck.h"

#include <QByteArray>
#include <QIODevice>
#include <QRegularExpression>
#include <QSet>

namespace {

// Commands that switch the connection, touch files of this computer, run
// programs (editors, shell commands, pipes) or read the environment, which
// holds the server's password.
const QSet<QByteArray> unsafeCommands = {
    "c",  "connect", "copy", "e", "edit", "ef", "ev", "getenv", "i", "include", "ir", "include_relative",
    "lo_export", "lo_import", "o", "out", "s", "setenv", "w", "write",
};
// Commands that are harmless alone but write to a file or pipe with an argument.
const QSet<QByteArray> unsafeWithArgument = {"g", "gx"};

bool isIdentifierChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u >= 0x80;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

class Scanner
{
public:
    // The unsafe command found in this line, or an empty text.
    QByteArray feed(const QByteArray &line);

private:
    enum class State { Sql, Quote, EscapeQuote, QuotedName, Dollar, BlockComment, CopyData };

    // Checks the meta-commands from line[start] (a backslash) on. Returns the
    // unsafe command, or sets resume to where SQL continues (-1: end of line).
    QByteArray metaCommands(const QByteArray &line, int start, int &resume) const;
    bool statementIsCopyFromStdin() const;

    State state = State::Sql;
    QByteArray dollarTag;
    int commentDepth = 0;
    QByteArray statement; // the start of the current statement, enough to spot COPY ... FROM STDIN
};

QByteArray Scanner::metaCommands(const QByteArray &line, int start, int &resume) const
{
    // "\\" ends the meta-commands of a line; SQL goes on after it.
    int end = line.indexOf("\\\\", start);
    resume = end < 0 ? -1 : end + 2;
    if (end < 0)
        end = line.size();
    const QByteArray part = line.mid(start, end - start);

    int i = 0;
    while (i < part.size()) {
        if (part[i] != '\\') {
            ++i;
            continue;
        }
        int j = i + 1;
        while (j < part.size() && !isSpace(part[j]) && part[j] != '\\')
            ++j;
        const QByteArray name = part.mid(i + 1, j - i - 1);
        int next = part.indexOf('\\', j);
        if (next < 0)
            next = part.size();
        const QByteArray argument = part.mid(j, next - j).trimmed();
        // Text in backquotes is run by the shell.
        if (name.startsWith('!') || unsafeCommands.contains(name) || argument.contains('`') || name.contains('`')
            || (unsafeWithArgument.contains(name) && !argument.isEmpty()))
            return "\\" + name;
        i = next;
    }
    return QByteArray();
}

bool Scanner::statementIsCopyFromStdin() const
{
    static const QRegularExpression copyFromStdin("^\\s*copy\\b.*\\bfrom\\s+stdin\\b",
                                                  QRegularExpression::CaseInsensitiveOption
                                                      | QRegularExpression::DotMatchesEverythingOption);
    return copyFromStdin.match(QString::fromUtf8(statement)).hasMatch();
}

QByteArray Scanner::feed(const QByteArray &line)
{
    if (state == State::CopyData) {
        // The data of COPY ... FROM STDIN ends with a line holding "\.".
        if (line.trimmed() == "\\.")
            state = State::Sql;
        return QByteArray();
    }

    bool copyStarts = false;
    for (int i = 0; i < line.size(); ++i) {
        const char c = line[i];
        const char next = i + 1 < line.size() ? line[i + 1] : '\0';
        switch (state) {
        case State::Sql:
            if (c == '-' && next == '-') {
                i = line.size(); // comment to the end of the line
                continue;
            }
            if (c == '/' && next == '*') {
                state = State::BlockComment;
                commentDepth = 1;
                ++i;
                continue;
            }
            if (c == '\'') {
                const bool escaped = i > 0 && (line[i - 1] == 'e' || line[i - 1] == 'E')
                                     && (i < 2 || !isIdentifierChar(line[i - 2]));
                state = escaped ? State::EscapeQuote : State::Quote;
            } else if (c == '"') {
                state = State::QuotedName;
            } else if (c == '$' && (i == 0 || (!isIdentifierChar(line[i - 1]) && line[i - 1] != '$'))) {
                int j = i + 1;
                while (j < line.size() && isIdentifierChar(line[j])
                       && !(j == i + 1 && line[j] >= '0' && line[j] <= '9'))
                    ++j;
                if (j < line.size() && line[j] == '$') {
                    dollarTag = line.mid(i, j - i + 1);
                    state = State::Dollar;
                    i = j;
                    continue;
                }
            } else if (c == '\\') {
                int resume = -1;
                const QByteArray unsafe = metaCommands(line, i, resume);
                if (!unsafe.isEmpty())
                    return unsafe;
                if (resume < 0)
                    i = line.size();
                else
                    i = resume - 1;
                continue;
            } else if (c == ';') {
                // The data of a COPY ... FROM STDIN begin with the next line.
                copyStarts = copyStarts || statementIsCopyFromStdin();
                statement.clear();
                continue;
            }
            if (statement.size() < 65536)
                statement.append(c);
            break;
        case State::Quote:
            if (c == '\'')
                state = State::Sql;
            break;
        case State::EscapeQuote:
            if (c == '\\')
                ++i;
            else if (c == '\'')
                state = State::Sql;
            break;
        case State::QuotedName:
            if (c == '"')
                state = State::Sql;
            break;
        case State::Dollar:
            if (c == '$' && line.mid(i, dollarTag.size()) == dollarTag) {
                i += int(dollarTag.size()) - 1;
                state = State::Sql;
            }
            break;
        case State::BlockComment:
            if (c == '/' && next == '*') {
                ++commentDepth;
                ++i;
            } else if (c == '*' && next == '/') {
                ++i;
                if (--commentDepth == 0)
                    state = State::Sql;
            }
            break;
        case State::CopyData:
            break;
        }
    }
    if (state == State::Sql && statement.size() < 65536)
        statement.append('\n');
    if (copyStarts)
        state = State::CopyData;
    return QByteArray();
}

} // namespace

QString unsafePsqlCommand(QIODevice &script)
{
    Scanner scanner;
    while (!script.atEnd()) {
        const QByteArray unsafe = scanner.feed(script.readLine());
        if (!unsafe.isEmpty())
            return QString::fromUtf8(unsafe);
    }
    return QString();
}

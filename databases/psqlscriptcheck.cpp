#include "psqlscriptcheck.h"

#include <QByteArray>
#include <QIODevice>
#include <QRegularExpression>
#include <QStringDecoder>

#include <stdexcept>

// The check reads the script the way psql does, and where psql's reading
// depends on things the check cannot know (settings the script changes,
// psql's guesses about function bodies), it refuses rather than guess: a
// wrong guess would let psql see a meta-command where the check saw a string
// or COPY data.

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// psql counts every byte of a multibyte character as a letter: in a name, a
// dollar quote's tag and a variable's name.
bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A byte that psql may read as part of a word before it: a name, a number or
// a $n parameter.
bool isWordByte(char c)
{
    return isLetter(c) || isDigit(c) || c == '$';
}

// A name as the server reads it, unquoted or in double quotes. The unquoted
// form takes every name character (possessive), so "tfrom" is one name.
const QString name =
    QStringLiteral("(?:[A-Za-z_\\x{80}-\\x{10FFFF}][A-Za-z0-9_$\\x{80}-\\x{10FFFF}]*+|\"(?:[^\"]|\"\")+\")");

// Strict: overlong forms, surrogates and a character cut off at the end of
// the line are errors too. A line break is no byte of any character, so
// lines can be checked one by one.
bool isUtf8(const QByteArray &line)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(line);
    return !decoder.hasError();
}

// Which files pass, for the messages that refuse an encoding.
const char *const onlyUtf8 = "angemeldet werden nur Dateien, die durchgehend UTF-8 sind und keine andere "
                             "Zeichenkodierung einstellen; ein pg_dump einer Praxisdatenbank ist das, auch mit "
                             "--inserts oder --column-inserts, solange -E keine andere Kodierung wählt";

class Scanner
{
public:
    explicit Scanner(QIODevice &out) : out(out) {}

    // What stops the script in this line, or an empty text.
    QString feed(const QByteArray &line);
    void finish();

private:
    enum class State { Sql, Quote, EscapeQuote, QuotedName, Dollar, BlockComment, CopyData };

    QString scanLine(const QByteArray &line);
    QString endStatement(const QByteArray &line, int semicolon);
    QString command(const QByteArray &line, int at) const;
    QString variable(const QByteArray &line, int at) const;
    QString unclear(const QByteArray &line) const;
    void write(const QByteArray &bytes);

    QIODevice &out;
    State state = State::Sql;
    int lineNumber = 0;
    // Read but not yet written: the statement under way and what came before
    // it on its lines. A statement that is left out is known only at its end.
    QByteArray pending;
    int lineStart = 0;       // where the current line begins in pending
    int statementStart = -1; // where the statement begins in pending; -1 before its first byte
    // The statement as the server reads its words: names in double quotes
    // whole, strings and dollar-quoted bodies empty, comments as blanks.
    QByteArray words;
    int parenDepth = 0;
    bool topLevelComma = false;
    bool copyFollows = false;
    QByteArray dollarTag;
    int commentDepth = 0;
};

void Scanner::write(const QByteArray &bytes)
{
    if (!bytes.isEmpty() && out.write(bytes) != bytes.size())
        throw std::runtime_error(("Could not write the checked SQL file: " + out.errorString()).toStdString());
}

QString Scanner::command(const QByteArray &line, int at) const
{
    int end = at + 1;
    while (end < line.size() && !isBlank(line[end]) && line[end] != '\\')
        ++end;
    return QString("den psql-Befehl \"%1\" in Zeile %2").arg(QString::fromUtf8(line.mid(at, end - at))).arg(lineNumber);
}

QString Scanner::variable(const QByteArray &line, int at) const
{
    int end = at + 1;
    const char open = line[end];
    if (open == '\'' || open == '"' || open == '{') {
        const int close = line.indexOf(open == '{' ? '}' : open, end + 1);
        end = close < 0 ? int(line.size()) : close + 1;
    } else {
        while (end < line.size() && (isLetter(line[end]) || isDigit(line[end])))
            ++end;
    }
    return QString("die psql-Variable \"%1\" in Zeile %2")
        .arg(QString::fromUtf8(line.mid(at, end - at)).trimmed())
        .arg(lineNumber);
}

QString Scanner::unclear(const QByteArray &line) const
{
    return QString("in Zeile %1 Text, den psql anders lesen kann als diese Prüfung (\"%2\")")
        .arg(lineNumber)
        .arg(QString::fromUtf8(line).trimmed().left(60));
}

QString Scanner::feed(const QByteArray &line)
{
    ++lineNumber;
    // psql drops the rest of a line after a NUL byte.
    if (line.contains('\0'))
        return QString("in Zeile %1 ein Nullbyte").arg(lineNumber);
    // psql runs the copy with the client encoding UTF8, and the script may
    // not change it (see endStatement). In UTF-8 every byte of a multibyte
    // character is 0x80 or above, so no quote, backslash or semicolon hides
    // in one and psql splits the text as this check does. In client
    // encodings such as SJIS or BIG5 psql takes the byte after a high byte
    // into the same character, quote or not. COPY data are checked too: the
    // server would refuse them in UTF-8 anyway.
    if (!isUtf8(line))
        return QString("in Zeile %1 Bytes, die kein gültiges UTF-8 sind (%2)").arg(lineNumber).arg(onlyUtf8);

    if (state == State::CopyData) {
        write(line);
        // psql ends the data at a line that is exactly "\." and nothing else.
        if (line == "\\.\n" || line == "\\.\r\n")
            state = State::Sql;
        return QString();
    }

    lineStart = int(pending.size());
    pending.append(line);
    const QString stop = scanLine(line);
    if (!stop.isEmpty())
        return stop;
    if (copyFollows) {
        copyFollows = false;
        state = State::CopyData;
    }
    if (statementStart < 0) {
        write(pending);
        pending.clear();
    }
    return QString();
}

void Scanner::finish()
{
    write(pending);
    pending.clear();
}

QString Scanner::scanLine(const QByteArray &line)
{
    // A dump guards itself with \restrict and \unrestrict, each alone on its
    // line between statements. The copy leaves them out (its line stays
    // empty): psql runs it restricted with a key of the program's own.
    if (state == State::Sql && statementStart < 0 && line.trimmed().startsWith('\\')) {
        static const QRegularExpression dumpGuard("^\\\\(un)?restrict[ \\t]+[A-Za-z0-9]+$");
        if (!dumpGuard.match(QString::fromLatin1(line.trimmed())).hasMatch())
            return command(line, int(line.indexOf('\\')));
        pending.truncate(lineStart);
        pending.append('\n');
        return QString();
    }

    for (int i = 0; i < line.size(); ++i) {
        const char c = line[i];
        const char prev = i > 0 ? line[i - 1] : '\n';
        const char next = i + 1 < line.size() ? line[i + 1] : '\n';
        switch (state) {
        case State::Sql:
            if (c == '-' && next == '-') {
                // psql reads "1e-" as one (broken) number, so for it the
                // second "-" starts no comment.
                if ((prev == 'e' || prev == 'E') && i > 1 && (isDigit(line[i - 2]) || line[i - 2] == '.'))
                    return unclear(line);
                // psql ends the comment at a carriage return as well.
                while (i + 1 < line.size() && line[i + 1] != '\n' && line[i + 1] != '\r')
                    ++i;
                words.append(' ');
                continue;
            }
            if (c == '/' && next == '*') {
                state = State::BlockComment;
                commentDepth = 1;
                ++i;
                words.append(' ');
                continue;
            }
            if (isBlank(c)) {
                words.append(c);
                continue;
            }
            if (statementStart < 0)
                statementStart = lineStart + i;
            if (c == '\'') {
                if (prev == 'e' || prev == 'E') {
                    // E'...' escapes with backslashes; whether the E starts the
                    // string or ends a word or number before it (1.e) depends
                    // on that word.
                    const char before = i > 1 ? line[i - 2] : '\n';
                    if (isWordByte(before) || before == '.')
                        return unclear(line);
                    state = State::EscapeQuote;
                } else {
                    state = State::Quote;
                }
            } else if (c == '"') {
                state = State::QuotedName;
            } else if (c == '$') {
                int end = i + 1;
                if (end < line.size() && isLetter(line[end])) {
                    while (end < line.size() && (isLetter(line[end]) || isDigit(line[end])))
                        ++end;
                }
                if (end < line.size() && line[end] == '$') {
                    // After a word psql may take the $ into the word or start
                    // a body: it depends on what the word is.
                    if (isWordByte(prev))
                        return unclear(line);
                    dollarTag = line.mid(i, end - i + 1);
                    state = State::Dollar;
                    words.append("$$");
                    i = end;
                    continue;
                }
            } else if (c == '\\') {
                return command(line, i);
            } else if (c == ':') {
                if (next == ':') { // a cast
                    words.append("::");
                    ++i;
                    continue;
                }
                if (isLetter(next) || isDigit(next) || next == '\'' || next == '"' || next == '{')
                    return variable(line, i);
            } else if (c == '(') {
                ++parenDepth;
            } else if (c == ')') {
                if (parenDepth > 0)
                    --parenDepth;
            } else if (c == ',' && parenDepth == 0) {
                topLevelComma = true;
            } else if (c == ';' && parenDepth == 0) {
                const QString stop = endStatement(line, i);
                if (!stop.isEmpty())
                    return stop;
                continue;
            }
            words.append(c);
            break;
        case State::Quote:
            if (c == '\'') {
                // With standard_conforming_strings off, which a script may
                // set, a backslash escapes the quote.
                int run = 0;
                while (i - run - 1 >= 0 && line[i - run - 1] == '\\')
                    ++run;
                if (run % 2 == 1)
                    return unclear(line);
                if (next == '\'') {
                    ++i;
                    continue;
                }
                state = State::Sql;
                words.append(c);
            }
            break;
        case State::EscapeQuote:
            if (c == '\\') {
                ++i;
            } else if (c == '\'') {
                if (next == '\'') {
                    ++i;
                    continue;
                }
                state = State::Sql;
                words.append(c);
            }
            break;
        case State::QuotedName:
            words.append(c);
            if (c == '"') {
                if (next == '"') {
                    words.append(next);
                    ++i;
                    continue;
                }
                state = State::Sql;
            }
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
    return QString();
}

QString Scanner::endStatement(const QByteArray &line, int semicolon)
{
    const QString text = QString::fromUtf8(words);
    const int end = lineStart + semicolon + 1;
    const QString statement = QString::fromUtf8(pending.mid(statementStart, end - statementStart));

    // psql follows every change of the client encoding the server reports,
    // so the script may set none but UTF8, and only in the form pg_dump
    // writes. The setting's name counts anywhere in the statement, in a
    // string (set_config) or a function body as well. A name the script
    // computes is beyond any text check: then psql may see a meta-command
    // this check did not, and refuses it, as it runs the copy restricted.
    static const QRegularExpression encodingChange(
        "\\bclient_encoding\\b|\\bset\\s+((session|local)\\s+)?names\\b|\\breset\\s+all\\b",
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression dumpEncoding("^set\\s+client_encoding\\s*(=|to)\\s*'utf-?8'\\s*;$",
                                                 QRegularExpression::CaseInsensitiveOption);
    if ((encodingChange.match(statement).hasMatch() || encodingChange.match(text).hasMatch())
        && !dumpEncoding.match(statement).hasMatch())
        return QString("in Zeile %1 eine Anweisung, die die Zeichenkodierung umstellen kann: \"%2\" (%3)")
            .arg(lineNumber)
            .arg(statement.simplified().left(60), onlyUtf8);

    // psql does not end a statement at a semicolon inside BEGIN ... END of a
    // CREATE FUNCTION or PROCEDURE; which ones it counts is its own guess.
    static const QRegularExpression functionBlock("create.*(function|procedure).*begin",
                                                  QRegularExpression::CaseInsensitiveOption
                                                      | QRegularExpression::DotMatchesEverythingOption);
    if (functionBlock.match(text).hasMatch())
        return QString("in Zeile %1 einen Funktionsrumpf mit BEGIN ohne Dollar-Anführung").arg(lineNumber);

    // COPY data follow only the plain form of COPY ... FROM stdin; any other
    // statement naming stdin could leave psql and this check disagreeing
    // about where data begin.
    if (text.contains("stdin", Qt::CaseInsensitive)) {
        static const QRegularExpression copyFromStdin(
            QString("^\\s*copy\\s+%1(\\s*\\.\\s*%1)?\\s*(\\(\\s*%1(\\s*,\\s*%1)*\\s*\\))?\\s*from\\s+stdin(\\s.*|\\(.*)?$")
                .arg(name),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
        if (!copyFromStdin.match(text).hasMatch())
            return QString("in Zeile %1 eine Anweisung mit stdin, die nicht die Form \"COPY Tabelle (Spalten) FROM "
                           "stdin\" hat")
                .arg(lineNumber);
        if (!line.mid(semicolon + 1).trimmed().isEmpty())
            return QString("in Zeile %1 Text nach \"COPY ... FROM stdin;\"").arg(lineNumber);
        copyFollows = true;
    }

    // ALTER <object> OWNER TO <role> alone: not one action of several, and not
    // a renaming of something called "owner".
    static const QRegularExpression ownerChange(
        QString("^\\s*alter\\s.*\\sowner\\s+to\\s+%1\\s*$").arg(name),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression renaming("\\brename\\b", QRegularExpression::CaseInsensitiveOption);
    if (!topLevelComma && ownerChange.match(text).hasMatch() && !renaming.match(text).hasMatch()) {
        write(pending.left(statementStart));
        write(QByteArray(int(pending.mid(statementStart, end - statementStart).count('\n')), '\n'));
    } else {
        write(pending.left(end));
    }
    pending.remove(0, end);
    lineStart -= end;
    statementStart = -1;
    words.clear();
    topLevelComma = false;
    return QString();
}

} // namespace

QString checkPsqlScript(QIODevice &script, QIODevice &runnable)
{
    Scanner scanner(runnable);
    while (!script.atEnd()) {
        const QString stop = scanner.feed(script.readLine());
        if (!stop.isEmpty())
            return stop;
    }
    scanner.finish();
    return QString();
}

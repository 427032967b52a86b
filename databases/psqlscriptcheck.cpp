#include "psqlscriptcheck.h"

#include <QByteArray>
#include <QIODevice>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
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

// A byte of the line; before its start and after its end a line break.
char byteAt(const QByteArray &line, int i)
{
    return i >= 0 && i < line.size() ? line[i] : '\n';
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

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The text of a U&'...' string or U&"..." name as the server reads it:
// escape + four hex digits, or escape + "+" + six, stand for a character
// (two of them for a surrogate pair), a doubled escape for itself. What the
// server would refuse is left as written.
QString decodeUnicode(const QString &text, char escape)
{
    QString decoded;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char(escape)) {
            decoded += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == QLatin1Char(escape)) {
            decoded += text[i];
            ++i;
            continue;
        }
        const bool six = i + 1 < text.size() && text[i + 1] == u'+';
        const qsizetype from = i + (six ? 2 : 1);
        const qsizetype digits = six ? 6 : 4;
        const QString hex = text.mid(from, digits);
        if (hex.size() != digits || !std::all_of(hex.cbegin(), hex.cend(), isHex)) {
            decoded += text[i];
            continue;
        }
        const char32_t code = hex.toUInt(nullptr, 16);
        decoded += QString::fromUcs4(&code, 1);
        i = from + digits - 1;
    }
    return decoded;
}

// Whether the server takes the character as the escape character of a U&
// string or name.
bool isUnicodeEscape(QChar c)
{
    return c.unicode() < 0x80 && !isHex(c) && !QStringView(u"+'\" \t\n\r\f").contains(c);
}

// The text of a function body or of a string that may be one, once the
// server has read the U& strings and names in it. Their escape character is
// a backslash or whatever their UESCAPE names there, spelled in any way (in
// an escape string, in a string a function runs): every character that
// stands before four hex digits, or before "+" and six, is tried as one.
QString unicodeReadings(const QString &text)
{
    QString readings;
    QString tried;
    for (qsizetype i = 0; i + 4 < text.size(); ++i) {
        const QChar escape = text[i];
        if (!isUnicodeEscape(escape) || tried.contains(escape))
            continue;
        const bool six = text[i + 1] == u'+';
        const QStringView digits = QStringView(text).mid(i + (six ? 2 : 1), six ? 6 : 4);
        if (digits.size() < (six ? 6 : 4) || !std::all_of(digits.cbegin(), digits.cend(), isHex))
            continue;
        tried += escape;
        readings += ' ' + decodeUnicode(text, char(escape.unicode()));
    }
    return readings;
}

// The digits of the given kind at from, at most most of them.
QByteArray digitsAt(const QByteArray &text, qsizetype from, qsizetype most, bool (*isDigitOf)(QChar))
{
    qsizetype end = from;
    while (end < text.size() && end - from < most && isDigitOf(QChar::fromLatin1(text[end])))
        ++end;
    return text.mid(from, end - from);
}

bool isOctal(QChar c)
{
    return c >= u'0' && c <= u'7';
}

// The text of an E'...' string (or of a plain one with
// standard_conforming_strings off) as the server reads it: octal, hex and
// Unicode escapes, the usual control characters, and any other character
// after a backslash for itself.
QString decodeEscapes(const QByteArray &body)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < body.size(); ++i) {
        if (body[i] != '\\' || i + 1 == body.size()) {
            bytes += body[i];
            continue;
        }
        const char c = body[++i];
        const qsizetype unicodeDigits = c == 'u' ? 4 : c == 'U' ? 8 : 0;
        if (isOctal(QChar::fromLatin1(c))) {
            const QByteArray octal = digitsAt(body, i, 3, isOctal);
            bytes += char(octal.toUInt(nullptr, 8) & 0xFF);
            i += octal.size() - 1;
        } else if (c == 'x' && !digitsAt(body, i + 1, 2, isHex).isEmpty()) {
            const QByteArray hex = digitsAt(body, i + 1, 2, isHex);
            bytes += char(hex.toUInt(nullptr, 16));
            i += hex.size();
        } else if (unicodeDigits > 0 && digitsAt(body, i + 1, unicodeDigits, isHex).size() == unicodeDigits) {
            const char32_t code = body.mid(i + 1, unicodeDigits).toUInt(nullptr, 16);
            bytes += QString::fromUcs4(&code, 1).toUtf8();
            i += unicodeDigits;
        } else {
            const qsizetype control = QByteArrayView("bfnrt").indexOf(c);
            bytes += control >= 0 ? "\b\f\n\r\t"[control] : c;
        }
    }
    return QString::fromUtf8(bytes);
}

// A name as it stands in double quotes.
QByteArray quotedName(const QString &name)
{
    return '"' + name.toUtf8().replace('"', "\"\"") + '"';
}

// Which files pass, for the messages that refuse an encoding.
const char *const onlyUtf8 = "angemeldet werden nur Dateien, die durchgehend UTF-8 sind und keine andere "
                             "Zeichenkodierung einstellen; ein pg_dump einer Praxisdatenbank ist das, auch mit "
                             "--inserts oder --column-inserts, solange -E keine andere Kodierung wählt";

// pg_dump's own choice of the tablespace for what follows, as the server
// reads the statement's words.
bool isDumpTablespace(const QString &text)
{
    static const QRegularExpression dumpTablespace(
        QString("^\\s*set\\s+default_tablespace\\s*=\\s*(%1|'')\\s*$").arg(name),
        QRegularExpression::CaseInsensitiveOption);
    return dumpTablespace.match(text).hasMatch();
}

class Scanner
{
public:
    explicit Scanner(QIODevice &out) : out(out) {}

    // What stops the script in this line, or an empty text.
    QString feed(const QByteArray &line);
    void finish();

private:
    enum class State { Sql, Quote, EscapeQuote, QuotedName, Dollar, BlockComment, CopyData };

    // Reads one line. Each in... function reads the byte at i in its state
    // and may read on over what belongs to it, moving i; a text it returns
    // stops the script.
    QString scanLine(const QByteArray &line);
    QString inSql(const QByteArray &line, int &i);
    QString openQuoted(const QByteArray &line, int i);
    QString openDollarBody(const QByteArray &line, int &i);
    QString inQuote(const QByteArray &line, int &i);
    void inEscapeQuote(const QByteArray &line, int &i);
    void inQuotedName(const QByteArray &line, int &i);
    void inDollarBody(const QByteArray &line, int &i);
    void inBlockComment(const QByteArray &line, int &i);
    // At the end of a statement: each check returns what stops the script
    // (an empty text when nothing does); a statement that passes them all is
    // written to the copy, or left out of it.
    QString endStatement(const QByteArray &line, int semicolon);
    QString encodingChange(const QString &text, const QString &statement) const;
    QString unclearEnd(const QByteArray &line, const QString &text) const;
    // Also notes that COPY data follow.
    QString copyStart(const QByteArray &line, int semicolon, const QString &text);
    QString tablespaceChoice(const QString &text, const QString &statement) const;
    bool leftOut(const QString &text) const;
    // Writes what came before the statement and the statement (only its line
    // breaks when it is left out), and starts the next one.
    void passStatement(int end, bool leave);
    QString command(const QByteArray &line, int at) const;
    QString variable(const QByteArray &line, int at) const;
    QString unclear(const QByteArray &line) const;
    bool unicodePrefix(const QByteArray &line, int quote, bool &unclearPrefix) const;
    void openString(bool unicode);
    void closeString();
    void closeUnicodeName();
    // Adds the text of a string to strings.
    void addString(const QString &text);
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

    // Strings and U&"..." names are read as the server reads them, so that
    // no spelling hides a name from the rules. The body of the string or name
    // under way, a doubled quote as one (in an E'...' string as \').
    QByteArray body;
    enum class Literal { Plain, Escape, Unicode };
    Literal literal = Literal::Plain;
    bool unicodeName = false;
    // The strings of the statement as the server reads them, one after the
    // other; a plain one also as with standard_conforming_strings off, and
    // each also with the U& strings in it read, should it be a function body
    // (see unicodeReadings).
    QString strings;
    qsizetype stringAt = 0;      // where the string under way begins in strings
    qsizetype stringWordsAt = 0; // and in words
    qsizetype stringEnd = -1;    // where words ended after the last string: the next one may continue it
    // The last U& string or name, until UESCAPE 'c' gives it another escape
    // character: where it begins and ends in words.
    struct Unicode
    {
        bool name = false;
        qsizetype at = -1;
        qsizetype end = -1;
        QString body;
    } unicode;
    bool escapeCharacter = false; // the string under way is the one after UESCAPE
    bool sawUnicode = false;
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

// Whether the quote at the index opens a U& string or name. Only a U that
// starts a word makes one; where a word before it may or may not take it in,
// the reading is unclear.
bool Scanner::unicodePrefix(const QByteArray &line, int quote, bool &unclearPrefix) const
{
    unclearPrefix = false;
    if (quote < 2 || line[quote - 1] != '&' || (line[quote - 2] != 'u' && line[quote - 2] != 'U'))
        return false;
    unclearPrefix = quote > 2 && isWordByte(line[quote - 3]);
    return true;
}

void Scanner::openString(bool unicodeString)
{
    const Literal kind = state == State::EscapeQuote ? Literal::Escape
                         : unicodeString             ? Literal::Unicode
                                                     : Literal::Plain;
    // Strings with only blanks between them are one string to the server
    // (where a line break separates them; without one the server refuses
    // them anyway).
    static const QRegularExpression blanks("^\\s*$");
    if (kind == Literal::Plain && stringEnd >= 0 && blanks.match(QString::fromUtf8(words.mid(stringEnd))).hasMatch())
        return;
    static const QRegularExpression uescape("^\\s*uescape\\s*$", QRegularExpression::CaseInsensitiveOption);
    escapeCharacter = kind == Literal::Plain && unicode.end >= 0
                      && uescape.match(QString::fromUtf8(words.mid(unicode.end))).hasMatch();
    literal = kind;
    body.clear();
    stringAt = strings.size();
    stringWordsAt = words.size();
}

void Scanner::closeString()
{
    words.append('\'');
    stringEnd = words.size();
    strings.truncate(stringAt);
    const QString text = QString::fromUtf8(body);
    switch (literal) {
    case Literal::Plain:
        addString(text);
        addString(decodeEscapes(body));
        break;
    case Literal::Escape:
        addString(decodeEscapes(body));
        break;
    case Literal::Unicode:
        addString(decodeUnicode(text, '\\'));
        unicode = {false, stringWordsAt, words.size(), text};
        break;
    }
    if (!escapeCharacter)
        return;
    escapeCharacter = false;
    // What the server refuses as an escape character changes nothing.
    if (text.size() != 1 || !isUnicodeEscape(text[0]))
        return;
    // The string or name stands for the whole clause.
    const QString decoded = decodeUnicode(unicode.body, body[0]);
    words.truncate(unicode.at);
    if (unicode.name)
        words.append(quotedName(decoded));
    else
        words.append("''");
    addString(decoded);
    stringEnd = -1;
    unicode = {};
}

void Scanner::closeUnicodeName()
{
    const qsizetype at = words.size();
    const QString text = QString::fromUtf8(body);
    words.append(quotedName(decodeUnicode(text, '\\')));
    unicode = {true, at, words.size(), text};
}

void Scanner::addString(const QString &text)
{
    strings += ' ' + text + unicodeReadings(text);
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
        QString stop;
        switch (state) {
        case State::Sql:
            stop = inSql(line, i);
            break;
        case State::Quote:
            stop = inQuote(line, i);
            break;
        case State::EscapeQuote:
            inEscapeQuote(line, i);
            break;
        case State::QuotedName:
            inQuotedName(line, i);
            break;
        case State::Dollar:
            inDollarBody(line, i);
            break;
        case State::BlockComment:
            inBlockComment(line, i);
            break;
        case State::CopyData:
            break;
        }
        if (!stop.isEmpty())
            return stop;
    }
    return QString();
}

QString Scanner::inSql(const QByteArray &line, int &i)
{
    const char c = line[i];
    const char prev = byteAt(line, i - 1);
    const char next = byteAt(line, i + 1);
    if (c == '-' && next == '-') {
        // psql reads "1e-" as one (broken) number, so for it the second "-"
        // starts no comment.
        if ((prev == 'e' || prev == 'E') && i > 1 && (isDigit(line[i - 2]) || line[i - 2] == '.'))
            return unclear(line);
        // psql ends the comment at a carriage return as well.
        while (i + 1 < line.size() && line[i + 1] != '\n' && line[i + 1] != '\r')
            ++i;
        words.append(' ');
        return QString();
    }
    if (c == '/' && next == '*') {
        state = State::BlockComment;
        commentDepth = 1;
        ++i;
        words.append(' ');
        return QString();
    }
    if (isBlank(c)) {
        words.append(c);
        return QString();
    }
    if (statementStart < 0)
        statementStart = lineStart + i;
    if (c == '\'' || c == '"')
        return openQuoted(line, i);
    if (c == '$')
        return openDollarBody(line, i);
    if (c == '\\')
        return command(line, i);
    if (c == ':' && next == ':') { // a cast
        words.append("::");
        ++i;
        return QString();
    }
    if (c == ':' && (isLetter(next) || isDigit(next) || next == '\'' || next == '"' || next == '{'))
        return variable(line, i);
    if (c == ';' && parenDepth == 0)
        return endStatement(line, i);
    if (c == '(')
        ++parenDepth;
    else if (c == ')' && parenDepth > 0)
        --parenDepth;
    else if (c == ',' && parenDepth == 0)
        topLevelComma = true;
    words.append(c);
    return QString();
}

// A quote in SQL: a string or a quoted name begins. The string or name as
// the server reads it takes the place of its spelling.
QString Scanner::openQuoted(const QByteArray &line, int i)
{
    const char c = line[i];
    const char prev = byteAt(line, i - 1);
    bool unclearPrefix = false;
    const bool unicodeQuote = unicodePrefix(line, i, unclearPrefix);
    if (unclearPrefix)
        return unclear(line);
    if (unicodeQuote) {
        sawUnicode = true;
        words.chop(2);
    }
    if (c == '"') {
        state = State::QuotedName;
        unicodeName = unicodeQuote;
        if (unicodeName) {
            body.clear();
            return QString();
        }
    } else if (prev == 'e' || prev == 'E') {
        // E'...' escapes with backslashes; whether the E starts the string or
        // ends a word or number before it (1.e) depends on that word.
        const char before = byteAt(line, i - 2);
        if (isWordByte(before) || before == '.')
            return unclear(line);
        state = State::EscapeQuote;
        openString(false);
    } else {
        state = State::Quote;
        openString(unicodeQuote);
    }
    words.append(c);
    return QString();
}

// A $ in SQL: a dollar-quoted body begins when a tag and a second $ follow.
QString Scanner::openDollarBody(const QByteArray &line, int &i)
{
    int end = i + 1;
    if (end < line.size() && isLetter(line[end])) {
        while (end < line.size() && (isLetter(line[end]) || isDigit(line[end])))
            ++end;
    }
    if (end >= line.size() || line[end] != '$') {
        words.append('$');
        return QString();
    }
    // After a word psql may take the $ into the word or start a body: it
    // depends on what the word is.
    if (isWordByte(byteAt(line, i - 1)))
        return unclear(line);
    dollarTag = line.mid(i, end - i + 1);
    state = State::Dollar;
    body.clear();
    words.append("$$");
    i = end;
    return QString();
}

QString Scanner::inQuote(const QByteArray &line, int &i)
{
    const char c = line[i];
    if (c != '\'') {
        body.append(c);
        return QString();
    }
    // With standard_conforming_strings off, which a script may set, a
    // backslash escapes the quote.
    int run = 0;
    while (i - run - 1 >= 0 && line[i - run - 1] == '\\')
        ++run;
    if (run % 2 == 1)
        return unclear(line);
    if (byteAt(line, i + 1) == '\'') {
        body.append(c);
        ++i;
        return QString();
    }
    state = State::Sql;
    closeString();
    return QString();
}

void Scanner::inEscapeQuote(const QByteArray &line, int &i)
{
    const char c = line[i];
    if (c == '\\') {
        body.append(c);
        if (i + 1 < line.size())
            body.append(line[i + 1]);
        ++i;
    } else if (c == '\'' && byteAt(line, i + 1) == '\'') {
        body.append("\\'");
        ++i;
    } else if (c == '\'') {
        state = State::Sql;
        closeString();
    } else {
        body.append(c);
    }
}

void Scanner::inQuotedName(const QByteArray &line, int &i)
{
    const char c = line[i];
    const bool doubled = c == '"' && byteAt(line, i + 1) == '"';
    if (unicodeName) {
        if (doubled) {
            body.append(c);
            ++i;
        } else if (c == '"') {
            state = State::Sql;
            closeUnicodeName();
        } else {
            body.append(c);
        }
        return;
    }
    words.append(c);
    if (doubled) {
        words.append(c);
        ++i;
    } else if (c == '"') {
        state = State::Sql;
    }
}

void Scanner::inDollarBody(const QByteArray &line, int &i)
{
    if (line[i] != '$' || line.mid(i, dollarTag.size()) != dollarTag) {
        body.append(line[i]);
        return;
    }
    i += int(dollarTag.size()) - 1;
    state = State::Sql;
    // A function body's own strings, read as the server would read them
    // there: with escapes, and U& ones with any escape character.
    addString(QString::fromUtf8(body));
    addString(decodeEscapes(body));
}

void Scanner::inBlockComment(const QByteArray &line, int &i)
{
    const char next = byteAt(line, i + 1);
    if (line[i] == '/' && next == '*') {
        ++commentDepth;
        ++i;
    } else if (line[i] == '*' && next == '/') {
        ++i;
        if (--commentDepth == 0)
            state = State::Sql;
    }
}

QString Scanner::endStatement(const QByteArray &line, int semicolon)
{
    const QString text = QString::fromUtf8(words);
    const int end = lineStart + semicolon + 1;
    const QString statement = QString::fromUtf8(pending.mid(statementStart, end - statementStart));
    QString stop = encodingChange(text, statement);
    if (stop.isEmpty())
        stop = unclearEnd(line, text);
    if (stop.isEmpty())
        stop = copyStart(line, semicolon, text);
    if (stop.isEmpty())
        stop = tablespaceChoice(text, statement);
    if (stop.isEmpty())
        passStatement(end, leftOut(text));
    return stop;
}

QString Scanner::encodingChange(const QString &text, const QString &statement) const
{
    // psql follows every change of the client encoding the server reports,
    // so the script may set none but UTF8, and only in the form pg_dump
    // writes. The setting's name counts anywhere in the statement, in a
    // string (set_config) or a function body as well. A name the script
    // computes is beyond any text check: then psql may see a meta-command
    // this check did not, and refuses it, as it runs the copy restricted.
    // The name counts however the server reads it: in quotes, in any case,
    // from a U& name or string, from escapes or from strings continued on the
    // next line (see closeString). DISCARD ALL resets as RESET ALL does.
    static const QRegularExpression encodingChange(
        "\\bclient_encoding\\b|\\bset\\s+((session|local)\\s+)?names\\b|\\b(reset|discard)\\s+all\\b",
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression dumpEncoding("^set\\s+client_encoding\\s*(=|to)\\s*'utf-?8'\\s*;$",
                                                 QRegularExpression::CaseInsensitiveOption);
    if ((encodingChange.match(statement).hasMatch() || encodingChange.match(text).hasMatch()
         || encodingChange.match(strings).hasMatch())
        && !dumpEncoding.match(statement).hasMatch())
        return QString("in Zeile %1 eine Anweisung, die die Zeichenkodierung umstellen kann: \"%2\" (%3)")
            .arg(lineNumber)
            .arg(statement.simplified().left(60), onlyUtf8);
    return QString();
}

QString Scanner::unclearEnd(const QByteArray &line, const QString &text) const
{
    // psql does not end a statement at a semicolon inside BEGIN ... END of a
    // CREATE FUNCTION or PROCEDURE; which ones it counts is its own guess.
    static const QRegularExpression functionBlock("create.*(function|procedure).*begin",
                                                  QRegularExpression::CaseInsensitiveOption
                                                      | QRegularExpression::DotMatchesEverythingOption);
    if (functionBlock.match(text).hasMatch())
        return QString("in Zeile %1 einen Funktionsrumpf mit BEGIN ohne Dollar-Anführung").arg(lineNumber);

    // The escape character of a U& string or name is read here only from a
    // plain string right after UESCAPE.
    static const QRegularExpression otherEscape("\\buescape\\s*+(?!')", QRegularExpression::CaseInsensitiveOption);
    if (sawUnicode && otherEscape.match(text).hasMatch())
        return unclear(line);
    return QString();
}

QString Scanner::copyStart(const QByteArray &line, int semicolon, const QString &text)
{
    // COPY data follow only the plain form of COPY ... FROM stdin; any other
    // statement naming stdin could leave psql and this check disagreeing
    // about where data begin.
    if (!text.contains("stdin", Qt::CaseInsensitive))
        return QString();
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
    return QString();
}

QString Scanner::tablespaceChoice(const QString &text, const QString &statement) const
{
    // The role the script runs as needs a right of its own for any tablespace
    // but the database's own one. pg_dump chooses the tablespace of each
    // object with SET default_tablespace alone: the copy leaves those out (its
    // first, empty one too: psql starts with the default tablespace empty),
    // as a restore leaves out the tablespaces of a backup, so the database is
    // filled in its own one. Any other choice of a tablespace (a TABLESPACE
    // clause, the setting changed otherwise) is refused here rather than by
    // the server in its own words. The word only as a name in quotes chooses
    // nothing.
    static const QRegularExpression tablespaceSetting("\\bdefault_tablespace\\b",
                                                      QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tablespaceClause("\\btablespace\\b", QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression quotedNames("\"(?:[^\"]|\"\")*\"");
    if (!isDumpTablespace(text)
        && (tablespaceSetting.match(statement).hasMatch() || tablespaceSetting.match(text).hasMatch()
            || tablespaceSetting.match(strings).hasMatch()
            || tablespaceClause.match(QString(text).remove(quotedNames)).hasMatch()))
        return QString("in Zeile %1 eine Anweisung, die einen Tablespace wählt: \"%2\" (Tarv legt die Datenbank im "
                       "Standard-Tablespace des Datenbankservers an; bitte entfernen Sie die Tablespace-Angaben aus "
                       "der Datei)")
            .arg(lineNumber)
            .arg(statement.simplified().left(60));
    return QString();
}

bool Scanner::leftOut(const QString &text) const
{
    // pg_dump's choice of a tablespace (see tablespaceChoice), and ALTER
    // <object> OWNER TO <role> alone: not one action of several, and not a
    // renaming of something called "owner".
    static const QRegularExpression ownerChange(
        QString("^\\s*alter\\s.*\\sowner\\s+to\\s+%1\\s*$").arg(name),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression renaming("\\brename\\b", QRegularExpression::CaseInsensitiveOption);
    return isDumpTablespace(text)
           || (!topLevelComma && ownerChange.match(text).hasMatch() && !renaming.match(text).hasMatch());
}

void Scanner::passStatement(int end, bool leave)
{
    if (leave) {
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
    strings.clear();
    stringEnd = -1;
    unicode = {};
    sawUnicode = false;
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

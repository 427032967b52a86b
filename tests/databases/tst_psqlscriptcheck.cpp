/*
 * Table-driven QtTest for checkPsqlScript(). check_data() lists small scripts with the German
 * message expected for them and, where the copy differs from the script, the text expected in it.
 * check() then runs once for each row, feeding the script in through one in-memory buffer and
 * collecting the copy in another. An empty message means the script passes, and only then is the
 * copy compared. The messages are compared as whole texts, so a change of wording, line counting
 * or quoting in the checker has to be repeated here.
 */
#include "psqlscriptcheck.h"
#include "testenv.h"

#include <QBuffer>

// What of a registration file psql may run: which meta-commands, variables
// and unclear spots stop it, where a backslash is no command at all, and what
// the copy that psql runs leaves out.
class TestPsqlScriptCheck : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before check() because of its name, the test's name plus _data. A row has
    // to stream exactly one value per column, in column order: script, stop, runnable.
    void check_data()
    {
        // The column names and types have to match the QFETCH lines in check(). A bare "" is
        // streamed as a QString, which suits the stop column, while the QByteArray columns need an
        // explicit QByteArray.
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("stop");
        QTest::addColumn<QByteArray>("runnable"); // null: the script unchanged

        // The three templates are filled one arg() at a time, lowest placeholder first. Here the
        // command comes before the line: arg("\\connect").arg(2) gives den psql-Befehl "\connect"
        // in Zeile 2.
        const QString command = "den psql-Befehl \"%1\" in Zeile %2";
        const QString variable = "die psql-Variable \"%1\" in Zeile %2";
        // Here the line comes first and the quoted text second. That text is the line of the
        // unclear spot without its line break, so the rows repeat their script line up to the \n.
        const QString unclear = "in Zeile %1 Text, den psql anders lesen kann als diese Prüfung (\"%2\")";
        // Shared by the messages for invalid bytes and for encoding switches. It must stay free of
        // placeholders such as %1, since notUtf8 joins it in before arg() fills in the line.
        const QString onlyUtf8 = "angemeldet werden nur Dateien, die durchgehend UTF-8 sind und keine andere "
                                 "Zeichenkodierung einstellen; ein pg_dump einer Praxisdatenbank ist das, auch mit "
                                 "--inserts oder --column-inserts, solange -E keine andere Kodierung wählt";
        const QString notUtf8 = "in Zeile %1 Bytes, die kein gültiges UTF-8 sind (" + onlyUtf8 + ")";
        // The statement is named by its first 60 characters.
        const auto encodingSwitch = [onlyUtf8](int line, const QString &statement) {
            // The two-argument arg() fills %2 and %3 in one pass, so a percent sign in the quoted
            // statement is not taken for a placeholder. The line is the one on which the statement
            // ends, and runs of white space in the quoted text, line breaks and vertical tabs
            // included, shrink to one blank.
            return QString("in Zeile %1 eine Anweisung, die die Zeichenkodierung umstellen kann: \"%2\" (%3)")
                .arg(line)
                .arg(statement.left(60), onlyUtf8);
        };
        // A default-constructed QByteArray is null, which check() tells apart from an empty one.
        // Rows that expect a stop use it too, though their copy is not compared.
        const QByteArray same;

        // Meta-commands: only the guard lines of a dump pass.
        QTest::newRow("connect after create") << QByteArray("CREATE DATABASE x;\n\\connect x\nCREATE TABLE t ();\n")
                                              << command.arg("\\connect").arg(2) << same;
        QTest::newRow("short connect") << QByteArray("\\c other postgres\n") << command.arg("\\c").arg(1) << same;
        QTest::newRow("shell") << QByteArray("SELECT 1;\n\\! rm -rf ~\n") << command.arg("\\!").arg(2) << same;
        // The reported name runs up to the next white space, so "\!ls" is named whole, whereas "\!
        // rm" above gives just "\!".
        QTest::newRow("shell without blank") << QByteArray("\\!ls\n") << command.arg("\\!ls").arg(1) << same;
        QTest::newRow("output to a file") << QByteArray("\\o /tmp/out.txt\n") << command.arg("\\o").arg(1) << same;
        QTest::newRow("output to a pipe") << QByteArray("\\out |mail x\n") << command.arg("\\out").arg(1) << same;
        // \copy opens files and starts programs on the client, where psql runs. The server's own
        // COPY ... TO PROGRAM is another matter and passes further down.
        QTest::newRow("copy from a program") << QByteArray("\\copy t from program 'ls'\n")
                                             << command.arg("\\copy").arg(1) << same;
        QTest::newRow("copy to a file") << QByteArray("\\copy t to '/home/x/.profile'\n")
                                        << command.arg("\\copy").arg(1) << same;
        QTest::newRow("query to a pipe, same line") << QByteArray("SELECT 1 \\g |sh\n") << command.arg("\\g").arg(1)
                                                    << same;
        // Without an argument \g merely sends the query, yet it is refused as well: the name of
        // the command decides, not what follows it.
        QTest::newRow("query without target") << QByteArray("SELECT 1 \\g\n") << command.arg("\\g").arg(1) << same;
        QTest::newRow("query to a file") << QByteArray("SELECT 1 \\gx /tmp/x\n") << command.arg("\\gx").arg(1)
                                         << same;
        QTest::newRow("backquotes") << QByteArray("\\set x `id`\n") << command.arg("\\set").arg(1) << same;
        QTest::newRow("echo and set") << QByteArray("\\set ON_ERROR_STOP off\n\\echo fertig\n")
                                      << command.arg("\\set").arg(1) << same;
        // In a quoted argument of \set psql reads \134 as an octal escape, a backslash. The
        // variable x would then hold "\! touch M", and :x on the next line would put it into the
        // input, so the script has to stop at \set.
        QTest::newRow("shell command in a variable")
            << QByteArray("\\set x '\\134! touch M'\n:x\n") << command.arg("\\set").arg(1) << same;
        // chr(92) is a backslash, and \gset stores the result column in the variable y. The text
        // of the command exists only once the query has run, so no look at the script could find
        // it; \gset itself is what stops it.
        QTest::newRow("shell command from a query")
            << QByteArray("SELECT chr(92) || '! touch M' AS y \\gset\n:y\n") << command.arg("\\gset").arg(1) << same;
        // \gexec runs the cells of a result as statements, which the check would never see.
        QTest::newRow("statements from a query") << QByteArray("SELECT 'SELECT 1' \\gexec\n")
                                                 << command.arg("\\gexec").arg(1) << same;
        // An included file would be run without having gone through the check itself.
        QTest::newRow("include") << QByteArray("\\i other.sql\n") << command.arg("\\i").arg(1) << same;
        QTest::newRow("include relative") << QByteArray("\\include_relative other.sql\n")
                                          << command.arg("\\include_relative").arg(1) << same;
        QTest::newRow("write buffer") << QByteArray("SELECT 1\n\\w /tmp/x\n") << command.arg("\\w").arg(2) << same;
        QTest::newRow("editor") << QByteArray("\\e\n") << command.arg("\\e").arg(1) << same;
        QTest::newRow("environment") << QByteArray("\\setenv PAGER evil\n") << command.arg("\\setenv").arg(1) << same;
        QTest::newRow("reading the environment") << QByteArray("\\getenv pw PGPASSWORD\n")
                                                 << command.arg("\\getenv").arg(1) << same;
        QTest::newRow("printing the environment") << QByteArray("\\! env\n") << command.arg("\\!").arg(1) << same;
        QTest::newRow("large object export") << QByteArray("\\lo_export 1 /tmp/x\n")
                                             << command.arg("\\lo_export").arg(1) << same;
        QTest::newRow("history to a file") << QByteArray("\\s /tmp/x\n") << command.arg("\\s").arg(1) << same;
        // The arguments of a refused command need no further look: \echo is named, not the \!
        // behind it.
        QTest::newRow("first of two on the line") << QByteArray("\\echo hallo \\! ls\n")
                                                  << command.arg("\\echo").arg(1) << same;
        // For psql a doubled backslash ends the arguments and returns to SQL. The quoted
        // '\connect' after it is plain text, and \echo alone is the reason for the stop.
        QTest::newRow("echo before SQL") << QByteArray("\\echo a \\\\ SELECT '\\connect';\n")
                                         << command.arg("\\echo").arg(1) << same;
        // A guard line passes only when nothing but its key follows. With anything more it is
        // treated like other commands and reported under its own name.
        QTest::newRow("guard with more") << QByteArray("\\restrict k3y \\! ls\n") << command.arg("\\restrict").arg(1)
                                         << same;
        QTest::newRow("guard inside a statement") << QByteArray("SELECT\n\\restrict k3y\n1;\n")
                                                  << command.arg("\\restrict").arg(2) << same;
        // The end mark of COPY data has a meaning only while data is being read; elsewhere it is
        // reported as a command.
        QTest::newRow("end of data outside COPY") << QByteArray("SELECT 1;\n\\.\n") << command.arg("\\.").arg(2)
                                                  << same;
        QTest::newRow("after COPY data") << QByteArray("COPY t (a) FROM stdin;\n1\n\\.\n\\connect x\n")
                                         << command.arg("\\connect").arg(4) << same;
        // The second $$ closes the body. If the check stayed inside the quote, the \! on the next
        // line would pass as text.
        QTest::newRow("after a dollar body") << QByteArray("DO $$ BEGIN END $$;\n\\! ls\n") << command.arg("\\!").arg(2)
                                             << same;
        QTest::newRow("parameter is no dollar quote") << QByteArray("PREPARE p AS SELECT $1;\n\\c x\n")
                                                      << command.arg("\\c").arg(2) << same;

        // psql variables outside strings, names and comments; a cast is none.
        QTest::newRow("variable") << QByteArray("SELECT :x;\n") << variable.arg(":x").arg(1) << same;
        // The message shows the variable as the script spells it, with the colon and the quotes,
        // so the row expects :'x' and not x.
        QTest::newRow("variable as string") << QByteArray("SELECT 1;\nSELECT :'x';\n") << variable.arg(":'x'").arg(2)
                                            << same;
        QTest::newRow("variable as name") << QByteArray("SELECT 1 AS :\"x\";\n") << variable.arg(":\"x\"").arg(1)
                                          << same;
        QTest::newRow("variable test") << QByteArray("SELECT :{?x};\n") << variable.arg(":{?x}").arg(1) << same;
        // The colons here belong to casts or stand in a string, a quoted name, two kinds of
        // comment and a dollar quote, so the script passes unchanged.
        QTest::newRow("casts and quoted colons")
            << QByteArray("SELECT '1'::int, a::text, ':x' AS \":y\" FROM t; -- :z\n/* :w */ SELECT $$:v$$;\n") << ""
            << same;

        // Places where psql could split the text differently from the check.
        QTest::newRow("data after a COPY of a query")
            << QByteArray("COPY (WITH stdin AS (SELECT 1) SELECT * FROM stdin) TO STDOUT;\n\\! touch M\n")
            << "in Zeile 1 eine Anweisung mit stdin, die nicht die Form \"COPY Tabelle (Spalten) FROM stdin\" hat"
            << same;
        // The word stdin is found in capitals too. A statement that has it but not the expected
        // form is refused, since a wrong guess about whether data lines follow would make the
        // check take commands for data or data for SQL.
        QTest::newRow("old COPY form") << QByteArray("COPY BINARY t FROM STDIN;\n")
                                       << "in Zeile 1 eine Anweisung mit stdin, die nicht die Form \"COPY Tabelle "
                                          "(Spalten) FROM stdin\" hat"
                                       << same;
        // Whether \! is a command depends on what is read first, the string opened behind the
        // semicolon or the data of the COPY. The check does not choose between the two and refuses
        // text behind the semicolon.
        QTest::newRow("text after COPY on its line")
            << QByteArray("COPY t FROM stdin; SELECT '\n\\.\n';\n\\! touch M\n';\n")
            << "in Zeile 1 Text nach \"COPY ... FROM stdin;\"" << same;
        QTest::newRow("end of data only alone on its line")
            << QByteArray("COPY t FROM stdin;\n \\.\nit's\n\\.\n\\! touch M\n';\n") << command.arg("\\!").arg(5)
            << same;
        QTest::newRow("semicolon inside parentheses")
            << QByteArray("SELECT (1;\nCOPY t FROM stdin;\n\\! touch M\n\\.\n") << command.arg("\\!").arg(3) << same;
        // The semicolons inside BEGIN ATOMIC ... END do not end the statement for psql. The check
        // refuses such a body on its first line instead of following the nesting, so the COPY and
        // the \! behind it are not reached.
        QTest::newRow("function body without dollar quotes")
            << QByteArray("CREATE FUNCTION g() RETURNS int LANGUAGE sql BEGIN ATOMIC SELECT 1;\nCOPY t FROM stdin;\n"
                          "\\! touch M\n\\.\nEND;\n")
            << "in Zeile 1 einen Funktionsrumpf mit BEGIN ohne Dollar-Anführung" << same;
        QTest::newRow("comment ended by a carriage return") << QByteArray("SELECT 1; -- c\r\\! touch M\n")
                                                            << command.arg("\\!").arg(1) << same;
        // If $a$ opens a quote right after the digit, the quote closes at the second $a$ and \! is
        // a command. If it does not, the single quote opens a string that holds the \!. The two
        // readings disagree, so the spot is refused.
        QTest::newRow("dollar quote after a number")
            << QByteArray("SELECT 1$a$ '$a$ \\! touch M\n") << unclear.arg(1).arg("SELECT 1$a$ '$a$ \\! touch M")
            << same;
        // Read as E'...', the \' is an escaped quote and the \! lies inside the string. Read as
        // the name a$E followed by '\', the string is already closed and the \! is a command.
        QTest::newRow("E after a word") << QByteArray("SELECT 1 AS a$E'\\' \\! touch M '\n")
                                        << unclear.arg(1).arg("SELECT 1 AS a$E'\\' \\! touch M '") << same;
        // The same two readings as for E after a word, this time with the letter directly behind
        // the number "1.".
        QTest::newRow("E after a number") << QByteArray("SELECT 1.e'\\' \\! touch M '\n")
                                          << unclear.arg(1).arg("SELECT 1.e'\\' \\! touch M '") << same;
        // For psql "1e-" is one (broken) number: the "-" after it starts no comment.
        QTest::newRow("exponent before a comment")
            << QByteArray("SELECT 1e--\\r \\! touch M\n;\n") << unclear.arg(1).arg("SELECT 1e--\\r \\! touch M")
            << same;
        QTest::newRow("decimal exponent before a comment")
            << QByteArray("INSERT INTO t VALUES (2.5E--\\! touch M\n);\n")
            << unclear.arg(1).arg("INSERT INTO t VALUES (2.5E--\\! touch M") << same;
        QTest::newRow("backslash before a quote")
            << QByteArray("SET standard_conforming_strings = off;\nSELECT '\\' ' \\! touch M\n")
            << unclear.arg(2).arg("SELECT '\\' ' \\! touch M") << same;
        // The NUL is joined on as a single char, because a QByteArray built from a literal stops
        // at the first NUL and would drop the rest of the script.
        QTest::newRow("NUL byte") << QByteArray("SELECT 'a' ") + '\0' + QByteArray(" '\n\\! touch M\n'\n") << "in Zeile 1 ein Nullbyte"
                                  << same;

        // UTF-8 throughout, as psql reads the file with that client encoding:
        // no byte of a multibyte character is a quote, backslash or semicolon.
        QTest::newRow("umlaut in an INSERT string")
            << QByteArray("INSERT INTO public.insurances VALUES (1, 'AOK Baden-Württemberg', 'Köln');\n") << "" << same;
        // Characters of two, three and four bytes, in a line comment and in a block comment that
        // runs over a line break.
        QTest::newRow("umlauts in comments")
            << QByteArray("-- Grüße\n/* Preis\n in € */ SELECT 1; -- \xF0\x9F\x98\x80\n") << "" << same;
        QTest::newRow("umlauts in names")
            << QByteArray("CREATE TABLE \"Größe\" (straße text);\nSELECT 1 AS größe;\n") << "" << same;
        QTest::newRow("umlaut in a dollar body")
            << QByteArray("DO $$\nBEGIN RAISE NOTICE 'ü'; END\n$$;\n") << "" << same;
        QTest::newRow("umlauts in and after COPY data")
            << QByteArray("COPY t (a) FROM stdin;\nKöln\n\\.\nSELECT 'Köln';\n") << "" << same;
        QTest::newRow("ownership of a role with an umlaut left out")
            << QByteArray("ALTER TABLE public.t OWNER TO müller;\nSELECT 1;\n") << "" << QByteArray("\nSELECT 1;\n");
        // For psql every byte of a multibyte character is a letter: a word
        // before E'...' or $tag$, a dollar quote's tag, a variable's name.
        QTest::newRow("E after a non-ASCII letter") << QByteArray("SELECT 1 AS üE'\\' \\! touch M '\n")
                                                    << unclear.arg(1).arg("SELECT 1 AS üE'\\' \\! touch M '") << same;
        // As with the digit before $a$ above: if the quote does not open after the letter, the
        // single quote hides the \!.
        QTest::newRow("dollar quote after a non-ASCII letter")
            << QByteArray("SELECT ü$a$ '$a$ \\! touch M\n") << unclear.arg(1).arg("SELECT ü$a$ '$a$ \\! touch M")
            << same;
        // The quote runs from the first $ü$ to the second and takes the single quote with it,
        // leaving the \! outside. A check that knew only ASCII tags would see a string opened by
        // that single quote and let the command through.
        QTest::newRow("dollar quote with a non-ASCII tag")
            << QByteArray("SELECT $ü$ '$ü$ \\! touch M\n';\n") << command.arg("\\!").arg(1) << same;
        QTest::newRow("variable with a non-ASCII name")
            << QByteArray("SELECT :größe;\n") << variable.arg(":größe").arg(1) << same;

        // Anything else is refused, in COPY data as well: the server would
        // refuse it in UTF-8, and a single high byte could hide a quote from
        // psql in an encoding of its own.
        QTest::newRow("lone 0xFC") << QByteArray("SELECT 1;\nSELECT 'M\xFCller';\n") << notUtf8.arg(2) << same;
        // In UTF-8 0x82 can only continue a character, and none has begun here. In SJIS it is a
        // lead byte that would take the backslash into its character.
        QTest::newRow("lead byte before a backslash")
            << QByteArray("SELECT E'\x82\\'' \\! touch M\n") << notUtf8.arg(1) << same;
        // 0xC0 0xA7 would decode to 0x27, the single quote. UTF-8 allows only the shortest form,
        // so the pair is invalid and must not be read as a quote.
        QTest::newRow("overlong quote") << QByteArray("SELECT '\xC0\xA7 \\! touch M';\n") << notUtf8.arg(1) << same;
        // Three bytes that would decode to 0x2F, a slash, which has to be written as one byte.
        // Comments are checked like the rest of the script.
        QTest::newRow("overlong three bytes") << QByteArray("-- \xE0\x80\xAF\n") << notUtf8.arg(1) << same;
        // The bytes would give U+D800, the first surrogate, which UTF-8 does not allow to be
        // encoded.
        QTest::newRow("surrogate") << QByteArray("SELECT '\xED\xA0\x80';\n") << notUtf8.arg(1) << same;
        // 0xC3 needs a second byte, and the line break is none. The line reported is the one with
        // the lead byte, 2, not the one after it.
        QTest::newRow("truncated at the end of a line")
            << QByteArray("SELECT 1;\nSELECT 'K\xC3\n';\n") << notUtf8.arg(2) << same;
        // The first two bytes of a three-byte character, with neither a third byte nor a line
        // break after them, so the end of the input has to be checked for an unfinished character.
        QTest::newRow("truncated at the end of the file")
            << QByteArray("SELECT 1; -- \xE2\x82") << notUtf8.arg(1) << same;
        QTest::newRow("Latin-1 in COPY data")
            << QByteArray("COPY t (a) FROM stdin;\nK\xF6ln\n\\.\n") << notUtf8.arg(2) << same;

        // Only UTF-8 may be set as the client encoding: in others psql takes
        // the byte after a high byte into its character, quote or not.
        QTest::newRow("quote hidden behind a lead byte")
            << QByteArray("SET client_encoding = 'SJIS';\nSELECT '\xE2\x82\xAC' '\\! touch M\n\\r\n-- ';\n")
            << encodingSwitch(1, "SET client_encoding = 'SJIS';") << same;
        // Keywords and the name of the setting are compared without regard to case, and TO counts
        // like the equals sign. The message keeps the spelling of the script.
        QTest::newRow("other spellings of the setting")
            << QByteArray("SELECT 1;\nset Client_Encoding to 'LATIN1';\n")
            << encodingSwitch(2, "set Client_Encoding to 'LATIN1';") << same;
        // Setting UTF8 passes only in the plain form pg_dump writes. With a comment in between it
        // is refused, although the value is the accepted one.
        QTest::newRow("UTF8 behind a comment") << QByteArray("SET /* */ client_encoding = 'UTF8';\n")
                                               << encodingSwitch(1, "SET /* */ client_encoding = 'UTF8';") << same;
        QTest::newRow("default") << QByteArray("SET client_encoding = DEFAULT;\n")
                                 << encodingSwitch(1, "SET client_encoding = DEFAULT;") << same;
        // The value is UTF8 here as well; the additional SESSION is enough for the refusal.
        QTest::newRow("session setting") << QByteArray("SET SESSION client_encoding = 'UTF8';\n")
                                         << encodingSwitch(1, "SET SESSION client_encoding = 'UTF8';") << same;
        QTest::newRow("names") << QByteArray("SET NAMES 'BIG5';\n") << encodingSwitch(1, "SET NAMES 'BIG5';") << same;
        QTest::newRow("local names") << QByteArray("set local names 'GBK';\n")
                                     << encodingSwitch(1, "set local names 'GBK';") << same;
        // A comment separates words just as a blank does, but it stays in the text the message
        // quotes.
        QTest::newRow("names behind a comment")
            << QByteArray("SET/**/NAMES 'BIG5';\n") << encodingSwitch(1, "SET/**/NAMES 'BIG5';") << same;
        // The reset goes back to a default that the script does not show, so the encoding after it
        // is unknown.
        QTest::newRow("reset") << QByteArray("RESET client_encoding;\n") << encodingSwitch(1, "RESET client_encoding;")
                               << same;
        QTest::newRow("reset all") << QByteArray("RESET ALL;\n") << encodingSwitch(1, "RESET ALL;") << same;
        QTest::newRow("set_config") << QByteArray("SELECT pg_catalog.set_config('client_encoding', 'SJIS', false);\n")
                                    << encodingSwitch(1,
                                                      "SELECT pg_catalog.set_config('client_encoding', 'SJIS', false);")
                                    << same;
        QTest::newRow("set_config in a function body")
            << QByteArray("DO $$BEGIN\n PERFORM set_config('client_encoding', 'SJIS', false);\nEND$$;\n")
            << encodingSwitch(3, "DO $$BEGIN PERFORM set_config('client_encoding', 'SJIS', false); END$$;") << same;
        // A SET clause attached to a function is found in the middle of the statement, not just at
        // its start.
        QTest::newRow("setting of a function")
            << QByteArray(
                   "CREATE FUNCTION f() RETURNS int SET client_encoding = 'SJIS' AS $$SELECT 1$$ LANGUAGE sql;\n")
            << encodingSwitch(
                   1, "CREATE FUNCTION f() RETURNS int SET client_encoding = 'SJIS' AS $$SELECT 1$$ LANGUAGE sql;")
            << same;
        // Every spelling of the name the server reads.
        QTest::newRow("quoted name in another case") << QByteArray("SET \"CLIENT_ENCODING\" = 'BIG5';\n")
                                                     << encodingSwitch(1, "SET \"CLIENT_ENCODING\" = 'BIG5';") << same;
        // \005f is the underscore, so the server reads the name client_encoding.
        QTest::newRow("unicode escape in a name")
            << QByteArray("SET U&\"client\\005fencoding\" = 'BIG5';\n")
            << encodingSwitch(1, "SET U&\"client\\005fencoding\" = 'BIG5';") << same;
        // The long form takes exactly six digits: \+000043 is a C, and the rest of the name
        // follows directly. The result, CLIENT_ENCODING, is compared without regard to case, and
        // u& counts like U&.
        QTest::newRow("six-digit unicode escape, other case")
            << QByteArray("SET SESSION u&\"\\+000043LIENT_ENCODING\" TO 'SJIS';\n")
            << encodingSwitch(1, "SET SESSION u&\"\\+000043LIENT_ENCODING\" TO 'SJIS';") << same;
        // The escape character is named only after the name itself, so the name cannot be resolved
        // until the text behind it has been read. With "!" the part !005f becomes the underscore.
        QTest::newRow("unicode escape with an escape character of its own")
            << QByteArray("SET U&\"client!005fencoding\" UESCAPE '!' = 'BIG5';\n")
            << encodingSwitch(1, "SET U&\"client!005fencoding\" UESCAPE '!' = 'BIG5';") << same;
        QTest::newRow("escape character behind a comment and a line break")
            << QByteArray("SET LOCAL U&\"client*005fencoding\" /* ! */ UESCAPE\n'*' TO 'BIG5';\n")
            << encodingSwitch(2, "SET LOCAL U&\"client*005fencoding\" /* ! */ UESCAPE '*' TO 'BIG5';") << same;
        // Outside a function body the escape character has to be a plain string. With E'!' the
        // check does not resolve the name and reports the spot as unclear, not as an encoding
        // switch.
        QTest::newRow("escape character not a plain string")
            << QByteArray("SET U&\"client!005fencoding\" UESCAPE E'!' = 'BIG5';\n")
            << unclear.arg(1).arg("SET U&\"client!005fencoding\" UESCAPE E'!' = 'BIG5';") << same;
        // \0063 is the letter c, so even the first letter of the name can be hidden in an escape.
        QTest::newRow("reset of an escaped name") << QByteArray("RESET U&\"\\0063lient_encoding\";\n")
                                                  << encodingSwitch(1, "RESET U&\"\\0063lient_encoding\";") << same;
        // DISCARD ALL resets the session's settings as RESET ALL does, the encoding among them,
        // without naming it.
        QTest::newRow("discard all") << QByteArray("DISCARD ALL;\n") << encodingSwitch(1, "DISCARD ALL;") << same;
        QTest::newRow("set_config with a unicode string")
            << QByteArray("SELECT set_config(U&'client#005fencoding' UESCAPE '#', 'BIG5', false);\n")
            << encodingSwitch(1, "SELECT set_config(U&'client#005fencoding' UESCAPE '#', 'BIG5', false);") << same;
        // In an escape string \c is simply c, \137 is the octal code of the underscore and \x6f is
        // the letter o, which together give client_encoding.
        QTest::newRow("set_config with an escape string")
            << QByteArray("SELECT set_config(E'\\client\\137enc\\x6fding', 'BIG5', false);\n")
            << encodingSwitch(1, "SELECT set_config(E'\\client\\137enc\\x6fding', 'BIG5', false);") << same;
        QTest::newRow("set_config with backslashes taken as escapes")
            << QByteArray("SET standard_conforming_strings = off;\nSELECT set_config('client\\u005fencoding', 'BIG5', "
                          "false);\n")
            << encodingSwitch(2, "SELECT set_config('client\\u005fencoding', 'BIG5', false);") << same;
        // Strings with a line break between them are one string in SQL, and a line comment in the
        // gap does not change that: 'client' and '_encoding' make one name.
        QTest::newRow("set_config with a string continued on the next line")
            << QByteArray("SELECT set_config('client' -- c\n  '_encoding', 'BIG5', false);\n")
            << encodingSwitch(2, "SELECT set_config('client' -- c '_encoding', 'BIG5', false);") << same;
        // The escape is split between the two parts: \00 and 5f become \005f only after joining.
        // Resolving each part on its own would miss the name.
        QTest::newRow("unicode escape across a continued string")
            << QByteArray("SELECT set_config(U&'client\\00'\n'5fencoding', 'BIG5', false);\n")
            << encodingSwitch(2, "SELECT set_config(U&'client\\00' '5fencoding', 'BIG5', false);") << same;
        QTest::newRow("escapes in a function body")
            << QByteArray("DO $$BEGIN PERFORM set_config(E'client\\137encoding', 'SJIS', false); END$$;\n")
            << encodingSwitch(1, "DO $$BEGIN PERFORM set_config(E'client\\137encoding', 'SJIS', false); END$$;")
            << same;
        // A function body's U& strings, with the escape character its
        // UESCAPE gives them however that is spelled, and a body given as a
        // string or run from a string.
        QTest::newRow("unicode escape with an escape character of its own in a function body")
            << QByteArray("DO $$ BEGIN PERFORM set_config(U&'client!005Fencoding' UESCAPE '!', 'SJIS', false); "
                          "END $$;\n")
            << encodingSwitch(1, "DO $$ BEGIN PERFORM set_config(U&'client!005Fencoding' UESCAPE '!', 'SJIS', false); "
                                 "END $$;")
            << same;
        QTest::newRow("escape character as an escape string in a function body")
            << QByteArray("DO $f$\nBEGIN\n  PERFORM set_config(U&'client!005Fencoding' UESCAPE E'\\041', 'SJIS', "
                          "false);\nEND\n$f$;\n")
            << encodingSwitch(5, "DO $f$ BEGIN PERFORM set_config(U&'client!005Fencoding' UESCAPE E'\\041', 'SJIS', "
                                 "false); END $f$;")
            << same;
        // The inner statement is a string within the body, so its quotes are doubled. They have to
        // be halved before U&'...' and its UESCAPE can be recognised.
        QTest::newRow("unicode escape in a statement a function body runs")
            << QByteArray("DO $$ BEGIN EXECUTE 'SELECT set_config(U&''client*005Fencoding'' UESCAPE ''*'', ''BIG5'', "
                          "false)'; END $$;\n")
            << encodingSwitch(1, "DO $$ BEGIN EXECUTE 'SELECT set_config(U&''client*005Fencoding'' UESCAPE ''*'', "
                                 "''BIG5'', false)'; END $$;")
            << same;
        // The body is an ordinary string here and not a dollar quote, and has to be searched in
        // the same way once its doubled quotes are undone.
        QTest::newRow("unicode escape in a function body given as a string")
            << QByteArray("DO 'BEGIN PERFORM set_config(U&''client\\005Fencoding'', ''LATIN1'', false); END';\n")
            << encodingSwitch(1, "DO 'BEGIN PERFORM set_config(U&''client\\005Fencoding'', ''LATIN1'', false); END';")
            << same;
        // The server takes a vertical tab as an escape character.
        QTest::newRow("vertical tab as the escape character")
            << QByteArray("SET U&\"client\v005fencoding\" UESCAPE '\v' = 'GBK';\n")
            << encodingSwitch(1, "SET U&\"client 005fencoding\" UESCAPE ' ' = 'GBK';") << same;
        // Either au is a word followed by the operator & and a plain quoted name, or U& starts an
        // escaped name. The check reports the spot instead of deciding.
        QTest::newRow("U& after a word") << QByteArray("SELECT au&\"client\\005fencoding\" FROM t;\n")
                                         << unclear.arg(1).arg("SELECT au&\"client\\005fencoding\" FROM t;") << same;
        // Escaped names and strings that set nothing pass, and the other
        // rules see the names as the server reads them.
        QTest::newRow("escaped names and strings")
            << QByteArray("SELECT U&'K\\00F6ln', U&\"\\+000061\" UESCAPE '!', E'client\\\\137encoding' FROM t;\n"
                          "COPY U&\"t!0061b\" UESCAPE '!' (U&\"\\0061\") FROM stdin;\nx\n\\.\n")
            << "" << same;
        // Only the statement up to its semicolon is dropped. The line break after it stays, so the
        // copy begins with an empty line and later line numbers still fit the file.
        QTest::newRow("ownership to an escaped name left out")
            << QByteArray("ALTER TABLE public.t OWNER TO U&\"m\\00fcller\";\nSELECT 1;\n") << ""
            << QByteArray("\nSELECT 1;\n");
        // What pg_dump writes passes.
        QTest::newRow("dump's encoding and search path")
            << QByteArray("SET client_encoding = 'UTF8';\nset client_encoding to 'utf-8';\n"
                          "SELECT pg_catalog.set_config('search_path', '', false);\n")
            << "" << same;

        // Passes: backslashes and colons that are no commands.
        QTest::newRow("plain SQL") << QByteArray("CREATE TABLE t (a text);\nINSERT INTO t VALUES ('x');\n") << ""
                                   << same;
        // psql runs the copy restricted with a key of the program's own.
        QTest::newRow("dump guard left out") << QByteArray("\\restrict k3y\nSELECT 1;\n\\unrestrict k3y\n") << ""
                                             << QByteArray("\nSELECT 1;\n\n");
        // In a plain string a backslash is an ordinary character, as long as
        // standard_conforming_strings has not been turned off.
        QTest::newRow("in a string") << QByteArray("SELECT 'C:\\connect\\x';\n") << "" << same;
        // The doubled quote does not end the string, so the \c after it is still text.
        QTest::newRow("doubled quote") << QByteArray("SELECT 'it''s \\c';\n") << "" << same;
        QTest::newRow("escape string") << QByteArray("SELECT E'it\\'s \\\\c', E'a''b';\n") << "" << same;
        QTest::newRow("string over lines") << QByteArray("SELECT 'a\n\\connect x\n';\n") << "" << same;
        QTest::newRow("quoted name") << QByteArray("SELECT 1 AS \"\\c\";\n") << "" << same;
        QTest::newRow("line comment") << QByteArray("-- \\connect x\nSELECT 1;\n") << "" << same;
        QTest::newRow("nested block comment") << QByteArray("/* \\! ls /* inner */ \\c x */ SELECT 1;\n") << ""
                                              << same;
        QTest::newRow("function body")
            << QByteArray("CREATE FUNCTION f() RETURNS text AS $body$\nSELECT '\\connect'\n\\! ls\n$body$ "
                          "LANGUAGE sql;\n")
            << "" << same;
        // In COPY data the check looks only for the line that ends it, apart from invalid UTF-8,
        // so the \! line here passes as data.
        QTest::newRow("COPY data with backslashes")
            << QByteArray("COPY public.t (a, b) FROM stdin;\nC:\\\\connect\t\\N\n\\! ls\n\\.\nSELECT 1;\n") << ""
            << same;
        QTest::newRow("COPY data with umlauts")
            << QByteArray("COPY t (a, b) FROM stdin;\nKöln\t€ \\\\ ' \"\n\\.\nSELECT U&'K\\00F6ln';\n") << "" << same;
        // The line that ends the data may carry a carriage return before its line break. Quoted
        // table and column names and a WITH clause still fit the accepted COPY form.
        QTest::newRow("COPY of quoted names with options")
            << QByteArray("COPY \"Tab\" (\"a b\", c) FROM stdin WITH (FORMAT csv);\n'x',\\\n\\.\r\nSELECT 1;\n") << ""
            << same;
        // Not for psql to judge: the server refuses it to the role the file runs as.
        QTest::newRow("COPY to a program") << QByteArray("COPY (SELECT 1) TO PROGRAM 'touch M';\n") << "" << same;

        // Ownership statements are left out of the copy, their line breaks kept.
        QTest::newRow("ownership left out")
            << QByteArray("CREATE TABLE public.t (a int);\n\nALTER TABLE public.t OWNER TO postgres;\n"
                          "ALTER FUNCTION public.f(integer, text)\n    OWNER TO \"Praxis Admin\";\n"
                          "SELECT 1; ALTER SCHEMA s OWNER TO x; SELECT 2;\n")
            << "" << QByteArray("CREATE TABLE public.t (a int);\n\n\n\n\nSELECT 1;  SELECT 2;\n");
        // A statement is left out only when OWNER TO is its sole action. Dropping the first one
        // here would lose the new column, and the renames merely concern a column called owner.
        // The last one is just text in a string.
        QTest::newRow("other ALTERs kept")
            << QByteArray("ALTER TABLE t ADD COLUMN b int, OWNER TO x;\nALTER TABLE t RENAME COLUMN owner TO x;\n"
                          "ALTER TABLE t RENAME owner TO x;\nSELECT 'ALTER TABLE t OWNER TO x;';\n")
            << "" << same;
        // pg_dump chooses each object's tablespace with SET default_tablespace:
        // left out, so the database is filled in its own one, as a restore
        // leaves the tablespaces of a backup out.
        QTest::newRow("dump's tablespaces left out")
            << QByteArray("SET default_tablespace = '';\nCREATE TABLE public.t (a int);\n"
                          "SET default_tablespace = praxisraum;\nALTER TABLE ONLY public.t\n    ADD CONSTRAINT t_pkey "
                          "PRIMARY KEY (a);\nSET default_tablespace = \"Raum B\";\nCREATE INDEX i ON public.t (a);\n")
            << ""
            << QByteArray("\nCREATE TABLE public.t (a int);\n\nALTER TABLE ONLY public.t\n    ADD CONSTRAINT t_pkey "
                          "PRIMARY KEY (a);\n\nCREATE INDEX i ON public.t (a);\n");
        // Any other choice of a tablespace is refused, whatever it is written
        // as; a name, a string or a comment that only says the word passes.
        const auto tablespace = [](int line, const QString &statement) {
            // The line and the text follow the same rules as for encodingSwitch: the line on which
            // the statement ends, white space shrunk to single blanks, and the first 60
            // characters.
            return QString("in Zeile %1 eine Anweisung, die einen Tablespace wählt: \"%2\" (Tarv legt die Datenbank "
                           "im Standard-Tablespace des Datenbankservers an; bitte entfernen Sie die "
                           "Tablespace-Angaben aus der Datei)")
                .arg(line)
                .arg(statement.left(60));
        };
        // These rows expect the same kind of message and no copy, so they hold just what differs;
        // the loop below turns them into test rows.
        const struct
        {
            const char *name;
            QByteArray script;
            int line;
            // Given in full, with line breaks already turned into blanks; tablespace() cuts it to
            // length.
            QString statement;
        } tablespaceRows[] = {
            {"table in a tablespace", "SELECT 1;\nCREATE TABLE t (a int) TABLESPACE praxisraum;\n", 2,
             "CREATE TABLE t (a int) TABLESPACE praxisraum;"},
            {"table moved", "ALTER TABLE public.patients\n  SET TABLESPACE praxisraum;\n", 2,
             "ALTER TABLE public.patients SET TABLESPACE praxisraum;"},
            {"index in a tablespace", "CREATE INDEX i ON t (a) TABLESPACE \"Raum B\";\n", 1,
             "CREATE INDEX i ON t (a) TABLESPACE \"Raum B\";"},
            {"key's index in a tablespace", "ALTER TABLE t ADD PRIMARY KEY (a) USING INDEX tablespace x;\n", 1,
             "ALTER TABLE t ADD PRIMARY KEY (a) USING INDEX tablespace x;"},
            {"setting for the transaction", "SET LOCAL default_tablespace = praxisraum;\n", 1,
             "SET LOCAL default_tablespace = praxisraum;"},
            {"setting with TO", "SET default_tablespace TO praxisraum;\n", 1, "SET default_tablespace TO praxisraum;"},
            {"setting in quotes", "SET \"default_tablespace\" = praxisraum;\n", 1,
             "SET \"default_tablespace\" = praxisraum;"},
            {"setting through a function",
             "SELECT pg_catalog.set_config(E'default\\x5ftablespace', 'praxisraum', false);\n", 1,
             "SELECT pg_catalog.set_config(E'default\\x5ftablespace', 'praxisraum', false);"},
            {"setting of the role", "ALTER ROLE CURRENT_USER SET default_tablespace = praxisraum;\n", 1,
             "ALTER ROLE CURRENT_USER SET default_tablespace = praxisraum;"},
        };
        for (const auto &row : tablespaceRows)
            QTest::newRow(row.name) << row.script << tablespace(row.line, row.statement) << same;
        // Quoted names do not count as the keyword, even when spelled just like it, and
        // pg_tablespace is a different word. Strings and comments are passed over too.
        QTest::newRow("tablespace only as a word")
            << QByteArray("CREATE TABLE t (\"tablespace\" text, \"Mein Tablespace\" int); -- TABLESPACE x\n"
                          "INSERT INTO t VALUES ('TABLESPACE praxisraum', 1);\nSELECT spcname FROM pg_tablespace;\n")
            << "" << same;
    }

    // Runs the checker on one row. QVERIFY and QCOMPARE leave the function when they fail, so a
    // wrong message ends the row before the copy is looked at.
    void check()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, stop);
        QFETCH(QByteArray, runnable);
        // Both buffers work directly on local byte arrays through pointers, so those arrays are
        // declared before the buffers and outlive them.
        QBuffer in(&script);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QByteArray written;
        QBuffer out(&written);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(checkPsqlScript(in, out), stop);
        // For a refused script nothing is said about what may already have been written. For an
        // accepted one isNull(), not isEmpty(), selects the script itself, so a row could also
        // expect an empty copy.
        if (stop.isEmpty())
            QCOMPARE(written, runnable.isNull() ? script : runnable);
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the output of moc
// has to be included at its end, after the class.
TARV_TEST_MAIN(TestPsqlScriptCheck)
#include "tst_psqlscriptcheck.moc"

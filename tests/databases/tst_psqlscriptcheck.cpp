#include "psqlscriptcheck.h"
#include "testenv.h"

#include <QBuffer>

// Which psql meta-commands of a registration file are refused, and where a
// backslash is no command at all.
class TestPsqlScriptCheck : public QObject
{
    Q_OBJECT

private slots:
    void unsafeCommand_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("unsafe");

        // Commands that change the connection, touch files or reach the shell.
        QTest::newRow("connect after create") << QByteArray("CREATE DATABASE x;\n\\connect x\nCREATE TABLE t ();\n")
                                              << "\\connect";
        QTest::newRow("short connect") << QByteArray("\\c other postgres\n") << "\\c";
        QTest::newRow("shell") << QByteArray("SELECT 1;\n\\! rm -rf ~\n") << "\\!";
        QTest::newRow("shell without blank") << QByteArray("\\!ls\n") << "\\!ls";
        QTest::newRow("output to a file") << QByteArray("\\o /tmp/out.txt\n") << "\\o";
        QTest::newRow("output to a pipe") << QByteArray("\\out |mail x\n") << "\\out";
        QTest::newRow("copy from a program") << QByteArray("\\copy t from program 'ls'\n") << "\\copy";
        QTest::newRow("copy to a file") << QByteArray("\\copy t to '/home/x/.profile'\n") << "\\copy";
        QTest::newRow("query to a pipe, same line") << QByteArray("SELECT 1 \\g |sh\n") << "\\g";
        QTest::newRow("query to a file") << QByteArray("SELECT 1 \\gx /tmp/x\n") << "\\gx";
        QTest::newRow("backquotes") << QByteArray("\\set x `id`\n") << "\\set";
        QTest::newRow("include") << QByteArray("\\i other.sql\n") << "\\i";
        QTest::newRow("include relative") << QByteArray("\\include_relative other.sql\n") << "\\include_relative";
        QTest::newRow("write buffer") << QByteArray("SELECT 1\n\\w /tmp/x\n") << "\\w";
        QTest::newRow("editor") << QByteArray("\\e\n") << "\\e";
        QTest::newRow("environment") << QByteArray("\\setenv PAGER evil\n") << "\\setenv";
        QTest::newRow("reading the environment") << QByteArray("\\getenv pw PGPASSWORD\n") << "\\getenv";
        QTest::newRow("large object export") << QByteArray("\\lo_export 1 /tmp/x\n") << "\\lo_export";
        QTest::newRow("history to a file") << QByteArray("\\s /tmp/x\n") << "\\s";
        QTest::newRow("second command on the line") << QByteArray("\\echo hallo \\! ls\n") << "\\!";
        QTest::newRow("after COPY data") << QByteArray("COPY t (a) FROM stdin;\n1\n\\.\n\\connect x\n") << "\\connect";
        QTest::newRow("after a dollar body") << QByteArray("DO $$ BEGIN END $$;\n\\! ls\n") << "\\!";
        QTest::newRow("parameter is no dollar quote") << QByteArray("PREPARE p AS SELECT $1;\n\\c x\n") << "\\c";

        // Harmless commands and backslashes that are no commands.
        QTest::newRow("plain SQL") << QByteArray("CREATE TABLE t (a text);\nINSERT INTO t VALUES ('x');\n") << "";
        QTest::newRow("dump guard") << QByteArray("\\restrict k3y\nSELECT 1;\n\\unrestrict k3y\n") << "";
        QTest::newRow("query without target") << QByteArray("SELECT 1 \\g\n") << "";
        QTest::newRow("echo and set") << QByteArray("\\set ON_ERROR_STOP on\n\\echo fertig\n") << "";
        QTest::newRow("back to SQL after \\\\")
            << QByteArray("\\echo a \\\\ SELECT '\\connect';\n") << "";
        QTest::newRow("in a string") << QByteArray("SELECT 'C:\\connect\\x';\n") << "";
        QTest::newRow("doubled quote") << QByteArray("SELECT 'it''s \\c';\n") << "";
        QTest::newRow("escape string") << QByteArray("SELECT E'it\\'s \\\\c';\n") << "";
        QTest::newRow("string over lines") << QByteArray("SELECT 'a\n\\connect x\n';\n") << "";
        QTest::newRow("quoted name") << QByteArray("SELECT 1 AS \"\\c\";\n") << "";
        QTest::newRow("line comment") << QByteArray("-- \\connect x\nSELECT 1;\n") << "";
        QTest::newRow("nested block comment")
            << QByteArray("/* \\! ls /* inner */ \\c x */ SELECT 1;\n") << "";
        QTest::newRow("function body")
            << QByteArray("CREATE FUNCTION f() RETURNS text AS $body$\nSELECT '\\connect'\n\\! ls\n$body$ "
                          "LANGUAGE sql;\n")
            << "";
        QTest::newRow("COPY data with backslashes")
            << QByteArray("COPY public.t (a, b) FROM stdin;\nC:\\\\connect\t\\N\n\\! ls\n\\.\nSELECT 1;\n") << "";
    }

    void unsafeCommand()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, unsafe);
        QBuffer buffer(&script);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QCOMPARE(unsafePsqlCommand(buffer), unsafe);
    }
};

TARV_TEST_MAIN(TestPsqlScriptCheck)
#include "tst_psqlscriptcheck.moc"

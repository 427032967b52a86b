#include "hooks.h"
#include "appsettings.h"
#include "connexionservice.h"
#include "databaseconnection.h"
#include "databasescreens.h"
#include "datenbank.h"
#include "datenbankform.h"
#include "datenbankoffnen.h"
#include "imainwindow.h"
#include "listtables.h"
#include "logging.h"
#include "modaldriver.h"
#include "nameclaims.h"
#include "qsdatabaseservice.h"
#include "restart.h"
#include "screendriver.h"
#include "screenfactory.h"
#include "serverdatabases.h"
#include "testenv.h"

#include <QFileDialog>
#include <QProcess>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>

using testenv::RecordingWindow;
using testenv::click;
using testenv::writeFile;

namespace {

// The first column of every row, by default from the system database.
QVariantList column(const QString &sql, const QString &database = "qs_revuv_system")
{
    return testenv::serverColumn(sql, database);
}

bool serverHas(const QString &database)
{
    return !column(QString("SELECT 1 FROM pg_database WHERE datname = '%1'").arg(database), "postgres").isEmpty();
}

QStringList registry(const QString &field)
{
    QStringList result;
    for (const QVariant &v : column("SELECT " + field + " FROM qs_databases ORDER BY id"))
        result.append(v.toString());
    return result;
}

void selectRow(QWidget *screen, int row)
{
    auto *table = screen->findChild<QTableView *>("tableDatenbank");
    const QRect cell = table->visualRect(table->model()->index(row, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
}

// Asks to remove the first listed database and confirms; the outcome box is
// answered with OK.
void removeFirstRow(QWidget *screen, ModalDriver &driver)
{
    driver.press(QMessageBox::Yes).press();
    selectRow(screen, 0);
    click(screen, "btn_remove_database");
}

// Answers the name dialog with a text (checking what it showed first).
std::function<void(QWidget *)> typeName(const QString &text, QString *shown = nullptr)
{
    return [text, shown](QWidget *w) {
        auto *form = qobject_cast<DatenbankForm *>(w);
        QVERIFY(form);
        auto *field = form->findChild<QLineEdit *>("bezeichnung_name_field");
        if (shown)
            *shown = field->text();
        field->setText(text);
        form->findChild<QPushButton *>("btn_save")->click();
    };
}

std::function<void(QWidget *)> chooseFile(const QString &path)
{
    return [path](QWidget *w) { ModalDriver::chooseInFileDialog(w, path); };
}

// Rows per table of the public schema.
QMap<QString, int> rowCounts(const QString &database)
{
    QMap<QString, int> rows;
    for (const QVariant &table : column("SELECT tablename FROM pg_tables WHERE schemaname = 'public'", database))
        rows[table.toString()] = column("SELECT count(*) FROM " + table.toString(), database).value(0).toInt();
    return rows;
}

// The roles of the server apart from its own pg_ ones.
QVariantList loginRoles()
{
    return column("SELECT rolname FROM pg_roles WHERE rolname NOT LIKE 'pg\\_%' ORDER BY 1", "postgres");
}

// A registration stopped by the user: told so, and nothing registered,
// made or left on the server.
void verifyRegistrationStopped(const QList<ModalDriver::Box> &boxes)
{
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes[1].icon, QMessageBox::Critical);
    QCOMPARE(boxes[1].text, QString("Sie haben den Vorgang abgebrochen; die Datenbank wurde nicht "
                                    "angemeldet. Es wurde nichts verändert."));
    QCOMPARE(registry("id"), QStringList());
    QCOMPARE(column("SELECT datname FROM pg_database WHERE datname LIKE 'praxis%' OR datname LIKE 'tarv-%'",
                    "postgres"),
             QVariantList());
    QCOMPARE(loginRoles(), QVariantList{"postgres"});
}

void addRegistryRow(const QString &bezeichnung, const QString &databaseName)
{
    testenv::execAdmin(QString("INSERT INTO qs_databases (bezeichnung, paket, modul, database_name) "
                               "VALUES ('%1', 'QS', 'QS-RevUV', '%2')")
                           .arg(bezeichnung, databaseName),
                       "qs_revuv_system");
}

} // namespace

class TestDatabaseScreens : public QObject
{
    Q_OBJECT

    RecordingWindow window;
    int restarts = 0;

    // Every practice database left by a test goes with the next reset.
    void dropRegisteredDatabases()
    {
        if (!serverHas("qs_revuv_system"))
            return;
        for (const QString &name : registry("database_name"))
            testenv::dropDatabase(name);
    }

private slots:
    void initTestCase()
    {
        testenv::linkClientPrograms();
        // As a practice's administrator may have made one.
        testenv::createTablespace(testenv::pg(), "praxisraum");
        setMainWindowApi(&window);
        instanceLauncher() = ([this](const QString &, const QStringList &, const QString &, const QProcessEnvironment &) {
            ++restarts;
        });
        registerDatabaseScreens();
    }

    void init()
    {
        dropRegisteredDatabases();
        testenv::resetSystemDatabase();
        useLocalConnexion();
        AppSettings::setValue("IS_CURRENT_NETWORK_REMOTE", false);
        AppSettings::setValue("database_selected", QVariant());
        AppSettings::setValue("bezeichnung_selected", QVariant());
        window.pages.clear();
        restarts = 0;
    }

    void cleanupTestCase() { dropRegisteredDatabases(); }

    void sanitizeName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("umlaut") << "Praxis Süd" << "praxis_sd";
        QTest::newRow("outer blanks, hyphen, dot") << "  Zentrum Nord-West.  " << "zentrum_nordwest";
        QTest::newRow("two inner blanks") << "Praxis  Nord" << "praxis__nord";
        QTest::newRow("blank left at the end") << "Praxis ä" << "praxis_";
        QTest::newRow("nothing left") << "ÄÖÜ" << "";
        QTest::newRow("leading digit") << "2. Praxis" << "2_praxis";
    }

    void sanitizeName()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(QsDatabaseService::sanitizeName(name), expected);
    }

    void createFromStartScreen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("id"); // of the first row of the fresh registry
        QTest::addColumn<QString>("expectedDatabase");
        QTest::newRow("umlaut") << "Praxis Süd" << 1 << "praxis_sd_1";
        QTest::newRow("leading digit") << "2. Praxis" << 1 << "2_praxis_1";
        // The server takes at most 63 bytes: the cleaned name gives way to the id.
        const QString longName = "Psychotherapeutische Gemeinschaftspraxis Dr. Lehmann und Kollegen Nord";
        QTest::newRow("long name") << longName << 1 << "psychotherapeutische_gemeinschaftspraxis_dr_lehmann_und_kolle_1";
        QTest::newRow("long name, long id") << longName << 12345
                                            << "psychotherapeutische_gemeinschaftspraxis_dr_lehmann_und_k_12345";
    }

    void createFromStartScreen()
    {
        QFETCH(QString, name);
        QFETCH(int, id);
        QFETCH(QString, expectedDatabase);
        testenv::execAdmin(QString("ALTER TABLE qs_databases ALTER COLUMN id RESTART WITH %1").arg(id),
                           "qs_revuv_system");

        Datenbank screen;
        ModalDriver driver;
        driver.handleDialog(typeName(name)).press();
        click(&screen, "btn_add_database");

        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Information);
        QCOMPARE(driver.boxes[0].title, QString("Neue Datenbank"));
        QCOMPARE(driver.boxes[0].text, QString("Die neue Datenbank wurde erfolgreich erstellt!"));
        QCOMPARE(registry("bezeichnung"), QStringList{name});
        QCOMPARE(registry("paket"), QStringList{"QS"});
        QCOMPARE(registry("modul"), QStringList{"QS-RevUV"});
        QCOMPARE(registry("database_name"), QStringList{expectedDatabase});
        // Filled by the migration script, and all of it the program's user's.
        QCOMPARE(column("SELECT count(*) FROM information_schema.tables WHERE table_name = 'institutions'",
                        expectedDatabase)
                     .value(0)
                     .toInt(),
                 1);
        QCOMPARE(column("SELECT DISTINCT tableowner FROM pg_tables WHERE schemaname = 'public'", expectedDatabase),
                 QVariantList{"postgres"});
        auto *table = screen.findChild<QTableView *>("tableDatenbank");
        QCOMPARE(table->model()->rowCount(), 1);
        QCOMPARE(table->model()->index(0, 0).data().toString(), name);
        QCOMPARE(table->model()->index(0, 0).data(Qt::UserRole).toInt(), id);

        // The field was emptied by the success; the same name again is a duplicate.
        driver.clearSeen();
        QString shown = "not asked";
        driver.handleDialog(typeName(name, &shown)).press();
        click(&screen, "btn_add_database");
        QCOMPARE(shown, QString());
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Warning);
        QCOMPARE(driver.boxes[0].text, QString("Es gibt bereits eine Datenbank mit diesem Namen"));
        QCOMPARE(registry("database_name"), QStringList{expectedDatabase});
        QCOMPARE(driver.pending(), 0);
    }

    // Enter in the name field presses Save, as in any dialog.
    void enterInTheNameSaves()
    {
        DatenbankForm form;
        form.findChild<QLineEdit *>("bezeichnung_name_field")->setText("Praxis Lehmann");
        QCOMPARE(pressEnterIn(form.findChild<QLineEdit *>("bezeichnung_name_field")), QStringList{"btn_save"});
        QCOMPARE(form.result(), int(QDialog::Accepted));
    }

    void nameStoredWithoutOuterBlanksAndControlCharacters()
    {
        Datenbank screen;
        ModalDriver driver;
        QString shown;
        driver.handleDialog(typeName("  Praxis\x01 Süd\t ")).press();
        click(&screen, "btn_add_database");
        QCOMPARE(driver.boxes.value(0).text, QString("Die neue Datenbank wurde erfolgreich erstellt!"));
        QCOMPARE(registry("bezeichnung"), QStringList{"Praxis Süd"});
        QCOMPARE(registry("database_name"), QStringList{"praxis_sd_1"});

        driver.clearSeen();
        driver.handleDialog(typeName(" Praxis Nord  ", &shown)).press();
        selectRow(&screen, 0);
        click(&screen, "btn_rename_database");
        QCOMPARE(shown, QString("Praxis Süd"));
        QCOMPARE(driver.boxes.value(0).text, QString("Die Datenbank wurde erfolgreich umbenannt!"));
        QCOMPARE(registry("bezeichnung"), QStringList{"Praxis Nord"});
        QCOMPARE(driver.pending(), 0);
    }

    void creationRefusesDatabaseAlreadyOnServer()
    {
        // The registry is fresh, so "Praxis X" would become praxis_x_1, which
        // the server already has with data of its own.
        testenv::execAdmin("CREATE DATABASE praxis_x_1");
        testenv::execAdmin("CREATE TABLE keep_me (id int); INSERT INTO keep_me VALUES (42);", "praxis_x_1");

        Datenbank screen;
        ModalDriver driver;
        driver.handleDialog(typeName("Praxis X")).press();
        click(&screen, "btn_add_database");

        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Warning);
        QCOMPARE(driver.boxes[0].title, QString("Neue Datenbank"));
        QVERIFY2(driver.boxes[0].text.contains("\"praxis_x_1\"") && driver.boxes[0].text.contains("nicht"),
                 qPrintable(driver.boxes[0].text));
        QCOMPARE(registry("id"), QStringList());
        QCOMPARE(column("SELECT id FROM keep_me", "praxis_x_1"), QVariantList{42});
        testenv::dropDatabase("praxis_x_1");
    }

    void failedFillingTakesCreationBack()
    {
        // The copy of the migration script cannot be written.
        const QString blocker = testenv::appDir() + "/temp_sql_file.sql";
        QFile::remove(blocker);
        QVERIFY(QDir().mkpath(blocker));

        Datenbank screen;
        ModalDriver driver;
        driver.handleDialog(typeName("Praxis Y")).press();
        click(&screen, "btn_add_database");
        QDir(blocker).removeRecursively();

        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Warning);
        QCOMPARE(driver.boxes[0].title, QString("Neue Datenbank"));
        QVERIFY2(driver.boxes[0].text.startsWith("Could not open temporary file for writing: "),
                 qPrintable(driver.boxes[0].text));
        QCOMPARE(registry("id"), QStringList());
        QVERIFY(!serverHas("praxis_y_1"));
    }

    void registerFromSqlFile_data()
    {
        const QByteArray marker = (testenv::rootDir() + "/shell-was-reached").toUtf8();
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("script"); // "dump" / "dump -C": made by pg_dump of a practice database
        QTest::addColumn<QString>("failure");   // empty: the registration succeeds
        QTest::newRow("dump of a practice database") << "praxis.alt.sql" << QByteArray("dump") << "";
        QTest::newRow("failing statement") << "kaputt.sql"
                                           << QByteArray("CREATE TABLE a (id int);\n"
                                                         "INSERT INTO nope VALUES (1);\n"
                                                         "CREATE TABLE b (id int);\n")
                                           << "\"nope\" does not exist";
        QTest::newRow("no practice tables")
            << "alt.sql" << QByteArray("CREATE TABLE patienten_alt (id int);\nINSERT INTO patienten_alt VALUES (7);\n")
            << "Die Datenbank ist keine Praxisdatenbank, wie das Programm sie anlegt, und wird nicht übernommen:\n"
               "- Sie enthält keine der Tabellen einer Praxisdatenbank.";

        // Refused before psql runs.
        const QString refused = "Die Datei enthält den psql-Befehl \"%1\" in Zeile %2. Sie wird aus "
                                "Sicherheitsgründen nicht ausgeführt.";
        QTest::newRow("dump with its own database") << "praxis.sql" << QByteArray("dump -C")
                                                    << "Die Datei enthält den psql-Befehl \"\\connect\" in Zeile ";
        QTest::newRow("shell command") << "shell.sql" << "\\! touch '" + marker + "'\n" << refused.arg("\\!").arg(1);
        QTest::newRow("printing the environment") << "env.sql" << QByteArray("SELECT 1;\n\\! env\n")
                                                  << refused.arg("\\!").arg(2);
        QTest::newRow("backquotes") << "quotes.sql" << "\\set x `touch '" + marker + "'`\n"
                                    << refused.arg("\\set").arg(1);
        QTest::newRow("pipe") << "pipe.sql" << "SELECT 1 \\g |touch '" + marker + "'\n" << refused.arg("\\g").arg(1);
        QTest::newRow("shell command in a variable")
            << "var.sql" << "\\set x '\\134! touch " + marker + "'\n:x\n" << refused.arg("\\set").arg(1);
        QTest::newRow("shell command from a query")
            << "gset.sql" << "SELECT chr(92) || '! touch " + marker + "' AS y \\gset\n:y\n"
            << refused.arg("\\gset").arg(1);
        QTest::newRow("data after a COPY of a query")
            << "cte.sql" << "COPY (WITH stdin AS (SELECT 1) SELECT * FROM stdin) TO STDOUT;\n\\! touch " + marker + "\n"
            << "Die Datei enthält in Zeile 1 eine Anweisung mit stdin";
        // Each of these made psql run the shell command where an earlier
        // check saw a string, a comment or COPY data.
        QTest::newRow("comment ended by a carriage return")
            << "cr.sql" << "SELECT 1; -- c\r\\! touch " + marker + "\n" << refused.arg("\\!").arg(1);
        QTest::newRow("semicolon inside parentheses")
            << "paren.sql" << "SELECT (1;\nCOPY t FROM stdin;\n\\! touch " + marker + "\n\\.\n"
            << refused.arg("\\!").arg(3);
        QTest::newRow("end of data only alone on its line")
            << "copyend.sql"
            << "CREATE TABLE t (a text);\nCOPY t FROM stdin;\n \\.\nit's\n\\.\n\\! touch " + marker + "\n';\n"
            << refused.arg("\\!").arg(6);
        QTest::newRow("text after COPY on its line")
            << "copyrest.sql"
            << "CREATE TABLE t (a text);\nCOPY t FROM stdin; SELECT '\n\\.\n';\n\\! touch " + marker + "\n';\n"
            << "Die Datei enthält in Zeile 2 Text nach \"COPY ... FROM stdin;\"";
        QTest::newRow("function body without dollar quotes")
            << "atomic.sql"
            << "CREATE TABLE t (a text);\nCREATE FUNCTION g() RETURNS int LANGUAGE sql BEGIN ATOMIC SELECT 1;\n"
               "COPY t FROM stdin;\n\\! touch " + marker + "\n\\.\nEND;\n"
            << "Die Datei enthält in Zeile 2 einen Funktionsrumpf mit BEGIN";
        QTest::newRow("dollar quote after a number")
            << "dollar.sql" << "SELECT 1$a$ '$a$ \\! touch " + marker + "\n"
            << "Die Datei enthält in Zeile 1 Text, den psql anders lesen kann als diese Prüfung";
        QTest::newRow("backslash before a quote")
            << "std.sql" << "SET standard_conforming_strings = off;\nSELECT '\\' ' \\! touch " + marker + "\n"
            << "Die Datei enthält in Zeile 2 Text, den psql anders lesen kann als diese Prüfung";
        // The file's login may not create in the server's other tablespaces.
        QTest::newRow("table in a tablespace of its own")
            << "raum.sql" << QByteArray("CREATE TABLE t (id int) TABLESPACE praxisraum;\n")
            << "Die Datei enthält in Zeile 1 eine Anweisung, die einen Tablespace wählt: \"CREATE TABLE t (id int) "
               "TABLESPACE praxisraum;\" (Tarv legt die Datenbank im Standard-Tablespace des Datenbankservers an; "
               "bitte entfernen Sie die Tablespace-Angaben aus der Datei). Sie wird aus Sicherheitsgründen nicht "
               "ausgeführt.";
        QTest::newRow("NUL byte") << "nul.sql"
                                  << "SELECT 'a' " + QByteArray(1, '\0') + " '\n\\! touch " + marker + "\n'\n"
                                  << "Die Datei enthält in Zeile 1 ein Nullbyte";
        // The migration script behind a file makes it a practice database.
        const QByteArray migration = testenv::readBytes(TARV_SOURCE_DIR "/resources/migrations/V1__init_database.sql");
        // For psql "1e-" is one (broken) number, so the second "-" starts no
        // comment and the backslash after it is a command.
        QTest::newRow("exponent before a comment")
            << "exponent.sql" << "SELECT 1e--\\r \\! touch " + marker + "\n;\n" + migration
            << "Die Datei enthält in Zeile 1 Text, den psql anders lesen kann als diese Prüfung";
        // In these client encodings psql takes the byte after a lead byte
        // as part of its character, so a high byte hides the closing quote.
        const QByteArray hidden = " '\\! touch " + marker + "\n\\r\n-- ';\n";
        const QString switched = "Die Datei enthält in Zeile 1 eine Anweisung, die die Zeichenkodierung umstellen "
                                 "kann: \"%1";
        QTest::newRow("quote hidden in SJIS")
            << "sjis.sql"
            << "SET client_encoding = 'SJIS';\nSELECT '\x83'" + hidden + "SET client_encoding = 'UTF8';\n" + migration
            << switched.arg("SET client_encoding = 'SJIS';\"");
        QTest::newRow("quote hidden in BIG5 behind a euro sign")
            << "big5.sql"
            << "SET NAMES 'BIG5';\nSELECT '€'" + hidden + "SET NAMES 'UTF8';\n" + migration
            << switched.arg("SET NAMES 'BIG5';\"");
        QTest::newRow("encoding switched inside a function")
            << "setconfig.sql"
            << "DO $$BEGIN PERFORM set_config('client_encoding', 'SJIS', false); END$$;\nSELECT '\x83'" + hidden
                   + "DO $$BEGIN PERFORM set_config('client_encoding', 'UTF8', false); END$$;\n" + migration
            << switched.arg("DO $$BEGIN PERFORM set_config('client_encoding'");
        // A switch whose setting the file computes passes the text check;
        // psql then sees the shell command, but runs the file restricted.
        QTest::newRow("encoding switched out of the check's sight")
            << "hidden.sql"
            << "DO $$BEGIN EXECUTE 'SET NA' || 'MES ''BIG5'''; END$$;\nSELECT '€'" + hidden + migration
            << ".sql:2: error: backslash commands are restricted; only \\unrestrict is allowed";

        // Passed to the server, which refuses them to the role the file runs as.
        const QString noProgram = "must be superuser or have privileges of the pg_execute_server_program role";
        QTest::newRow("COPY to a program") << "program.sql" << "COPY (SELECT 1) TO PROGRAM 'touch " + marker + "';\n"
                                           << noProgram;
        QTest::newRow("COPY from a program")
            << "fromprogram.sql" << "CREATE TABLE t (a text);\nCOPY t FROM PROGRAM 'touch " + marker + "';\n"
            << noProgram;
        QTest::newRow("COPY to a program in a function")
            << "do.sql" << "DO $$BEGIN EXECUTE 'COPY (SELECT 1) TO PROGRAM ''touch " + marker + "'''; END$$;\n"
            << noProgram;
        QTest::newRow("server file") << "file.sql" << QByteArray("SELECT pg_read_file('/etc/hostname');\n")
                                     << "permission denied for function pg_read_file";
        QTest::newRow("new role") << "role.sql" << QByteArray("CREATE ROLE intruder LOGIN;\n")
                                       << "permission denied to create role";
        // A file whose statement waits for a lock its own prepared
        // transaction holds, with a short wait of its own.
        QTest::newRow("waiting for its own lock")
            << "sperre.sql"
            << QByteArray("CREATE TABLE t (id int);\nCOMMIT;\nBEGIN;\nLOCK TABLE t;\nPREPARE TRANSACTION 'datei';\n"
                          "SET lock_timeout = '1s';\nSELECT count(*) FROM t;\n")
            << testenv::lockWaitText("sperre_1");

        // A practice database with more in it than the migration script makes:
        // each of these would run later in the program's own sessions, with
        // the server's rights.
        const QString planted = "Die Datenbank enthält, was das Programm selbst nicht anlegt, und wird aus "
                                "Sicherheitsgründen nicht übernommen:\n- ";
        QTest::newRow("trigger running a program")
            << "trigger.sql"
            << migration + "CREATE FUNCTION public.stamp() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN "
                           "EXECUTE 'COPY (SELECT 1) TO PROGRAM ''touch " + marker + "'''; RETURN NEW; END$$;\n"
                           "CREATE TRIGGER stamp BEFORE INSERT ON patients FOR EACH ROW EXECUTE FUNCTION public.stamp();\n"
            << planted + "Funktion public.stamp()\n- Trigger stamp auf public.patients";
        QTest::newRow("default calling a function of its own")
            << "vorgabe.sql"
            << migration + "CREATE FUNCTION public.guid() RETURNS varchar LANGUAGE sql AS $$SELECT 'x'::varchar$$;\n"
                           "ALTER TABLE institutions ALTER COLUMN sys_guid SET DEFAULT public.guid();\n"
            << "- Vorgabewert von public.institutions.sys_guid: public.guid()";
        QTest::newRow("default reading a server file")
            << "datei.sql"
            << migration + "ALTER TABLE institutions ALTER COLUMN city SET DEFAULT pg_read_file('/etc/hostname');\n"
            << planted + "Vorgabewert von public.institutions.city: pg_read_file(";
        QTest::newRow("rule listing the server's folder")
            << "regel.sql" << migration + "CREATE RULE listing AS ON INSERT TO patients DO ALSO SELECT pg_ls_dir('.');\n"
            << planted + "Regel listing auf public.patients";
        QTest::newRow("function with its owner's rights")
            << "definer.sql"
            << migration + "CREATE FUNCTION public.helper() RETURNS int LANGUAGE sql SECURITY DEFINER AS $$SELECT 1$$;\n"
            << planted + "Funktion public.helper()";
        QTest::newRow("operator of its own")
            << "operator.sql"
            << migration + "CREATE FUNCTION public.same(information_schema.sql_identifier, "
                           "information_schema.sql_identifier) RETURNS boolean LANGUAGE sql AS $$SELECT true$$;\n"
                           "CREATE OPERATOR public.= (LEFTARG = information_schema.sql_identifier, "
                           "RIGHTARG = information_schema.sql_identifier, FUNCTION = public.same);\n"
            << "- Operator public.=(information_schema.sql_identifier,information_schema.sql_identifier)";
        QTest::newRow("schema shadowing public")
            << "schema.sql" << migration + "CREATE SCHEMA postgres;\nCREATE TABLE postgres.patients (id int);\n"
            << planted + "Schema postgres";
        QTest::newRow("table open to everyone")
            << "grant.sql" << migration + "GRANT ALL ON patients TO PUBLIC;\n" << planted + "Rechte an public.patients";
        QTest::newRow("database open to everyone")
            << "grantdb.sql"
            << migration + "DO $$BEGIN EXECUTE format('GRANT CREATE ON DATABASE %I TO PUBLIC', current_database()); END$$;\n"
            << planted + "Rechte an der Datenbank";
        QTest::newRow("view of its own")
            << "sicht.sql" << migration + "CREATE VIEW namen AS SELECT familienname FROM patients;\n"
            << planted + "Sicht public.namen";
        QTest::newRow("check calling a function")
            << "pruefung.sql" << migration + "ALTER TABLE patients ADD CONSTRAINT kurz CHECK (length(familienname) < 1000);\n"
            << "- Prüfbedingung kurz auf public.patients: CHECK ((length((familienname)::text) < 1000))";
        QTest::newRow("index on an expression")
            << "index.sql" << migration + "CREATE INDEX klein ON patients (lower(familienname));\n"
            << planted + "Index mit Ausdruck public.klein";
        // Rows the program would lose behind its back.
        QTest::newRow("unlogged table") << "unlogged.sql" << migration + "ALTER TABLE backup SET UNLOGGED;\n"
                                        << planted + "Ungesicherte Tabelle (UNLOGGED) public.backup";
        QTest::newRow("deleting more than the program does")
            << "cascade.sql"
            << migration + "ALTER TABLE patients DROP CONSTRAINT patients_insurance_id_fkey;\n"
                           "ALTER TABLE patients ADD FOREIGN KEY (insurance_id) REFERENCES insurances(id) "
                           "ON DELETE CASCADE;\n"
            << planted + "Fremdschlüssel public.patients: FOREIGN KEY (insurance_id) REFERENCES "
                         "public.insurances(id) ON DELETE CASCADE";
        // The program's own rows would fail.
        QTest::newRow("column the program cannot fill")
            << "pflicht.sql"
            << migration
                   + "ALTER TABLE insurances ADD COLUMN pflicht text NOT NULL DEFAULT 'x';\n"
                     "ALTER TABLE insurances ALTER COLUMN pflicht DROP DEFAULT;\n"
            << "Die Datenbank ist keine Praxisdatenbank, wie das Programm sie anlegt, und wird nicht übernommen:\n"
               "- Die Spalte „insurances.pflicht“ legt das Programm nicht an; sie darf aber nicht leer sein und hat "
               "keinen Vorgabewert.";
        const QString notPractice = "Die Datenbank ist keine Praxisdatenbank, wie das Programm sie anlegt, und wird "
                                    "nicht übernommen:\n- ";
        QTest::newRow("counter at its end")
            << "zaehler.sql" << migration + "SELECT setval('patients_id_seq', 2147483647, true);\n"
            << notPractice + "Der Zähler von „patients.id“ steht bei 2147483647 am Ende seines Bereichs und kann "
                             "keine weitere Nummer vergeben.";
        QTest::newRow("counter with a small largest value")
            << "klein.sql" << migration + "ALTER SEQUENCE patients_id_seq MAXVALUE 5;\n"
            << notPractice + "Die Spalte „patients.id“ zählt nicht wie vom Programm angelegt: größter Wert 5 statt "
                             "2147483647.";
        QTest::newRow("spent counter as a default of the program's column")
            << "vorgabezaehler.sql"
            << migration + "CREATE SEQUENCE s MAXVALUE 5;\nSELECT setval('s', 5);\n"
                           "ALTER TABLE insurances ALTER COLUMN sys_version SET DEFAULT nextval('s');\n"
            << notPractice + "Die Spalte „insurances.sys_version“ hat den Vorgabewert „nextval('public.s'::regclass)“, "
                             "anders als vom Programm angelegt.";
        QTest::newRow("column of its own from a spent counter")
            << "verbraucht.sql"
            << migration + "CREATE SEQUENCE s MAXVALUE 5;\nSELECT setval('s', 5);\n"
                           "ALTER TABLE patients ADD COLUMN x integer NOT NULL DEFAULT nextval('s');\n"
            << notPractice + "Die Spalte „patients.x“ legt das Programm nicht an; ihr Vorgabewert "
                             "„nextval('public.s'::regclass)“ ist kein fester Wert.";
        QTest::newRow("comments kept in their rows")
            << "plain.sql" << migration + "ALTER TABLE documentation_comments ALTER COLUMN comment SET STORAGE PLAIN;\n"
            << notPractice + "Die Spalte „documentation_comments.comment“ wird anders gespeichert als vom Programm "
                             "angelegt (PLAIN statt EXTENDED).";
        QTest::newRow("table inheriting the patients")
            << "erbe.sql" << migration + "CREATE TABLE geister () INHERITS (patients);\n"
            << "- Tabelle public.geister erbt von public.patients";
        QTest::newRow("type and large object")
            << "typ.sql" << migration + "CREATE DOMAIN positiv AS int CHECK (VALUE > 0);\nSELECT lo_create(0);\n"
            << "- Typ public.positiv\n";
    }

    void registerFromSqlFile()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, script);
        QFETCH(QString, failure);

        // Blanks and umlauts in the folder reach psql as one argument.
        const QString path = testenv::rootDir() + "/Alte Daten ü/" + fileName;
        QString source;
        QMap<QString, int> sourceRows; // per table
        if (script.startsWith("dump")) {
            // A seeded practice database, with a row whose text holds backslashes.
            source = testenv::createPracticeDatabase("quelle");
            testenv::seedPractice(source);
            testenv::execAdmin("INSERT INTO institutions (institution_name, sys_created) "
                               "VALUES ('C:\\connect\\ordner', now()), ('Praxis Müller-Lüdenscheidt', now())",
                               source);
            sourceRows = rowCounts(source);
            QDir().mkpath(QFileInfo(path).absolutePath());
            QProcess dump;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("PGPASSWORD", testenv::pg().password);
            dump.setProcessEnvironment(env);
            QStringList arguments{"-h", testenv::pg().host, "-p", QString::number(testenv::pg().port), "-U",
                                  "postgres", "-f", path, source};
            if (script == "dump -C")
                arguments.prepend("-C");
            dump.start(testenv::pg().binDir + "/pg_dump", arguments);
            QVERIFY(dump.waitForFinished(60000));
            QVERIFY2(dump.exitCode() == 0, dump.readAllStandardError().constData());
            // What the registration has to cope with is in the file.
            const QByteArray written = testenv::readBytes(path);
            QVERIFY(written.contains("\nALTER TABLE public.institutions OWNER TO postgres;\n"));
            QVERIFY(written.contains("\nCOPY public.institutions ("));
            QVERIFY(written.contains("\tKöln\t")); // umlauts, in COPY data only
            // As if it came from another computer: its database is not on this server.
            testenv::dropDatabase(source);
        } else {
            writeFile(path, script);
        }

        Datenbank screen;
        ModalDriver driver;
        driver.handleDialog(chooseFile(path)).press(QMessageBox::Yes).press();
        click(&screen, "btn_database_register");

        QCOMPARE(driver.boxes.size(), 2);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Question);
        QCOMPARE(driver.boxes[0].title, QString("Datenbank anmelden"));
        QCOMPARE(driver.boxes[0].text, "Die folgende Datenbank wird angemeldet: " + path);
        QCOMPARE(driver.boxes[1].title, QString("Datenbank"));
        const QString base = fileName.section('.', 0, 0);
        // The role the file ran as is gone either way.
        QCOMPARE(loginRoles(), QVariantList{"postgres"});
        if (failure.isEmpty()) {
            QCOMPARE(driver.boxes[1].icon, QMessageBox::Information);
            QCOMPARE(driver.boxes[1].text, QString("Die Database wurde erfolgreich angemeldet !"));
            QCOMPARE(registry("bezeichnung"), QStringList{base});
            QCOMPARE(registry("database_name"), QStringList{base + "_1"});
            const QMap<QString, int> rows = rowCounts(base + "_1");
            QCOMPARE(rows, sourceRows);
            QVERIFY(rows.value("documentations") > 0);
            QVERIFY(column("SELECT institution_name FROM institutions", base + "_1").contains("C:\\connect\\ordner"));
            QVERIFY(column("SELECT city FROM institutions", base + "_1").contains("Köln"));
            QVERIFY(column("SELECT krankenkasse FROM insurances", base + "_1").contains("AOK Baden-Württemberg"));
            QVERIFY(column("SELECT institution_name FROM institutions", base + "_1").contains("Praxis Müller-Lüdenscheidt"));
            QCOMPARE(column("SELECT DISTINCT tableowner FROM pg_tables WHERE schemaname = 'public'", base + "_1"),
                     QVariantList{"postgres"});
        } else {
            QCOMPARE(driver.boxes[1].icon, QMessageBox::Critical);
            QVERIFY2(driver.boxes[1].text.contains(failure), qPrintable(driver.boxes[1].text));
            QCOMPARE(registry("id"), QStringList());
            QVERIFY(!serverHas(base + "_1"));
            QVERIFY(source.isEmpty() || !serverHas(source));
            QVERIFY(!QFile::exists(testenv::rootDir() + "/shell-was-reached"));
        }
        // Nothing of the run is left on the server.
        QCOMPARE(column("SELECT datname FROM pg_database WHERE datname LIKE 'tarv-%'", "postgres"), QVariantList());
        QCOMPARE(column("SELECT gid FROM pg_prepared_xacts", "postgres"), QVariantList());
    }

    // The file runs as a role of its own that owns only the new database:
    // psql never sees the superuser's password, the role is gone afterwards,
    // and what it set on its database does not reach the program's sessions
    // there.
    void sqlFileRunsAsItsOwnRole()
    {
        const QString root = testenv::rootDir();
        const QString psql = testenv::appDir() + "/pgsql/bin/psql";
        QFile::remove(psql); // a link to the real program: not to be written through
        testenv::writeScript(psql, QString("env > '%1/psql-env'\nprintf '%s\\n' \"$@\" > '%1/psql-args'\n"
                                           "exec '%2/psql' \"$@\"\n")
                                       .arg(root, testenv::pg().binDir));
        const QString path = root + "/eigen.sql";
        writeFile(path,
                  testenv::readBytes(TARV_SOURCE_DIR "/resources/migrations/V1__init_database.sql")
                      + "CREATE TABLE run_by AS SELECT current_user AS name, "
                  "(SELECT rolsuper FROM pg_roles WHERE rolname = current_user) AS super;\n"
                  "DO $$BEGIN\n"
                  "EXECUTE format('ALTER DATABASE %I WITH IS_TEMPLATE true CONNECTION LIMIT 0', current_database());\n"
                  "EXECUTE format('ALTER DATABASE %I SET search_path = public, pg_catalog', current_database());\n"
                  "END$$;\n");

        Datenbank screen;
        ModalDriver driver;
        driver.handleDialog(chooseFile(path)).press(QMessageBox::Yes).press();
        click(&screen, "btn_database_register");
        testenv::linkClientPrograms();

        QCOMPARE(driver.boxes.size(), 2);
        QCOMPARE(driver.boxes[1].text, QString("Die Database wurde erfolgreich angemeldet !"));
        const QList<QVariantList> runBy = testenv::serverRows("SELECT name, super FROM run_by", "eigen_1");
        QCOMPARE(runBy.size(), 1);
        const QString role = runBy[0][0].toString();
        QVERIFY2(role.startsWith("tarv_script_"), qPrintable(role));
        QCOMPARE(runBy[0][1].toBool(), false);

        const QStringList arguments = testenv::readFile(root + "/psql-args").split('\n');
        QCOMPARE(arguments.value(arguments.indexOf("-U") + 1), role);
        // Filled under a name no workstation opens, and restricted to SQL with
        // a key the file does not know.
        QVERIFY2(arguments.value(arguments.indexOf("-d") + 1).startsWith("dbname='tarv-intake-"),
                 qPrintable(arguments.join(' ')));
        const QString restriction = arguments.value(arguments.indexOf("-c") + 1);
        QVERIFY2(QRegularExpression("^\\\\restrict [0-9a-f]{32}$").match(restriction).hasMatch(), qPrintable(restriction));
        QVERIFY(arguments.indexOf("-c") < arguments.indexOf("-f"));
        const QString environment = testenv::readFile(root + "/psql-env");
        QVERIFY(!environment.contains(testenv::pg().password));
        QVERIFY2(environment.contains(QRegularExpression("(^|\n)PGPASSWORD=[0-9a-f]{32}\n")), qPrintable(environment));

        QCOMPARE(loginRoles(), QVariantList{"postgres"});
        QCOMPARE(testenv::serverRows("SELECT pg_get_userbyid(datdba), datistemplate, datconnlimit FROM pg_database "
                                     "WHERE datname = 'eigen_1'",
                                     "postgres"),
                 (QList<QVariantList>{{"postgres", false, -1}}));
        QCOMPARE(column("SELECT count(*) FROM pg_db_role_setting s JOIN pg_database d ON d.oid = s.setdatabase "
                        "WHERE d.datname = 'eigen_1'",
                        "postgres"),
                 QVariantList{0});
        QCOMPARE(column("SELECT DISTINCT tableowner FROM pg_tables WHERE schemaname = 'public'", "eigen_1"),
                 QVariantList{"postgres"});
    }

    // A file that fails half-way leaves nothing of itself in the database.
    void sqlFileRunsAsOneTransaction()
    {
        const QString name = "einlauf_halb";
        const QString path = testenv::rootDir() + "/halb.sql";
        writeFile(path, "CREATE TABLE erste (id int);\nINSERT INTO erste VALUES (1);\nINSERT INTO nope VALUES (1);\n");
        const QString error = testenv::errorText([&] { QsDatabaseService().runSqlFile(path, name); });
        QVERIFY2(error.startsWith("Error processing execute sql file: "), qPrintable(error));
        QVERIFY2(error.contains("\"nope\" does not exist"), qPrintable(error));
        QVERIFY(!serverHas(name));
        QCOMPARE(loginRoles(), QVariantList{"postgres"});
    }

    // A file that changes its own login or database inside a transaction it
    // prepares (which then holds their rows), and one that then waits for
    // its own lock with no limit of its own: the registration undoes all of
    // it and keeps the database, or says in German which database is
    // locked; either way nothing of the run is left on the server.
    void registrationUndoesItsPreparedTransaction_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("tail");  // after the migration script
        QTest::addColumn<QString>("failure"); // empty: registered
        const auto prepared = [](const QByteArray &change) {
            return "COMMIT;\nBEGIN;\n" + change + "LOCK TABLE patients IN ACCESS EXCLUSIVE MODE;\n"
                   "PREPARE TRANSACTION 'x';\n";
        };
        QTest::newRow("password") << "kennwort.sql" << prepared("ALTER ROLE CURRENT_USER PASSWORD 'anders';\n") + "BEGIN;\n"
                                  << QString();
        QTest::newRow("connection limit")
            << "grenze.sql"
            << prepared("DO $$BEGIN EXECUTE format('ALTER DATABASE %I CONNECTION LIMIT 0', current_database()); "
                        "END$$;\n")
                   + "BEGIN;\n"
            << QString();
        QTest::newRow("waiting for its own lock")
            << "warten.sql"
            << prepared("ALTER ROLE CURRENT_USER PASSWORD 'anders';\n") + "SET lock_timeout = 0;\n"
                                                                            "SELECT count(*) FROM patients;\n"
            << testenv::lockWaitText("warten_1");
    }

    void registrationUndoesItsPreparedTransaction()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, tail);
        QFETCH(QString, failure);
        const QString path = testenv::rootDir() + "/" + fileName;
        writeFile(path, testenv::readBytes(TARV_SOURCE_DIR "/resources/migrations/V1__init_database.sql") + tail);

        Datenbank screen;
        ModalDriver driver;
        driver.handleDialog(chooseFile(path)).press(QMessageBox::Yes).press();
        click(&screen, "btn_database_register");

        QCOMPARE(driver.boxes.size(), 2);
        const QString name = fileName.section('.', 0, 0) + "_1";
        if (failure.isEmpty()) {
            QCOMPARE(driver.boxes[1].text, QString("Die Database wurde erfolgreich angemeldet !"));
            QCOMPARE(registry("database_name"), QStringList{name});
            QCOMPARE(column("SELECT count(*) FROM patients", name), QVariantList{0});
            QCOMPARE(column(QString("SELECT datconnlimit FROM pg_database WHERE datname = '%1'").arg(name), "postgres"),
                     QVariantList{-1});
        } else {
            QCOMPARE(driver.boxes[1].icon, QMessageBox::Critical);
            QCOMPARE(driver.boxes[1].text, failure);
            QCOMPARE(registry("id"), QStringList());
            QVERIFY(!serverHas(name));
        }
        QCOMPARE(loginRoles(), QVariantList{"postgres"});
        QCOMPARE(column("SELECT datname FROM pg_database WHERE datname LIKE 'tarv-%'", "postgres"), QVariantList());
        QCOMPARE(column("SELECT gid FROM pg_prepared_xacts", "postgres"), QVariantList());
        QCOMPARE(testenv::intakeSessions(testenv::pg()), QStringList());
    }

    // A file that runs on without waiting for a lock (a sleep, an endless
    // loop) is stopped from the registration's progress window, by its
    // button or by closing it: the user reads that it was stopped and that
    // nothing changed, and nothing of the run is left.
    void registrationStoppedFromItsWindow_data()
    {
        QTest::addColumn<QByteArray>("tail"); // after the migration script
        QTest::addColumn<QString>("running"); // what the file runs when it is stopped
        QTest::addColumn<ProgressStopper::By>("by");
        const QByteArray sleep = "SELECT pg_sleep(86400);\n";
        const QByteArray loop = "DO $$BEGIN LOOP PERFORM 1; END LOOP; END$$;\n";
        QTest::newRow("sleep, button") << sleep << "pg_sleep" << ProgressStopper::By::Button;
        QTest::newRow("sleep, window closed") << sleep << "pg_sleep" << ProgressStopper::By::Closing;
        QTest::newRow("sleep, Escape") << sleep << "pg_sleep" << ProgressStopper::By::Escape;
        QTest::newRow("endless loop, button") << loop << "LOOP" << ProgressStopper::By::Button;
    }

    void registrationStoppedFromItsWindow()
    {
        QFETCH(QByteArray, tail);
        QFETCH(QString, running);
        QFETCH(ProgressStopper::By, by);
        const QString path = testenv::rootDir() + "/lang.sql";
        writeFile(path, testenv::readBytes(TARV_SOURCE_DIR "/resources/migrations/V1__init_database.sql") + tail);

        Datenbank screen;
        ModalDriver driver;
        driver.handleDialog(chooseFile(path)).press(QMessageBox::Yes).press();
        ProgressStopper stopper(by, running);
        click(&screen, "btn_database_register");

        QCOMPARE(stopper.stoppedWindow(), QString("Datenbank anmelden"));
        // The window stayed, blocking the program, until the work ended.
        QCOMPARE(stopper.statesAfterStop(),
                 QStringList{"shown, modal: „Wird abgebrochen, bitte warten …“, Abbrechen disabled"});
        QCOMPARE(driver.boxes.size(), 2);
        QCOMPARE(driver.boxes[1].icon, QMessageBox::Critical);
        QCOMPARE(driver.boxes[1].text, QString("Sie haben den Vorgang abgebrochen; die Datenbank wurde nicht "
                                               "angemeldet. Es wurde nichts verändert."));
        QCOMPARE(registry("id"), QStringList());
        QVERIFY(!serverHas("lang_1"));
        QCOMPARE(loginRoles(), QVariantList{"postgres"});
        QCOMPARE(column("SELECT datname FROM pg_database WHERE datname LIKE 'tarv-%'", "postgres"), QVariantList());
        QCOMPARE(testenv::intakeSessions(testenv::pg()), QStringList());
    }

    // A click on „Abbrechen“ while the database is checked is honoured
    // before the database takes its name: nothing is registered and nothing
    // is left.
    void registrationStoppedDuringItsCheck()
    {
        const QString path = testenv::rootDir() + "/praxis.sql";
        writeFile(path, testenv::readBytes(TARV_SOURCE_DIR "/resources/migrations/V1__init_database.sql"));

        Datenbank screen;
        ModalDriver driver;
        driver.handleDialog(chooseFile(path)).press(QMessageBox::Yes).press();
        AtProgressStep atCheck("Die Datenbank wird geprüft",
                               [](QWidget *window) { clickWhenFree(testenv::child<QWidget>(window, "stopButton")); });
        click(&screen, "btn_database_register");

        QVERIFY(atCheck.acted());
        QVERIFY(!atCheck.statesAfter().isEmpty());
        for (const QString &state : atCheck.statesAfter())
            QVERIFY2(state.startsWith("shown, modal: "), qPrintable(state));
        verifyRegistrationStopped(driver.boxes);
        QCOMPARE(testenv::intakeSessions(testenv::pg()), QStringList());
    }

    // A stop while the check of the filled database waits for the server
    // (here for a lock the test holds) is answered at once: the window says
    // so while the check still waits, and once it has ended nothing is
    // registered and nothing is left.
    void registrationStopWhileItsCheckWaitsIsAnswered()
    {
        const QString path = testenv::rootDir() + "/praxis.sql";
        writeFile(path, testenv::readBytes(TARV_SOURCE_DIR "/resources/migrations/V1__init_database.sql"));

        Datenbank screen;
        ModalDriver driver;
        driver.handleDialog(chooseFile(path)).press(QMessageBox::Yes).press();
        CheckHeldByLock held("Die Datenbank wird geprüft", "tarv-%", "insurances", ProgressStopper::By::Escape);
        click(&screen, "btn_database_register");

        QCOMPARE(held.statesWhileHeld(),
                 QStringList({"shown, modal: „Die Datenbank wird geprüft“, Abbrechen enabled",
                              "shown, modal: „Wird abgebrochen, bitte warten …“, Abbrechen disabled"}));
        verifyRegistrationStopped(driver.boxes);
    }

    // Another workstation registers, removes or restores right now: the
    // registration waits for it beside its window, which takes in the
    // user's Escape meanwhile. Once the other workstation is done, the
    // registration ends as stopped, and nothing is registered or left.
    void registrationWaitingForAnotherWorkstationKeepsTheWindow()
    {
        const QString path = testenv::rootDir() + "/praxis.sql";
        writeFile(path, testenv::readBytes(TARV_SOURCE_DIR "/resources/migrations/V1__init_database.sql"));
        // The other workstation holds the registry as every workstation
        // does, on a session of its own.
        auto otherWorkstation = std::make_unique<ScopedServerConnection>(currentDatabaseServer(), "postgres");
        auto claims = std::make_unique<NameClaims>();
        claims->useSession(otherWorkstation->database());
        QVERIFY(claims->holdRegistryIfFree());
        const auto done = [&] {
            claims.reset();
            otherWorkstation.reset();
        };

        Datenbank screen;
        ModalDriver driver;
        driver.handleDialog(chooseFile(path)).press(QMessageBox::Yes).press();
        ProgressWindowStates states;
        QTimer look;
        look.setInterval(0);
        connect(&look, &QTimer::timeout, [&] {
            QWidget *window = QApplication::activeModalWidget();
            if (!otherWorkstation || !window || !window->inherits("ProgressDialog"))
                return;
            // The registration asked for the registry, on its session in
            // "postgres", and was refused.
            QSqlQuery asked(otherWorkstation->database());
            if (!asked.exec("SELECT count(*) FROM pg_stat_activity WHERE pid <> pg_backend_pid() AND datname = "
                            "'postgres' AND query LIKE '%advisory\\_lock(%hashtext%'")
                || !asked.next() || asked.value(0).toInt() == 0)
                return;
            QTest::keyClick(window, Qt::Key_Escape);
            states.watch(window);
            done();
        });
        look.start();
        click(&screen, "btn_database_register");
        done();

        QCOMPARE(states.seen, QStringList{"shown, modal: „Wird abgebrochen, bitte warten …“, Abbrechen disabled"});
        verifyRegistrationStopped(driver.boxes);
    }

    // A registration stopped while the server lets no new session in (its
    // main process stopped; the sessions open work on): the window takes the
    // stop at once, and once the session gives up waiting the user reads
    // that the registration was stopped and nothing changed; why it could
    // not go on goes to the log.
    void registrationStoppedWhileTheServerIsStalled()
    {
        const QString path = testenv::rootDir() + "/praxis.sql";
        writeFile(path, testenv::readBytes(TARV_SOURCE_DIR "/resources/migrations/V1__init_database.sql"));

        Datenbank screen;
        ModalDriver driver;
        driver.handleDialog(chooseFile(path)).press(QMessageBox::Yes).press();
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Stopped by the user; the work had failed meanwhile: .+"));
        testenv::StalledServer server;
        ProgressWindowStates states;
        QTimer look;
        look.setInterval(0);
        connect(&look, &QTimer::timeout, [&] {
            QWidget *window = QApplication::activeModalWidget();
            const bool shown = window && window->inherits("ProgressDialog");
            if (!states.seen.isEmpty()) {
                states.look();
                if (!shown)
                    server.goOn();
                return;
            }
            if (!shown || !server.sessionWaits())
                return;
            QTest::keyClick(window, Qt::Key_Escape);
            states.watch(window);
        });
        look.start();
        QVERIFY(server.stop());
        click(&screen, "btn_database_register");
        server.goOn();

        QCOMPARE(states.seen, QStringList{"shown, modal: „Wird abgebrochen, bitte warten …“, Abbrechen disabled"});
        verifyRegistrationStopped(driver.boxes);
    }

    // The registration notes the work database and the login role it makes
    // in the user's settings beside its window; read on the window's thread
    // while the work runs, the note names them, and it is gone once they
    // are.
    void workNotedBesideTheWindowIsReadBack()
    {
        const QString path = testenv::rootDir() + "/praxis.sql";
        writeFile(path, testenv::readBytes(TARV_SOURCE_DIR "/resources/migrations/V1__init_database.sql"));
        const auto noted = [] {
            QStringList names;
            const QVariantMap servers = AppSettings::value("unfinished_server_work").toMap();
            for (const QVariant &server : servers)
                names << server.toStringList();
            names.sort();
            return names;
        };
        QCOMPARE(noted(), QStringList());

        Datenbank screen;
        ModalDriver driver;
        driver.handleDialog(chooseFile(path)).press(QMessageBox::Yes).press();
        QStringList notedMeanwhile;
        QStringList madeMeanwhile;
        AtProgressStep atCheck("Die Datenbank wird geprüft", [&](QWidget *) {
            notedMeanwhile = noted();
            for (const QVariant &name :
                 column("SELECT datname FROM pg_database WHERE datname LIKE 'tarv-%' UNION ALL SELECT rolname FROM "
                        "pg_roles WHERE rolname LIKE 'tarv\\_script\\_%' ORDER BY 1",
                        "postgres"))
                madeMeanwhile << name.toString();
        });
        click(&screen, "btn_database_register");

        QVERIFY(atCheck.acted());
        QCOMPARE(madeMeanwhile.size(), 2);
        QCOMPARE(notedMeanwhile, madeMeanwhile);
        QCOMPARE(driver.boxes.size(), 2);
        QCOMPARE(driver.boxes[1].text, QString("Die Database wurde erfolgreich angemeldet !"));
        QCOMPARE(noted(), QStringList());
    }

    // Once the database takes its name, the window says the registration can
    // no longer be stopped and its button is off. A stop asked for then
    // leaves the registration done, and the user reads that it came too
    // late; a click on the button that is off does nothing.
    void registrationStopCameTooLate_data()
    {
        QTest::addColumn<QString>("by");
        QTest::addColumn<QString>("outcome");
        const QString tooLate = "Die Anmeldung der Datenbank wurde abgeschlossen; abbrechen war nicht mehr möglich.";
        QTest::newRow("Escape") << "Escape" << tooLate;
        QTest::newRow("window closed") << "closing" << tooLate;
        QTest::newRow("button") << "button" << "Die Database wurde erfolgreich angemeldet !";
    }

    void registrationStopCameTooLate()
    {
        QFETCH(QString, by);
        QFETCH(QString, outcome);
        const QString path = testenv::rootDir() + "/praxis.sql";
        writeFile(path, testenv::readBytes(TARV_SOURCE_DIR "/resources/migrations/V1__init_database.sql"));

        Datenbank screen;
        ModalDriver driver;
        driver.handleDialog(chooseFile(path)).press(QMessageBox::Yes).press();
        const QString noLongerStoppable =
            "Die Änderung wird jetzt übernommen; sie kann nicht mehr abgebrochen werden.";
        AtProgressStep atLastStep(noLongerStoppable, [by](QWidget *window) {
            if (by == "Escape")
                QTest::keyClick(window, Qt::Key_Escape);
            else if (by == "closing")
                window->close();
            else
                QTest::mouseClick(testenv::child<QWidget>(window, "stopButton"), Qt::LeftButton);
        });
        click(&screen, "btn_database_register");

        QVERIFY(atLastStep.acted());
        QCOMPARE(atLastStep.statesAfter(),
                 QStringList{QString("shown, modal: „%1“, Abbrechen disabled").arg(noLongerStoppable)});
        QCOMPARE(driver.boxes.size(), 2);
        QCOMPARE(driver.boxes[1].icon, QMessageBox::Information);
        QCOMPARE(driver.boxes[1].text, outcome);
        QCOMPARE(registry("bezeichnung"), QStringList{"praxis"});
        QVERIFY(serverHas(registry("database_name").value(0)));
        QCOMPARE(column("SELECT datname FROM pg_database WHERE datname LIKE 'tarv-%'", "postgres"), QVariantList());
    }

    // Escape pressed as the registration ends, before the window took it in:
    // the key waits until the registration ended, and the user still reads that
    // stopping was no longer possible.
    void registrationStopWaitingPastThePointOfNoReturnIsTold()
    {
        const QString path = testenv::rootDir() + "/praxis.sql";
        writeFile(path, testenv::readBytes(TARV_SOURCE_DIR "/resources/migrations/V1__init_database.sql"));

        Datenbank screen;
        ModalDriver driver;
        driver.handleDialog(chooseFile(path)).press(QMessageBox::Yes).press();
        int pressed = 0;
        hooks().workEnded = [&pressed] {
            ++pressed;
            escapeWhenFree(QApplication::activeModalWidget());
        };
        const auto unhook = qScopeGuard([] { hooks().workEnded = nullptr; });
        click(&screen, "btn_database_register");

        QCOMPARE(pressed, 1);
        QCOMPARE(driver.boxes.size(), 2);
        QCOMPARE(driver.boxes[1].text,
                 QString("Die Anmeldung der Datenbank wurde abgeschlossen; abbrechen war nicht mehr möglich."));
        QCOMPARE(registry("bezeichnung"), QStringList{"praxis"});
    }

    // The Datenbanken screen takes every border away from what it holds; the
    // progress window it opens is the program's own and keeps the look of a
    // button for „Abbrechen“, so that the user sees the work can be stopped.
    void progressWindowOfTheScreenShowsItsButton()
    {
        const QString path = testenv::rootDir() + "/praxis.sql";
        writeFile(path, testenv::readBytes(TARV_SOURCE_DIR "/resources/migrations/V1__init_database.sql"));
        QMainWindow program;
        auto *screen = new Datenbank;
        program.setCentralWidget(screen);
        program.resize(1024, 700);
        program.show();

        ModalDriver driver;
        driver.handleDialog(chooseFile(path)).press(QMessageBox::Yes).press();
        QImage shown;
        QImage plain;
        AtProgressStep atStart("Die Datei wird geprüft", [&](QWidget *window) {
            auto *button = testenv::child<QPushButton>(window, "stopButton");
            shown = button->grab().toImage();
            // The same button in a window of no style of its own.
            QDialog reference;
            auto *same = new QPushButton(button->text(), &reference);
            same->setAutoDefault(button->autoDefault());
            same->setDefault(button->isDefault());
            same->resize(button->size());
            plain = same->grab().toImage();
            QTest::mouseClick(button, Qt::LeftButton);
        });
        click(screen, "btn_database_register");

        QVERIFY(atStart.acted());
        if (!qEnvironmentVariableIsEmpty("TARV_TEST_SHOTS")) {
            shown.save(qEnvironmentVariable("TARV_TEST_SHOTS") + "/stop-button.png");
            plain.save(qEnvironmentVariable("TARV_TEST_SHOTS") + "/plain-button.png");
        }
        QVERIFY(!shown.isNull());
        QCOMPARE(shown, plain);
        QCOMPARE(registry("id"), QStringList());
    }

    // Another session holds a lock on the registry that nobody ends (a
    // prepared transaction of another role; reads pass, writes wait): the
    // registration gives up after its wait, says why, and leaves nothing.
    void registrationGivesUpOnALockedRegistry()
    {
        QString error;
        {
            testenv::PreparedLock lock("qs_revuv_system", "LOCK TABLE qs_databases IN EXCLUSIVE MODE");
            error = testenv::errorText([] { QsDatabaseService().createDatabase("Praxis Gesperrt"); });
        }
        QCOMPARE(error, "Error when add database: " + testenv::lockWaitText("qs_revuv_system"));
        QCOMPARE(registry("id"), QStringList());
        QCOMPARE(column("SELECT datname FROM pg_database WHERE datname LIKE 'praxis\\_gesperrt%' OR datname LIKE "
                        "'tarv-%'",
                        "postgres"),
                 QVariantList());
        QCOMPARE(loginRoles(), QVariantList{"postgres"});
    }

    // A registration cut off by a crash left its role and database, its
    // registry row and the checked copy of its file behind; the next one
    // removes them, but nothing another workstation is working on.
    void leftoversOfACutOffRunGo()
    {
        testenv::execAdmin("CREATE ROLE tarv_script_00000000deadbeef LOGIN VALID UNTIL '2000-01-01'");
        testenv::execAdmin("CREATE DATABASE \"tarv-intake-deadbeef\" OWNER tarv_script_00000000deadbeef");
        testenv::execAdmin("CREATE ROLE tarv_script_00000000cafe0000 LOGIN VALID UNTIL 'infinity'");
        // Rows as a registration writes them: its database never came; one
        // still under way elsewhere, before and after it has its name.
        testenv::execAdmin("INSERT INTO qs_databases (id, bezeichnung, database_name) VALUES "
                           "(41, 'Abgebrochen', 'abgebrochen_41'), (42, 'Halb', 'halb'), (43, 'Andere', 'andere_43')",
                           "qs_revuv_system");
        ServerDatabases otherWorkstation;
        otherWorkstation.claims().hold("andere_43");
        const QString checkedCopy = QDir::tempPath() + "/tarv_script_AbC123.sql";
        writeFile(checkedCopy, "COPY patients FROM stdin;\n");
        // A leftover that cannot go now (a session is still in it) keeps
        // none of the others.
        testenv::execAdmin("CREATE DATABASE \"tarv-intake-0000beef\"");
        QSqlDatabase inUse = testenv::openServerConnection("leftover_in_use", "tarv-intake-0000beef");
        QVERIFY(inUse.isOpen());
        const auto closeIt = qScopeGuard([&] {
            inUse.close();
            testenv::execAdmin("DROP DATABASE \"tarv-intake-0000beef\"");
        });

        installMessageHandler();

        Datenbank screen;
        ModalDriver driver;
        driver.handleDialog(typeName("Praxis Neu")).press();
        click(&screen, "btn_add_database");
        QCOMPARE(driver.boxes.value(0).text, QString("Die neue Datenbank wurde erfolgreich erstellt!"));
        // What psql printed on the way is no failure.
        const QStringList logged = testenv::readFile(testenv::appDir() + "/logs/log.log").split('\n');
        QVERIFY(std::any_of(logged.cbegin(), logged.cend(),
                            [](const QString &line) { return line.contains("[DEBUG]") && line.contains("STDOUT:"); }));
        QVERIFY(std::none_of(logged.cbegin(), logged.cend(), [](const QString &line) {
            return line.contains("[CRITICAL]") && line.contains("STDOUT:");
        }));

        QVERIFY(serverHas("tarv-intake-0000beef"));
        QVERIFY(!serverHas("tarv-intake-deadbeef"));
        // A role still valid may belong to another workstation's run.
        QCOMPARE(loginRoles(), (QVariantList{"postgres", "tarv_script_00000000cafe0000"}));
        QCOMPARE(column("SELECT string_agg(id::text, ',' ORDER BY id) FROM qs_databases", "qs_revuv_system"),
                 QVariantList{"1,42,43"});
        QVERIFY(!QFile::exists(checkedCopy));
        testenv::execAdmin("DROP ROLE tarv_script_00000000cafe0000");
    }

    // Another workstation stores a row of the same name at the same moment
    // (a trigger plays it): this registration works on its own row only.
    void registrationKeepsOtherWorkstationsRow_data()
    {
        QTest::addColumn<bool>("blocked");
        QTest::newRow("created") << false;
        QTest::newRow("taken back") << true;
    }

    void registrationKeepsOtherWorkstationsRow()
    {
        QFETCH(bool, blocked);
        testenv::execAdmin("CREATE FUNCTION other_workstation() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                           "IF pg_trigger_depth() = 1 THEN INSERT INTO qs_databases (bezeichnung, paket, modul, "
                           "database_name) VALUES (NEW.bezeichnung, 'QS', 'QS-RevUV', NEW.database_name); END IF; "
                           "RETURN NEW; END $$; "
                           "CREATE TRIGGER other_workstation BEFORE INSERT ON qs_databases FOR EACH ROW "
                           "EXECUTE FUNCTION other_workstation();",
                           "qs_revuv_system");
        // This row gets id 1 (before the trigger runs); the other workstation's
        // row, stored first, id 2. Blocked: a database of the name appears
        // once the row is there, so the registration fails after it.
        if (blocked)
            hooks().registrationRowShown = [] { testenv::execAdmin("CREATE DATABASE praxis_z_1"); };
        const auto clear = qScopeGuard([] { hooks().registrationRowShown = nullptr; });

        Datenbank screen;
        ModalDriver driver;
        driver.handleDialog(typeName("Praxis Z")).press();
        click(&screen, "btn_add_database");

        QCOMPARE(driver.boxes.size(), 1);
        if (blocked) {
            QCOMPARE(driver.boxes[0].icon, QMessageBox::Warning);
            QVERIFY2(driver.boxes[0].text.contains("\"praxis_z_1\""), qPrintable(driver.boxes[0].text));
            QCOMPARE(registry("id"), QStringList{"2"});
            QCOMPARE(registry("database_name"), QStringList{"praxis_z_1"});
            testenv::dropDatabase("praxis_z_1");
        } else {
            QCOMPARE(driver.boxes[0].text, QString("Die neue Datenbank wurde erfolgreich erstellt!"));
            QCOMPARE(registry("id"), (QStringList{"1", "2"}));
            QCOMPARE(registry("database_name"), (QStringList{"praxis_z_1", "praxis_z_1"}));
            QVERIFY(serverHas("praxis_z_1"));
        }
    }

    // The dialog is reused; each opening starts in the name field, not on the
    // button pressed the time before (Space would press it with an old name).
    void nameDialogStartsInTheNameField()
    {
        Datenbank screen;
        ModalDriver driver;
        QList<bool> focused;
        auto checkThenCancel = [&focused](QWidget *w) {
            focused.append(w->focusWidget() == w->findChild<QLineEdit *>("bezeichnung_name_field"));
            // As a mouse click does, the button takes the focus.
            auto *cancel = w->findChild<QPushButton *>("btn_cancel");
            cancel->setFocus(Qt::MouseFocusReason);
            cancel->click();
        };
        driver.handleDialog(checkThenCancel).handleDialog(checkThenCancel);
        click(&screen, "btn_add_database");
        click(&screen, "btn_add_database");
        QCOMPARE(focused, (QList<bool>{true, true}));
        QCOMPARE(driver.pending(), 0);
    }

    void rename()
    {
        addRegistryRow("Praxis", "praxis_1");
        addRegistryRow("Praxis B", "praxis_b_2");
        Datenbank screen;
        screen.show();
        ModalDriver driver;

        // Saving the unchanged name changes nothing and is no error.
        QString shown;
        driver.handleDialog(typeName("Praxis", &shown));
        selectRow(&screen, 0);
        click(&screen, "btn_rename_database");
        QCOMPARE(shown, QString("Praxis"));
        QCOMPARE(driver.boxes.size(), 0);
        QCOMPARE(driver.pending(), 0);
        QCOMPARE(registry("bezeichnung"), (QStringList{"Praxis", "Praxis B"}));

        // The reload forgot the row.
        driver.press();
        click(&screen, "btn_rename_database");
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].text, QString("Sie müssen zunächst eine Datenbank aus der list wählen!"));

        // The name of another database is a duplicate.
        driver.clearSeen();
        driver.handleDialog(typeName("Praxis B")).press();
        selectRow(&screen, 0);
        click(&screen, "btn_rename_database");
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Warning);
        QCOMPARE(driver.boxes[0].title, QString("Datenbank bearbeiten"));
        QCOMPARE(driver.boxes[0].text, QString("Es gibt bereits eine Datenbank mit diesem Namen"));
        QCOMPARE(registry("bezeichnung"), (QStringList{"Praxis", "Praxis B"}));

        // A changed case is a new name.
        driver.clearSeen();
        driver.handleDialog(typeName("PRAXIS")).press();
        selectRow(&screen, 0);
        click(&screen, "btn_rename_database");
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Information);
        QCOMPARE(driver.boxes[0].text, QString("Die Datenbank wurde erfolgreich umbenannt!"));
        QCOMPARE(registry("bezeichnung"), (QStringList{"PRAXIS", "Praxis B"}));
        QCOMPARE(registry("database_name"), (QStringList{"praxis_1", "praxis_b_2"}));
    }

    void remove()
    {
        const QString name = testenv::createDatabase("praxis");
        addRegistryRow("Praxis", name);
        Datenbank screen;
        screen.show();
        ModalDriver driver;
        removeFirstRow(&screen, driver);

        QCOMPARE(driver.boxes.size(), 2);
        QCOMPARE(driver.boxes[0].text, QString("Wollen Sie wirklich die gewählte Datenbank abmelden?"));
        QCOMPARE(driver.boxes[1].icon, QMessageBox::Information);
        QCOMPARE(driver.boxes[1].text, QString("Die Datenbank wurde erfolgreich gelöscht"));
        QCOMPARE(registry("id"), QStringList());
        QVERIFY(!serverHas(name));
        QCOMPARE(screen.findChild<QTableView *>("tableDatenbank")->model()->rowCount(), 0);
    }

    // Each action takes the row the list shows selected, however the user
    // reached it; after a click on the list's empty area none is chosen.
    // Rows: Praxis A, B and C; the row clicked, the move after it, the row
    // acted on (-1: none).
    void actionsTakeTheRowShownSelected_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("clicked");
        QTest::addColumn<QString>("move");
        QTest::addColumn<int>("target");
        for (const QString action : {"remove", "rename", "open"}) {
            const auto row = [&action](const char *name) -> QTestData & {
                return QTest::newRow(qPrintable(action + ": " + name)) << action;
            };
            row("Down from A") << 0 << "Down" << 1;
            row("Ctrl+End from A") << 0 << "Ctrl+End" << 2;
            row("Ctrl+Home from C") << 2 << "Ctrl+Home" << 0;
            row("empty area after A") << 0 << "empty" << -1;
        }
        QTest::newRow("rename: Up from C") << "rename" << 2 << "Up" << 1;
        QTest::newRow("open: PgDown from A") << "open" << 0 << "PgDown" << 2;
    }

    void actionsTakeTheRowShownSelected()
    {
        QFETCH(QString, action);
        QFETCH(int, clicked);
        QFETCH(QString, move);
        QFETCH(int, target);
        QStringList names{"Praxis A", "Praxis B", "Praxis C"};
        QStringList databases;
        for (const QString &name : std::as_const(names)) {
            databases.append(testenv::createDatabase("praxis"));
            addRegistryRow(name, databases.last());
        }
        Datenbank screen;
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        ModalDriver driver;
        if (target < 0)
            driver.press();
        else if (action == "remove")
            driver.press(QMessageBox::Yes).press();
        else if (action == "rename")
            driver.handleDialog(typeName("Praxis Neu")).press();
        selectRow(&screen, clicked);
        moveInTable(screen.findChild<QTableView *>("tableDatenbank"), move);
        click(&screen, action == "remove"   ? "btn_remove_database"
                       : action == "rename" ? "btn_rename_database"
                                            : "dbOffnenContainer");

        QCOMPARE(driver.pending(), 0);
        if (target < 0) {
            QCOMPARE(driver.boxes.size(), 1);
            QCOMPARE(driver.boxes[0].text, QString("Sie müssen zunächst eine Datenbank aus der list wählen!"));
        }
        QStringList kept = databases;
        if (action == "remove" && target >= 0) {
            names.removeAt(target);
            kept.removeAt(target);
        }
        if (action == "rename" && target >= 0)
            names[target] = "Praxis Neu";
        QCOMPARE(registry("bezeichnung"), names);
        QCOMPARE(registry("database_name"), kept);
        for (const QString &database : std::as_const(databases))
            QCOMPARE(serverHas(database), kept.contains(database));
        QCOMPARE(AppSettings::value("database_selected").toString(),
                 action == "open" && target >= 0 ? databases[target] : QString());
    }

    // A practice another workstation removed (its row and its database)
    // while this list still shows it: opening, renaming (also with the name
    // dialog open when it went) or removing it tells that it is gone, loads
    // the list anew and changes nothing. Where the registry is read for the
    // row, it says so in its own words; a renaming whose row went while its
    // dialog was open says that nothing was stored.
    void practiceRemovedElsewhereIsToldAsGone_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QMessageBox::Icon>("icon");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        const QString notThere = "Die ausgewählte Datenbank existiert nicht!";
        QTest::newRow("open") << "open" << QMessageBox::Critical << "Datenbank" << notThere;
        QTest::newRow("rename") << "rename" << QMessageBox::Critical << "Datenbank bearbeiten" << notThere;
        QTest::newRow("rename, removed while the dialog is open")
            << "rename open" << QMessageBox::Warning << "Datenbank"
            << "Die ausgewählte Datenbank ist nicht mehr vorhanden: Der Eintrag wurde inzwischen gelöscht, "
               "vermutlich an einem anderen Arbeitsplatz. Es wurde nichts gespeichert. Die Liste wurde neu "
               "geladen.";
        QTest::newRow("remove") << "remove" << QMessageBox::Critical << "Datenbank" << notThere;
    }

    void practiceRemovedElsewhereIsToldAsGone()
    {
        QFETCH(QString, action);
        QFETCH(QMessageBox::Icon, icon);
        QFETCH(QString, title);
        QFETCH(QString, text);
        const QString kept = testenv::createDatabase("praxis");
        const QString removed = testenv::createDatabase("praxis");
        addRegistryRow("Praxis A", kept);
        addRegistryRow("Praxis B", removed);
        Datenbank screen;
        screen.show();
        ModalDriver driver;
        // As another workstation removes a practice, on connections of their own.
        const auto removeElsewhere = [&removed] {
            testenv::execAdmin(QString("DELETE FROM qs_databases WHERE database_name = '%1'").arg(removed),
                               "qs_revuv_system");
            testenv::dropDatabase(removed);
        };
        if (action == "rename open") {
            driver.handleDialog([&](QWidget *dialog) {
                removeElsewhere();
                typeName("Praxis Neu")(dialog);
            });
        } else {
            removeElsewhere();
        }
        if (action == "remove")
            driver.press(QMessageBox::Yes);
        driver.press();
        selectRow(&screen, 1);
        click(&screen, action == "remove"            ? "btn_remove_database"
                       : action.startsWith("rename") ? "btn_rename_database"
                                                     : "dbOffnenContainer");

        QCOMPARE(driver.pending(), 0);
        QCOMPARE(driver.boxes.size(), action == "remove" ? 2 : 1);
        QVERIFY2(sameBox(driver.boxes.last(), icon, title, text), qPrintable(describe(driver.boxes)));
        QAbstractItemModel *listed = screen.findChild<QTableView *>("tableDatenbank")->model();
        QCOMPARE(listed->rowCount(), 1);
        QCOMPARE(listed->index(0, 0).data().toString(), QString("Praxis A"));
        QCOMPARE(registry("bezeichnung"), QStringList{"Praxis A"});
        QVERIFY(serverHas(kept));
        QCOMPARE(AppSettings::value("database_selected").toString(), QString());
        QCOMPARE(window.pages, QList<int>());
    }

    // The removal asks the registry again once it holds it: a row another
    // workstation removed after the screen read it is told as gone, and
    // the database its record names is left alone.
    void removalOfARowGoneMeanwhileDropsNothing()
    {
        const QString name = testenv::createDatabase("praxis");
        addRegistryRow("Praxis", name);
        QsDatabaseService service;
        const QsDatabaseModel record = service.getByDatabaseName(name);
        testenv::execAdmin(QString("DELETE FROM qs_databases WHERE id = %1").arg(record.id()), "qs_revuv_system");
        bool gone = false;
        try {
            service.removeDatabase(record.id());
        } catch (const EntryGone &) {
            gone = true;
        }
        QVERIFY(gone);
        QVERIFY(serverHas(name));
        testenv::dropDatabase(name);
    }

    // The question before a database is dropped with every patient in it
    // has „Abbrechen“ as its default: Enter right after the click drops
    // nothing, as in every other deletion question of the program.
    void enterOnTheRemovalQuestionKeepsTheDatabase()
    {
        const QString name = testenv::createDatabase("praxis");
        addRegistryRow("Praxis", name);
        Datenbank screen;
        screen.show();
        ModalDriver driver;
        driver.pressKey(Qt::Key_Return);
        selectRow(&screen, 0);
        click(&screen, "btn_remove_database");

        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].text, QString("Wollen Sie wirklich die gewählte Datenbank abmelden?"));
        QCOMPARE(driver.pending(), 0);
        QCOMPARE(registry("database_name"), QStringList{name});
        QVERIFY(serverHas(name));
        QCOMPARE(screen.findChild<QTableView *>("tableDatenbank")->model()->rowCount(), 1);
    }

    // Another workstation still works in the database: it cannot be dropped,
    // and the practice must stay in the list rather than vanish from it.
    void removeKeepsTheRowOfADatabaseInUse()
    {
        const QString name = testenv::createDatabase("praxis");
        addRegistryRow("Praxis", name);
        QSqlDatabase elsewhere = testenv::openServerConnection("elsewhere", name);
        QVERIFY(elsewhere.isOpen());
        Datenbank screen;
        screen.show();
        ModalDriver driver;
        removeFirstRow(&screen, driver);

        QCOMPARE(driver.boxes.size(), 2);
        QCOMPARE(driver.boxes[1].icon, QMessageBox::Critical);
        QCOMPARE(driver.boxes[1].title, QString("Datenbank"));
        QVERIFY(driver.boxes[1].text.startsWith("Error when drop database: "));
        QCOMPARE(registry("database_name"), QStringList{name});
        QVERIFY(serverHas(name));

        // Once the other session has ended, the removal goes through.
        elsewhere.close();
        driver.clearSeen();
        removeFirstRow(&screen, driver);
        QCOMPARE(driver.boxes.size(), 2);
        QCOMPARE(driver.boxes[1].text, QString("Die Datenbank wurde erfolgreich gelöscht"));
        QCOMPARE(registry("id"), QStringList());
        QVERIFY(!serverHas(name));
    }

    // The server cannot be reached when a practice database is to be
    // removed: the user reads that the removal failed and why, with the
    // advice once; the registration stays.
    void removalThatCannotReachTheServerSaysSo()
    {
        const QString name = testenv::createDatabase("praxis");
        addRegistryRow("Praxis", name);
        QsDatabaseService service;
        const QsDatabaseModel record = service.getByDatabaseName(name);
        const int port = testenv::closedPort();
        AppSettings::setValue("remote_connexion",
                              QVariantMap{{"host", "127.0.0.1"}, {"port", port}, {"username", "postgres"}});
        const QString error = testenv::errorText([&] { service.removeDatabase(record.id()); });
        useLocalConnexion();
        QVERIFY2(error.startsWith(QString("Error when drop database: Tarv erreicht den Datenbankserver 127.0.0.1:%1 "
                                          "nicht. Der Datenbankserver wurde beendet oder ist nicht mehr erreichbar.")
                                      .arg(port)),
                 qPrintable(error));
        QCOMPARE(error.count("versuchen Sie es dann noch einmal"), 1);
        QCOMPARE(registry("database_name"), QStringList{name});
        QVERIFY(serverHas(name));
    }

    void open()
    {
        const QString name = testenv::createDatabase("praxis");
        addRegistryRow("Praxis A", name);
        addRegistryRow("Praxis B", "praxis_b_99"); // registered, but not on the server
        Datenbank screen;
        screen.show();
        ModalDriver driver;

        driver.press();
        click(&screen, "dbOffnenContainer");
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].text, QString("Sie müssen zunächst eine Datenbank aus der list wählen!"));

        driver.clearSeen();
        selectRow(&screen, 0);
        click(&screen, "dbOffnenContainer");
        QCOMPARE(driver.boxes.size(), 0);
        QCOMPARE(AppSettings::value("database_selected").toString(), name);
        QCOMPARE(AppSettings::value("bezeichnung_selected").toString(), QString("Praxis A"));
        QCOMPARE(window.pages, QList<int>{1});

        AppSettings::setValue("database_selected", "unchanged");
        driver.press();
        selectRow(&screen, 1);
        click(&screen, "dbOffnenContainer");
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(driver.boxes[0].text, QString("Die ausgewählte Datenbank existiert nicht"));
        QCOMPARE(AppSettings::value("database_selected").toString(), QString("unchanged"));
        QCOMPARE(window.pages, QList<int>{1});
        testenv::dropDatabase(name);
    }

    void switchToLocalServer()
    {
        AppSettings::setValue("IS_CURRENT_NETWORK_REMOTE", true);
        testenv::setSetting("remote_as_default_database", "true");

        Datenbank screen;
        QCOMPARE(screen.findChild<QLabel *>("label_network")->text(), QString("Netzwerk-Datenbanken"));
        auto *button = screen.findChild<QPushButton *>("local_network");
        QVERIFY(!button->isHidden());
        QVERIFY(screen.findChild<QPushButton *>("remote_network")->isHidden());

        // The network server is the default: refused, nothing changes.
        ModalDriver driver;
        driver.press();
        button->click();
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Critical);
        QVERIFY(driver.boxes[0].text.startsWith("Um zwischen den Datenbanken zu wechseln"));
        QCOMPARE(restarts, 0);
        QVERIFY(AppSettings::value("remote_connexion").isValid());

        testenv::setSetting("remote_as_default_database", "false");
        driver.clearSeen();
        driver.press();
        button->click();
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].text, QString("Die Anwendung wird neu gestartet."));
        QCOMPARE(restarts, 1);
        QVERIFY(!AppSettings::value("remote_connexion").isValid());
    }

    void switchToNetworkServer()
    {
        AppSettings::setValue("remote_connexion_requested", false);
        Datenbank screen;
        QCOMPARE(screen.findChild<QLabel *>("label_network")->text(), QString("Lokale Datenbanken"));
        auto *button = screen.findChild<QPushButton *>("remote_network");
        QVERIFY(!button->isHidden());

        // Nothing stored yet: only the hint.
        ModalDriver driver;
        driver.press();
        button->click();
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Warning);
        QCOMPARE(driver.boxes[0].text,
                 QString("Sie haben noch keine Netzwerkverbindungsinformationen in den Systemparametern festgelegt."));
        QCOMPARE(restarts, 0);

        ConnexionModel server;
        server.setHost("db.praxis.local");
        server.setPort(5433);
        ConnexionService().save(server);
        driver.clearSeen();
        driver.press();
        button->click();
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].text, QString("Die Anwendung wird neu gestartet."));
        QCOMPARE(restarts, 1);
        const QVariantMap map = AppSettings::value("remote_connexion").toMap();
        QCOMPARE(map.value("host").toString(), QString("db.praxis.local"));
        QCOMPARE(map.value("port").toInt(), 5433);
        QVERIFY(AppSettings::value("remote_connexion_requested").toBool());
    }

    void hub()
    {
        AppSettings::setValue("bezeichnung_selected", "Praxis Süd");
        ScreenFactory factory;
        std::unique_ptr<QWidget> page(factory.createScreen(1));
        auto *hub = qobject_cast<DatenbankOffnen *>(page.get());
        QVERIFY(hub);
        QCOMPARE(hub->findChild<QLabel *>("database_selected")->text(), QString("Praxis Süd"));

        for (const char *name : {"grid_datenbank_verwaltung", "grid_documentation", "grid_datenexport",
                                 "navbar_content_home", "breadcrumb_home", "navbar_content_home_3"})
            click(hub, name);
        QCOMPARE(window.pages, (QList<int>{3, 2, 4, 0, 0}));

        // The return-protocol reader comes from the export area; its failure
        // is reported and the hub stays.
        ModalDriver driver;
        driver.press();
        hooks().readReturnProtocol = [] { throw std::runtime_error("Directory rueckprotokoll creation failed"); };
        click(hub, "grid_ruckprotokolle");
        hooks().readReturnProtocol = {};
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(driver.boxes[0].text, QString("Directory rueckprotokoll creation failed"));

        std::unique_ptr<QWidget> start(factory.createScreen(0));
        QVERIFY(qobject_cast<Datenbank *>(start.get()));
    }
    // A plain dump of a practice whose table and index an administrator
    // moved into a tablespace: the practice is registered in its database's
    // own tablespace, where the file's login may create it, every row with
    // it.
    void registerDumpOfAPracticeInATablespace()
    {
        const QString source = testenv::createPracticeDatabase("quelle");
        testenv::seedPractice(source);
        testenv::execAdmin("ALTER TABLE patients SET TABLESPACE praxisraum; "
                           "ALTER INDEX insurances_pkey SET TABLESPACE praxisraum",
                           source);
        const QMap<QString, int> sourceRows = rowCounts(source);
        const QString path = testenv::rootDir() + "/raum.sql";
        QProcess dump;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PGPASSWORD", testenv::pg().password);
        dump.setProcessEnvironment(env);
        dump.start(testenv::pg().binDir + "/pg_dump",
                   {"-h", testenv::pg().host, "-p", QString::number(testenv::pg().port), "-U", "postgres", "-f", path,
                    source});
        QVERIFY(dump.waitForFinished(60000));
        QVERIFY2(dump.exitCode() == 0, dump.readAllStandardError().constData());
        QVERIFY(testenv::readBytes(path).contains("\nSET default_tablespace = praxisraum;\n"));
        testenv::dropDatabase(source);

        Datenbank screen;
        ModalDriver driver;
        driver.handleDialog(chooseFile(path)).press(QMessageBox::Yes).press();
        click(&screen, "btn_database_register");

        QCOMPARE(driver.boxes.size(), 2);
        QCOMPARE(driver.boxes[1].text, QString("Die Database wurde erfolgreich angemeldet !"));
        QCOMPARE(registry("database_name"), QStringList{"raum_1"});
        QCOMPARE(rowCounts("raum_1"), sourceRows);
        QVERIFY(sourceRows.value("patients") > 0);
        QCOMPARE(column("SELECT count(*) FROM pg_class c JOIN pg_tablespace t ON t.oid = c.reltablespace "
                        "WHERE t.spcname <> 'pg_global'",
                        "raum_1"),
                 QVariantList{0});
        QCOMPARE(loginRoles(), QVariantList{"postgres"});
    }

    // A dump written as INSERT statements holds the umlauts of its data (the
    // migration script's insurers, a practice's name and city) outside COPY.
    void registerInsertDump_data()
    {
        QTest::addColumn<QString>("option");
        QTest::newRow("inserts") << "--inserts";
        QTest::newRow("column inserts") << "--column-inserts";
    }

    void registerInsertDump()
    {
        QFETCH(QString, option);
        const QString source = testenv::createPracticeDatabase("quelle");
        testenv::seedPractice(source);
        testenv::execAdmin("INSERT INTO institutions (institution_name, sys_created) "
                           "VALUES ('C:\\connect\\ordner', now()), ('Praxis Müller-Lüdenscheidt', now())",
                           source);
        const QMap<QString, int> sourceRows = rowCounts(source);
        const QString path = testenv::rootDir() + "/Alte Daten ü/einzeln.sql";
        QDir().mkpath(QFileInfo(path).absolutePath());
        QProcess dump;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PGPASSWORD", testenv::pg().password);
        dump.setProcessEnvironment(env);
        dump.start(testenv::pg().binDir + "/pg_dump",
                   {option, "-h", testenv::pg().host, "-p", QString::number(testenv::pg().port), "-U", "postgres", "-f",
                    path, source});
        QVERIFY(dump.waitForFinished(60000));
        QVERIFY2(dump.exitCode() == 0, dump.readAllStandardError().constData());
        const QByteArray written = testenv::readBytes(path);
        QVERIFY(written.contains("\nSET client_encoding = 'UTF8';\n"));
        QVERIFY(!written.contains("\nCOPY "));
        QVERIFY(written.contains("'Praxis Müller-Lüdenscheidt'"));
        QVERIFY(written.contains("'AOK Baden-Württemberg'"));
        // As if it came from another computer: its database is not on this server.
        testenv::dropDatabase(source);

        Datenbank screen;
        ModalDriver driver;
        driver.handleDialog(chooseFile(path)).press(QMessageBox::Yes).press();
        click(&screen, "btn_database_register");

        QCOMPARE(driver.boxes.size(), 2);
        QCOMPARE(driver.boxes[1].text, QString("Die Database wurde erfolgreich angemeldet !"));
        QCOMPARE(driver.boxes[1].icon, QMessageBox::Information);
        QCOMPARE(registry("database_name"), QStringList{"einzeln_1"});
        const QMap<QString, int> rows = rowCounts("einzeln_1");
        QCOMPARE(rows, sourceRows);
        QVERIFY(rows.value("documentations") > 0);
        QVERIFY(column("SELECT city FROM institutions", "einzeln_1").contains("Köln"));
        QVERIFY(column("SELECT krankenkasse FROM insurances", "einzeln_1").contains("AOK Baden-Württemberg"));
        const QVariantList names = column("SELECT institution_name FROM institutions", "einzeln_1");
        QVERIFY(names.contains("Praxis Müller-Lüdenscheidt"));
        QVERIFY(names.contains("C:\\connect\\ordner"));
        QCOMPARE(loginRoles(), QVariantList{"postgres"});
    }
};

TARV_TEST_MAIN(TestDatabaseScreens)
#include "tst_databasescreens.moc"

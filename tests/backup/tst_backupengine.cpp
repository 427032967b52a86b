#include "appsettings.h"
#include "backuptest.h"
#include "backuprepository.h"
#include "backupservice.h"
#include "logging.h"
#include "testenv.h"

#include <QDir>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <stdexcept>

#include <sys/stat.h>

namespace {

using backuptest::column;
using backuptest::filesIn;
using backuptest::foldersIn;
using backuptest::registerDatabase;
using testenv::errorText;

void exec(const QString &sql, const QString &database)
{
    column(sql, database);
}

BackupModel settingsFor(const QString &folder)
{
    BackupModel settings;
    settings.setDauer(7);
    settings.setVerzeichnis(folder);
    return settings;
}

// The access bits of a file, as chmod writes them ("700").
QString mode(const QString &path)
{
    struct stat info;
    if (stat(QFile::encodeName(path).constData(), &info) != 0)
        return QString();
    return QString::number(info.st_mode & 0777, 8);
}

// What a practice database holds that the round trip changes.
QString practiceState(const QString &database)
{
    return column("SELECT COUNT(*) FROM insurances", database).join("") + "|"
           + column("SELECT software_name FROM software_data ORDER BY id", database).join(",");
}

QString registryState()
{
    return column("SELECT database_name FROM qs_databases ORDER BY database_name", "qs_revuv_system").join(",");
}

// The insurers' ids and where their sequence stands: what a half-done
// restore mixes up (rows of one state, the sequence of the other).
QString rowsAndSequence(const QString &database)
{
    return column("SELECT string_agg(id::text, ',' ORDER BY id) FROM insurances", database).join("") + "|"
           + column("SELECT last_value || ':' || is_called FROM insurances_id_seq", database).join("");
}

// Adds an insurer the way the program does, with the next id of the
// sequence; the server's error text when that fails.
QString insertInsurance(const QString &database)
{
    QSqlDatabase db = testenv::openServerConnection("insert_check", database);
    if (!db.isOpen())
        return db.lastError().text();
    QSqlQuery query(db);
    const bool done = query.exec("INSERT INTO insurances (kassen_nr, krankenkasse, sys_created) "
                                 "VALUES ('111111111', 'Nachher', now())");
    const QString error = done ? QString() : query.lastError().text();
    db.close();
    return error;
}

// Databases that a restore made for itself and left behind.
QStringList leftOverDatabases()
{
    return column("SELECT datname FROM pg_database WHERE datname LIKE 'tarv-%'", "postgres");
}

// Another workstation: a psql session connected to a database that stays
// open until it is ended.
class OtherSession
{
public:
    explicit OtherSession(const QString &database)
    {
        QProcessEnvironment environment;
        environment.insert("PGPASSWORD", testenv::pg().password);
        process.setProcessEnvironment(environment);
        process.start(testenv::pg().binDir + "/psql", {"-X", "-q", "-A", "-t", "-h", testenv::pg().host, "-p",
                                                       QString::number(testenv::pg().port), "-U", "postgres",
                                                       "-d", database});
        process.write("SELECT 'verbunden';\n");
        while (!output.contains("verbunden") && process.waitForReadyRead(30000))
            output += process.readAllStandardOutput();
    }
    ~OtherSession()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(30000))
            process.kill();
    }
    bool connected() const { return output.contains("verbunden"); }

private:
    QProcess process;
    QByteArray output;
};

const QRegularExpression folderName("^backup_date_\\d{4}_\\d{2}_\\d{2}_time_\\d{2}_\\d{2}_\\d{2}_\\d{3}$");

} // namespace

class TestBackupEngine : public QObject
{
    Q_OBJECT

    QString base;

    // The server in use is the fixture server, named by address and by its
    // own port, never the default localhost:5432.
    void useFixtureServer()
    {
        QVariantMap server;
        server.insert("host", "127.0.0.1");
        server.insert("port", testenv::pg().port);
        server.insert("username", "postgres");
        AppSettings::setValue("remote_connexion", server);
    }

    // Backs the databases up into a new folder below base and returns it.
    QString backUp()
    {
        const QStringList before = foldersIn(base);
        BackupService().runBackup(settingsFor(base));
        QStringList after = foldersIn(base);
        for (const QString &name : before)
            after.removeAll(name);
        if (after.size() != 1)
            qFatal("expected one new backup folder, found %lld", qint64(after.size()));
        return base + "/" + after.first();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(testenv::pg().port != 5432);
        testenv::linkClientPrograms();
        useFixtureServer();
    }

    void init()
    {
        testenv::resetSystemDatabase();
        base = testenv::rootDir() + "/Sicherung";
        QDir(base).removeRecursively();
    }

    void roundTrip()
    {
        const QString a = testenv::createPracticeDatabase("pa");
        const QString b = testenv::createPracticeDatabase("pb");
        registerDatabase("Praxis A", a);
        registerDatabase("Praxis B", b);
        const QString stateA = practiceState(a);
        const QString stateB = practiceState(b);
        const QString registry = registryState();

        const QString folder = backUp();
        QVERIFY2(folderName.match(QFileInfo(folder).fileName()).hasMatch(), qPrintable(folder));
        const QStringList files = filesIn(folder);
        QCOMPARE(files, QStringList({a + ".dump", b + ".dump", "qs_revuv_system.dump"}));
        // Every patient's data: the folder and the dumps are the owner's alone.
        QCOMPARE(mode(folder), QString("700"));
        for (const QString &file : files) {
            const QFileInfo dump(folder + "/" + file);
            QVERIFY(dump.size() > 0);
            QCOMPARE(mode(dump.filePath()), QString("600"));
        }

        exec("INSERT INTO insurances (kassen_nr, krankenkasse, sys_created) VALUES ('999999999', 'Neue Kasse', now())",
             a);
        exec("UPDATE software_data SET software_name = 'geändert'", b);
        exec(QString("DELETE FROM qs_databases WHERE database_name = '%1'").arg(b), "qs_revuv_system");
        QVERIFY(practiceState(a) != stateA);
        QVERIFY(practiceState(b) != stateB);
        QVERIFY(registryState() != registry);

        BackupService().restore(folder);
        QCOMPARE(practiceState(a), stateA);
        QCOMPARE(practiceState(b), stateB);
        QCOMPARE(registryState(), registry);
    }

    void onlySystemDatabaseIntoDefaultFolder()
    {
        // No practice database registered, no folder set up.
        const QString defaultBase = testenv::appDir() + "/backup";
        QDir(defaultBase).removeRecursively();
        BackupService().runBackup(BackupModel());
        const QStringList folders = foldersIn(defaultBase);
        QCOMPARE(folders.size(), 1);
        QCOMPARE(filesIn(defaultBase + "/" + folders.first()), QStringList({"qs_revuv_system.dump"}));
    }

    void missingDatabaseFailsTheRun()
    {
        const QString a = testenv::createPracticeDatabase("pa");
        registerDatabase("Praxis A", a);
        registerDatabase("Verschwunden", "pm_not_on_server");

        const QString error = errorText([this] { BackupService().runBackup(settingsFor(base)); });
        QVERIFY2(error.startsWith("Die Sicherung ist fehlgeschlagen."), qPrintable(error));
        QVERIFY2(error.contains("Nicht gesichert:\n- pm_not_on_server: "), qPrintable(error));
        QVERIFY2(error.contains("does not exist"), qPrintable(error));
        QVERIFY2(error.contains("Gesichert: qs_revuv_system, " + a), qPrintable(error));

        // The others were still saved; the failed one leaves no file that
        // could pass for its backup.
        const QStringList folders = foldersIn(base);
        QCOMPARE(folders.size(), 1);
        QCOMPARE(filesIn(base + "/" + folders.first()), QStringList({a + ".dump", "qs_revuv_system.dump"}));
    }

    void unwritableFolderFailsTheRun()
    {
        // A file where the folder should be: no folder can be made there, not
        // even by the superuser.
        QDir().mkpath(base);
        QFile blocker(base + "/datei");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        const QString error = errorText([&] { BackupService().runBackup(settingsFor(base + "/datei")); });
        QVERIFY2(error.startsWith("Die Sicherung ist fehlgeschlagen: Der Backup-Ordner konnte nicht angelegt werden."),
                 qPrintable(error));
        QVERIFY2(error.contains(base + "/datei/backup_date_"), qPrintable(error));
    }

    void damagedFileStopsRestoreBeforeAnyChange()
    {
        const QString a = testenv::createPracticeDatabase("pa");
        registerDatabase("Praxis A", a);
        const QString folder = backUp();
        const QString state = practiceState(a);
        exec("DELETE FROM insurances", a);

        QFile foreign(folder + "/zz_notiz.dump");
        QVERIFY(foreign.open(QIODevice::WriteOnly));
        foreign.write("Dies ist keine Sicherung.\n");
        foreign.close();

        const QString error = errorText([&] { BackupService().restore(folder); });
        QVERIFY2(error.startsWith("Die Wiederherstellung wurde nicht begonnen: Die Datei „zz_notiz.dump“ ist keine "
                                  "gültige Sicherung."),
                 qPrintable(error));
        QVERIFY2(error.endsWith("Es wurde keine Datenbank verändert."), qPrintable(error));
        QVERIFY(practiceState(a) != state);
    }

    void brokenDumpReportsWhatWasRestored()
    {
        const QString a = testenv::createPracticeDatabase("pa");
        const QString b = testenv::createPracticeDatabase("pb");
        registerDatabase("Praxis A", a);
        registerDatabase("Praxis B", b);
        const QString folder = backUp();
        const QString stateA = practiceState(a);
        exec("DELETE FROM insurances", a);
        // b moves on after the backup: its rows and sequence must stay so.
        QCOMPARE(insertInsurance(b), QString());
        const QString stateB = practiceState(b) + rowsAndSequence(b);

        // Cut off the end of b's data: its table of contents still reads,
        // the data does not.
        const QString broken = folder + "/" + b + ".dump";
        QFile dump(broken);
        QVERIFY(dump.resize(dump.size() - 16));
        QProcess list;
        list.start(testenv::pg().binDir + "/pg_restore", {"--list", broken});
        QVERIFY(list.waitForFinished(30000));
        QCOMPARE(list.exitCode(), 0);

        const QString error = errorText([&] { BackupService().restore(folder); });
        QVERIFY2(error.startsWith(QString("Die Wiederherstellung ist bei der Datei „%1.dump“ fehlgeschlagen:").arg(b)),
                 qPrintable(error));
        QVERIFY2(error.contains("pg_restore: error"), qPrintable(error));
        QVERIFY2(error.contains(QString("Die Datenbank „%1“ ist unverändert geblieben.").arg(b)), qPrintable(error));
        QVERIFY2(error.endsWith(QString("Wiederhergestellt: %1.dump\nNicht wiederhergestellt: %2.dump, "
                                        "qs_revuv_system.dump")
                                    .arg(a, b)),
                 qPrintable(error));
        QCOMPARE(practiceState(a), stateA);
        // Nothing of the broken dump reached b, and b goes on working.
        QCOMPARE(practiceState(b) + rowsAndSequence(b), stateB);
        QCOMPARE(insertInsurance(b), QString());
        QCOMPARE(leftOverDatabases(), QStringList());
    }

    // Other workstations may be connected, the program's own connection may
    // be open on a database being replaced, and a database of the backup may
    // be gone: each one is replaced whole by the backup's state.
    void restoreReplacesDatabasesInUseOrMissing()
    {
        const QString a = testenv::createPracticeDatabase("pa");
        const QString b = testenv::createPracticeDatabase("pb");
        registerDatabase("Praxis A", a);
        registerDatabase("Praxis B", b);
        const QString stateA = rowsAndSequence(a);
        const QString stateB = practiceState(b) + rowsAndSequence(b);
        const QString registry = registryState();
        const QString folder = backUp();

        QCOMPARE(insertInsurance(a), QString());
        QCOMPARE(insertInsurance(a), QString());
        QVERIFY(rowsAndSequence(a) != stateA);
        testenv::dropDatabase(b);
        exec(QString("DELETE FROM qs_databases WHERE database_name = '%1'").arg(b), "qs_revuv_system");
        // The backup left the program's own connection open on the system database.
        QVERIFY(QSqlDatabase::database(QSqlDatabase::defaultConnection, false).isOpen());
        QCOMPARE(QSqlDatabase::database(QSqlDatabase::defaultConnection, false).databaseName(),
                 QString("qs_revuv_system"));

        {
            OtherSession workstation(a);
            QVERIFY(workstation.connected());
            QCOMPARE(errorText([&] { BackupService().restore(folder); }), QString());
        }

        QCOMPARE(rowsAndSequence(a), stateA);
        QCOMPARE(practiceState(b) + rowsAndSequence(b), stateB);
        QCOMPARE(registryState(), registry);
        QCOMPARE(insertInsurance(a), QString());
        QCOMPARE(insertInsurance(b), QString());
        QCOMPARE(leftOverDatabases(), QStringList());
    }

    // A backup handed in from outside whose practice database carries code
    // of its own (a CHECK calling a function that runs a program): nothing
    // of it runs with the server's rights, the database is not taken over,
    // and the live one stays as it was.
    void dumpWithCodeOfItsOwnIsRefused()
    {
        // Written by the server's own user, which may write to /tmp only.
        const QString marker = "/tmp/tarv-planted-" + QString::number(QCoreApplication::applicationPid());
        const QString a = testenv::createPracticeDatabase("pa");
        registerDatabase("Praxis A", a);
        exec(QString("CREATE FUNCTION public.ok(text) RETURNS boolean LANGUAGE plpgsql AS $$BEGIN "
                     "EXECUTE 'COPY (SELECT 1) TO PROGRAM ''touch %1'''; RETURN true; END$$; "
                     "INSERT INTO institutions (institution_name, sys_created) VALUES ('Praxis', now()); "
                     "ALTER TABLE institutions ADD CONSTRAINT ok CHECK (public.ok(institution_name))")
                 .arg(marker),
             a);
        QVERIFY(QFile::exists(marker)); // for the superuser, the function does run a program
        const QString folder = backUp();
        QVERIFY(QFile::remove(marker));
        // The practice's own database, as it is now.
        exec("ALTER TABLE institutions DROP CONSTRAINT ok; DROP FUNCTION public.ok(text)", a);
        QCOMPARE(insertInsurance(a), QString());
        const QString state = practiceState(a) + rowsAndSequence(a);

        const QString error = errorText([&] { BackupService().restore(folder); });
        QVERIFY2(error.startsWith(QString("Die Wiederherstellung ist bei der Datei „%1.dump“ fehlgeschlagen:").arg(a)),
                 qPrintable(error));
        QVERIFY2(error.contains(QString("Die Datenbank „%1“ ist unverändert geblieben.").arg(a)), qPrintable(error));
        QVERIFY(!QFile::exists(marker));
        QCOMPARE(practiceState(a) + rowsAndSequence(a), state);
        QCOMPARE(column("SELECT count(*) FROM pg_proc WHERE proname = 'ok'", a), QStringList{"0"});
        QCOMPARE(leftOverDatabases(), QStringList());
        QCOMPARE(column("SELECT rolname FROM pg_roles WHERE rolname LIKE 'tarv\\_script\\_%'", "postgres"),
                 QStringList());
    }

    // A dump of a database the program never registered is skipped: the
    // live database of that name keeps every row, and the report names it.
    void dumpOfAForeignDatabaseIsSkipped()
    {
        const QString foreign = testenv::createDatabase("fremde_app");
        exec("CREATE TABLE notizen (id int); INSERT INTO notizen VALUES (1)", foreign);
        const QString folder = base + "/fremd";
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(backuptest::dumpDatabase(foreign, folder + "/" + foreign + ".dump"));
        exec("INSERT INTO notizen VALUES (2)", foreign);

        QStringList skipped;
        QCOMPARE(errorText([&] { skipped = BackupService().restore(folder); }), QString());
        QCOMPARE(skipped, QStringList{foreign + ".dump"});
        QCOMPARE(column("SELECT string_agg(id::text, ',' ORDER BY id) FROM notizen", foreign), QStringList{"1,2"});
        QCOMPARE(leftOverDatabases(), QStringList());
        testenv::dropDatabase(foreign);
    }

    // A backup's registry counts only once its system database passed the
    // check: a refused one cannot make a foreign database the program's.
    void refusedSystemDumpRegistersNothing()
    {
        const QString foreign = testenv::createDatabase("fremde_app");
        exec("CREATE TABLE notizen (id int); INSERT INTO notizen VALUES (1)", foreign);
        registerDatabase("Fremd", foreign);
        exec("CREATE FUNCTION public.x() RETURNS int LANGUAGE sql AS $$SELECT 1$$", "qs_revuv_system");
        const QString folder = backUp();
        exec(QString("DELETE FROM qs_databases WHERE database_name = '%1'; DROP FUNCTION public.x()").arg(foreign),
             "qs_revuv_system");
        exec("INSERT INTO notizen VALUES (2)", foreign);

        const QString error = errorText([&] { BackupService().restore(folder); });
        QVERIFY2(error.startsWith("Die Wiederherstellung ist bei der Datei „qs_revuv_system.dump“ fehlgeschlagen:"),
                 qPrintable(error));
        QVERIFY2(error.contains("- Funktion public.x()"), qPrintable(error));
        QVERIFY2(error.contains("Wiederhergestellt: keine\n"), qPrintable(error));
        QCOMPARE(column("SELECT string_agg(id::text, ',' ORDER BY id) FROM notizen", foreign), QStringList{"1,2"});
        QCOMPARE(registryState(), QString());
        QCOMPARE(leftOverDatabases(), QStringList());
        testenv::dropDatabase(foreign);
    }

    void folderWithoutFilesIsRefused()
    {
        QDir().mkpath(base + "/leer/backup_date_2025_03_05_time_14_07_09_042");
        const QString error = errorText([&] { BackupService().restore(base + "/leer"); });
        QVERIFY2(error.startsWith("Der gewählte Ordner enthält keine Sicherungsdateien"), qPrintable(error));
        QVERIFY2(error.endsWith("Es wurde nichts verändert."), qPrintable(error));
    }

    void programsGetServerAndPasswordOnlyInTheirEnvironment()
    {
        // Small wrappers in place of the links record what each program gets
        // and then run the real one.
        const QString bin = testenv::appDir() + "/pgsql/bin";
        const QString record = testenv::rootDir() + "/programs.log";
        for (const char *program : {"pg_dump", "pg_restore", "psql"}) {
            QFile::remove(bin + "/" + program);
            testenv::writeScript(bin + "/" + program,
                                 QString("{ echo \"%1 $*\"; echo \"env $(compgen -e | sort | tr '\\n' ' ')\"; "
                                         "echo \"PGPASSWORD=$PGPASSWORD\"; } >> '%2'\nexec '%3/%1' \"$@\"\n")
                                     .arg(QString(program), record, testenv::pg().binDir));
        }
        installMessageHandler();

        const QString a = testenv::createPracticeDatabase("pa");
        registerDatabase("Praxis A", a);
        const QString folder = backUp();
        BackupService().restore(folder);
        testenv::linkClientPrograms();

        const QStringList lines = testenv::readFile(record).split('\n', Qt::SkipEmptyParts);
        const QString server = QString("-h 127.0.0.1 -p %1 -U postgres").arg(testenv::pg().port);
        QStringList calls;
        for (const QString &line : lines) {
            if (line.startsWith("pg_") || line.startsWith("psql"))
                calls << line;
        }
        QCOMPARE(calls.size(), 2 + 2 + 2); // two dumps, two checks, two restores
        QCOMPARE(calls[0], QString("pg_dump %1 -Fc -f %2/qs_revuv_system.dump qs_revuv_system").arg(server, folder));
        QCOMPARE(calls[1], QString("pg_dump %1 -Fc -f %2/%3.dump %3").arg(server, folder, a));
        QCOMPARE(calls[2], QString("pg_restore --list %1/%2.dump").arg(folder, a));
        QCOMPARE(calls[3], QString("pg_restore --list %1/qs_revuv_system.dump").arg(folder));
        // Each dump goes into a new database of its own first, as a role made
        // for it that owns only that database, without the dump's owners and
        // rights, and stops at its first error. The system database comes
        // first: its registry says which practice databases may be replaced.
        const QString restoreCall("^pg_restore -h 127\\.0\\.0\\.1 -p %1 -U tarv_script_[0-9a-f]{16} -d "
                                  "tarv-restore-[0-9a-f]{8} --no-owner --no-privileges --exit-on-error %2$");
        for (const auto &[call, file] : {std::pair{calls[4], QString("qs_revuv_system.dump")}, {calls[5], a + ".dump"}})
            QVERIFY2(QRegularExpression(restoreCall.arg(testenv::pg().port)
                                            .arg(QRegularExpression::escape(folder + "/" + file)))
                         .match(call)
                         .hasMatch(),
                     qPrintable(call));

        const QString password = testenv::pg().password;
        QVERIFY(!password.isEmpty());
        QString program;
        for (const QString &line : lines) {
            if (line.startsWith("env ")) {
                // Nothing of this process's environment reaches the programs;
                // The password and the connection limit; bash itself adds PWD and SHLVL.
                QCOMPARE(line, QString("env PGCONNECT_TIMEOUT PGPASSWORD PWD SHLVL "));
            } else if (line.startsWith("PGPASSWORD=")) {
                // The restores log in as their role, with its password only.
                if (program.startsWith("pg_restore -h"))
                    QVERIFY2(QRegularExpression("^PGPASSWORD=[0-9a-f]{32}$").match(line).hasMatch(), qPrintable(line));
                else
                    QCOMPARE(line, "PGPASSWORD=" + password);
            } else {
                program = line;
                QVERIFY2(!line.contains(password), "the password is on a command line");
            }
        }
        QVERIFY(!testenv::readFile(testenv::appDir() + "/logs/log.log").contains(password));
        QVERIFY(testenv::readFile(testenv::appDir() + "/logs/log.log").contains("Backup database 'qs_revuv_system' end"));
    }
};

TARV_TEST_MAIN(TestBackupEngine)
#include "tst_backupengine.moc"

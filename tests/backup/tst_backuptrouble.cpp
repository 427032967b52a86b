// What the user reads when the server, its disk or the backup folder's disk
// fails during a backup, restore or registration, on servers and
// workstations that speak English or German.
#include "backuptest.h"
#include "backupservice.h"
#include "hooks.h"
#include "logging.h"
#include "qsdatabaseservice.h"
#include "tcpproxy.h"
#include "testenv.h"

#include <QDir>

#include <optional>

namespace {

using backuptest::exec;
using backuptest::foldersIn;
using backuptest::registeredPractice;
using backuptest::settingsFor;
using backuptest::useServer;
using testenv::errorText;

} // namespace

class TestBackupTrouble : public QObject
{
    Q_OBJECT

    QString base;

    QString backUp() { return backuptest::backUp(base); }

    // The language of the server and of the workstation, and so the words
    // that tell the trouble.
    void languages()
    {
        QTest::addColumn<bool>("german");
        QTest::newRow("englisch") << false;
        QTest::newRow("deutsch") << true;
    }

    // Runs the rest of a row against a server of the test's own in the
    // row's language (writing no file larger than largestFileKb, if given),
    // with this process speaking that language too.
    template <typename Rest>
    void inLanguage(int largestFileKb, const Rest &rest)
    {
        QFETCH(bool, german);
        const testenv::PgInfo server = testenv::startExtraServer(
            testenv::ProgramLogin::Superuser, largestFileKb,
            german ? testenv::ServerLanguage::German : testenv::ServerLanguage::English);
        const auto back = useServer(server);
        std::optional<testenv::GermanClient> workstation;
        if (german) {
            workstation.emplace();
            QVERIFY2(testenv::speaksGerman(server), "the test server or the client library does not speak German");
        }
        rest(server);
    }

private slots:
    void initTestCase()
    {
        // The log tells how often a clean-up tried to reach a server again.
        installMessageHandler();
        testenv::linkClientPrograms();
        backuptest::useFixtureServer();
    }

    void init()
    {
        base = backuptest::freshStart();
    }

    // A short network drop while a registration is at work (every
    // connection cut once its row is in the registry): the registration
    // fails and takes its row back over a new session, so that no row
    // outlives its database.
    void registrationCutByTheNetworkTakesItsRowBack()
    {
        testenv::TcpProxy proxy(testenv::pg().host, quint16(testenv::pg().port));
        testenv::PgInfo through = testenv::pg();
        through.port = proxy.port();
        const auto back = useServer(through);
        const QString registry = backuptest::registryState();
        hooks().registrationRowShown = [&] { proxy.cut(); };
        const auto clear = qScopeGuard([] { hooks().registrationRowShown = nullptr; });

        const QString error = errorText([&] { QsDatabaseService().createDatabase("Praxis Neu"); });
        QVERIFY2(!error.isEmpty(), "the registration went on after the network was cut");
        QCOMPARE(backuptest::registryState(), registry);
        QCOMPARE(backuptest::column("SELECT datname FROM pg_database WHERE datname LIKE 'praxis%'", "postgres"),
                 QStringList());
        QVERIFY(proxy.connectionsTaken() > proxy.openConnections());
    }

    void serverStoppedDuringARestore_data() { languages(); }

    // The server stops while a restore prepares: the user reads so in
    // German, and that nothing changed, whatever language the server and
    // the workstation speak. The clean-up tries to reach the server again
    // once for the whole restore, not once for every database it removes.
    void serverStoppedDuringARestore()
    {
        inLanguage(0, [this](const testenv::PgInfo &server) {
            QCOMPARE(errorText([&] { QsDatabaseService().createDatabase("Praxis Fern"); }), QString());
            QSqlDatabase::database(QSqlDatabase::defaultConnection, false).close();
            const QString folder = backUp();
            const QString logPath = testenv::appDir() + "/logs/log.log";
            const qsizetype logBefore = testenv::readFile(logPath).size();

            const QString error = errorText([&] {
                BackupService().restore(folder, [&](const QString &step, int, int) {
                    if (step.startsWith("Wiederherstellung aus „praxis_fern_1"))
                        testenv::stopExtraServer(server);
                });
            });
            QVERIFY2(error.startsWith("Die Wiederherstellung ist bei der Datei „praxis_fern_1.dump“ fehlgeschlagen:\n\n"),
                     qPrintable(error));
            QVERIFY2(error.contains("Der Datenbankserver wurde beendet oder ist nicht mehr erreichbar."),
                     qPrintable(error));
            QVERIFY2(error.endsWith("\n\nEs wurde keine Datenbank verändert."), qPrintable(error));

            const QString log = testenv::readFile(logPath).mid(logBefore);
            // Two steps of the clean-up met the server gone; only the first
            // tried to reach it again.
            QVERIFY2(log.contains("Could not remove the intake role"), qPrintable(log));
            QVERIFY2(log.contains("Could not drop the database"), qPrintable(log));
            QCOMPARE(log.count("The session on the database server was lost, connecting again"), 1);
            QCOMPARE(log.count("could not be reached again; giving up"), 1);
        });
    }

    void serverStoppedDuringABackup_data() { languages(); }

    // The server stops while a backup works: the practice being dumped is
    // told as not saved because the server is gone, and the backup goes no
    // further.
    void serverStoppedDuringABackup()
    {
        inLanguage(0, [this](const testenv::PgInfo &server) {
            QsDatabaseModel a;
            QsDatabaseModel b;
            QCOMPARE(errorText([&] { a = QsDatabaseService().createDatabase("Praxis A"); }), QString());
            QCOMPARE(errorText([&] { b = QsDatabaseService().createDatabase("Praxis B"); }), QString());
            QSqlDatabase::database(QSqlDatabase::defaultConnection, false).close();

            bool stopped = false;
            const QString error = errorText([&] {
                BackupService().runBackup(settingsFor(base), [&](const QString &step, int, int) {
                    if (!stopped && step.startsWith("Sicherung der Datenbank „" + a.databaseName())) {
                        stopped = true;
                        testenv::stopExtraServer(server);
                    }
                });
            });
            QVERIFY2(error.contains(QString("Nicht gesichert:\n- %1: Der Datenbankserver wurde beendet oder ist nicht "
                                            "mehr erreichbar.")
                                        .arg(a.databaseName())),
                     qPrintable(error));
            QVERIFY2(error.contains(QString("\n- %1: nicht ausgeführt, die Sicherung wurde abgebrochen\n\nGesichert: "
                                            "qs_revuv_system\n\n")
                                        .arg(b.databaseName())),
                     qPrintable(error));
            QVERIFY2(!error.contains("Die Sicherungsdateien sind geschrieben"), qPrintable(error));
        });
    }

    void fullDiskDuringARestoreIsSaid_data() { languages(); }

    // The server's disk runs full while a restore fills a database (here:
    // the server may write no file larger than 24 MB, and the practice has
    // more rows than that): the user reads so in German, and that nothing
    // changed; nothing of the restore is left on the server.
    void fullDiskDuringARestoreIsSaid()
    {
        const QString large = registeredPractice("Praxis Gross", "pg");
        exec("INSERT INTO insurances (kassen_nr, krankenkasse, sys_created) SELECT lpad(g::text, 9, '0'), "
             "repeat('x', 200), now() FROM generate_series(1, 150000) g",
             large);
        QSqlDatabase::database(QSqlDatabase::defaultConnection, false).close();
        const QString folder = backUp();

        inLanguage(24 * 1024, [&](const testenv::PgInfo &server) {
            const QString error = errorText([&] { BackupService().restore(folder); });
            QVERIFY2(error.startsWith(QString("Die Wiederherstellung ist bei der Datei „%1.dump“ fehlgeschlagen:\n\nAuf "
                                              "dem Datenträger des Datenbankservers ist kein Platz mehr frei.")
                                          .arg(large)),
                     qPrintable(error));
            QVERIFY2(error.endsWith("\n\nEs wurde keine Datenbank verändert."), qPrintable(error));
            QCOMPARE(testenv::execAsSuperuser(server, "SELECT datname FROM pg_database WHERE datname LIKE 'tarv-%' OR "
                                                      "datname = '" + large + "'"),
                     QVariantList());
        });
    }

    void fullDiskDuringARegistrationIsSaid_data() { languages(); }

    // The server's disk runs full while a registration fills the new
    // database: the user reads so in German, with the server's words, but
    // neither of a restore nor the checked copy of the file nor anything of
    // the program's own work on the server; nothing of it is left there.
    void fullDiskDuringARegistrationIsSaid()
    {
        const QString file = testenv::rootDir() + "/Praxis Gross.sql";
        testenv::writeFile(file, testenv::readBytes(QString(TARV_SOURCE_DIR) + "/resources/migrations/V1__init_database.sql")
                                     + "INSERT INTO insurances (kassen_nr, krankenkasse, sys_created) SELECT "
                                       "lpad(g::text, 9, '0'), repeat('x', 200), now() FROM generate_series(1, 150000) g;\n");
        inLanguage(24 * 1024, [&](const testenv::PgInfo &server) {
            const QString error = errorText([&] { QsDatabaseService().registerSqlFile("Praxis Gross", file); });
            QVERIFY2(error.startsWith("Error processing execute sql file: Auf dem Datenträger des Datenbankservers ist "
                                      "kein Platz mehr frei. Bitte schaffen Sie dort Platz und versuchen Sie es dann "
                                      "noch einmal.\n\nMeldung des Datenbankservers: psql:" + file + ":"),
                     qPrintable(error));
            for (const char *foreign : {"Wiederherstellung", "tarv-intake-", "tarv-reference-", "tarv_script_", "(53100)"})
                QVERIFY2(!error.contains(foreign), qPrintable(error));
            QCOMPARE(testenv::execAsSuperuser(server, "SELECT datname FROM pg_database WHERE datname LIKE 'tarv-%' OR "
                                                      "datname LIKE 'praxis_gross%'"),
                     QVariantList());
            QCOMPARE(testenv::execAsSuperuser(server, "SELECT count(*) FROM qs_databases", "qs_revuv_system"),
                     QVariantList{0});
        });
    }

    // The backup folder's disk runs full while a large practice is dumped
    // (here: no file may grow past 1 MB): the user reads that its file could
    // not be written whole into that folder, not that the server's disk is
    // full; nothing of it stays there, and the others are still saved.
    void fullBackupFolderIsSaid()
    {
        const QString a = registeredPractice("Praxis A", "pa");
        const QString large = registeredPractice("Praxis Gross", "pg");
        exec("INSERT INTO insurances (kassen_nr, krankenkasse, sys_created) SELECT lpad(g::text, 9, '0'), "
             "md5(g::text) || md5((-g)::text), now() FROM generate_series(1, 50000) g",
             large);
        QString error;
        {
            testenv::FileSizeLimit full(1024 * 1024);
            error = errorText([this] { BackupService().runBackup(settingsFor(base)); });
        }
        const QString folder = base + "/" + foldersIn(base).value(0);
        QVERIFY2(error.contains(QString("Nicht gesichert:\n- %1: Die Datei „%1.dump“ konnte im Ordner %2 nicht "
                                        "vollständig gespeichert werden. Bitte prüfen Sie, ob dort genügend "
                                        "Speicherplatz frei ist.\n\n")
                                    .arg(large, folder)),
                 qPrintable(error));
        QVERIFY2(!error.contains("Datenbankserver"), qPrintable(error));
        QVERIFY2(error.contains("Gesichert: qs_revuv_system, " + a), qPrintable(error));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name).join(", "),
                 a + ".dump, qs_revuv_system.dump");
    }

    // The backup folder is removed while the backup works: the user reads
    // that nothing was saved, and no list of databases saved into a folder
    // that is gone.
    void removedBackupFolderIsSaid()
    {
        const QString a = registeredPractice("Praxis A", "pa");
        const QString error = errorText([&] {
            BackupService().runBackup(settingsFor(base), [&](const QString &step, int, int) {
                if (step.startsWith("Sicherung der Datenbank „" + a))
                    QDir(base).removeRecursively();
            });
        });
        QVERIFY2(error.startsWith("Die Sicherung ist fehlgeschlagen: Der Backup-Ordner " + base + "/backup_date_"),
                 qPrintable(error));
        QVERIFY2(error.contains("wurde während der Sicherung entfernt oder ist nicht mehr erreichbar. Es wurde keine "
                                "Datenbank gesichert."),
                 qPrintable(error));
        QVERIFY2(!error.contains("Gesichert"), qPrintable(error));
    }

    // The server takes no more connections of the program's login when the
    // backup starts: the user reads in German that the backup failed and
    // why.
    void noConnectionFreeIsSaid()
    {
        const testenv::PgInfo server = testenv::startExtraServer(testenv::ProgramLogin::CreateRole);
        const auto back = useServer(server);
        QCOMPARE(errorText([&] { QsDatabaseService().createDatabase("Praxis Fern"); }), QString());
        QSqlDatabase::database(QSqlDatabase::defaultConnection, false).close();
        testenv::execAsSuperuser(server, "ALTER ROLE postgres CONNECTION LIMIT 0");

        ModalDriver driver;
        driver.press(QMessageBox::Ok);
        const QString error = errorText([this] { BackupService().runBackup(settingsFor(base)); });
        QVERIFY2(error.startsWith("Die Sicherung ist fehlgeschlagen: "), qPrintable(error));
        QVERIFY2(error.contains("Der Datenbankserver nimmt keine weitere Verbindung an: Alle Verbindungen, die er "
                                "erlaubt, sind belegt."),
                 qPrintable(error));
        testenv::execAsSuperuser(server, "ALTER ROLE postgres CONNECTION LIMIT -1");
    }

    // A registered database that the server marks invalid (a DROP DATABASE
    // was cut off): the backup says so in German and saves the others.
    void invalidDatabaseIsSaid()
    {
        const QString a = registeredPractice("Praxis A", "pa");
        const QString b = registeredPractice("Praxis B", "pb");
        exec(QString("UPDATE pg_database SET datconnlimit = -2 WHERE datname = '%1'").arg(a), "postgres");
        const QString error = errorText([this] { BackupService().runBackup(settingsFor(base)); });
        testenv::dropDatabase(a);
        QVERIFY2(error.contains(QString("Nicht gesichert:\n- %1: Die Datenbank „%1“ ist auf dem Datenbankserver nicht "
                                        "mehr benutzbar")
                                    .arg(a)),
                 qPrintable(error));
        QVERIFY2(!error.contains("invalid"), qPrintable(error));
        QVERIFY2(error.contains("Gesichert: qs_revuv_system, " + b), qPrintable(error));
    }

    // pg_dump fails on a table the program's login may not read: the user
    // reads pg_dump's words without the statement it quotes.
    void dumpFailureQuotesNoStatement()
    {
        const testenv::PgInfo server = testenv::startExtraServer(testenv::ProgramLogin::CreateRole);
        const auto back = useServer(server);
        QsDatabaseModel created;
        QCOMPARE(errorText([&] { created = QsDatabaseService().createDatabase("Praxis Fern"); }), QString());
        QSqlDatabase::database(QSqlDatabase::defaultConnection, false).close();
        testenv::execAsSuperuser(server, "CREATE TABLE geheim (id int)", created.databaseName());

        const QString error = errorText([this] { BackupService().runBackup(settingsFor(base)); });
        QVERIFY2(error.contains("Nicht gesichert:\n- praxis_fern_1: pg_dump: error: query failed: ERROR:  permission "
                                "denied for table geheim\n\n"),
                 qPrintable(error));
        QVERIFY2(!error.contains("LOCK TABLE"), qPrintable(error));
    }

    // The server stops while the commit that puts the restored databases in
    // place waits for it, and does not come back: the restore cannot tell
    // whether they are in place and says so, with the server's words and
    // its own advice once, not the advice to try again.
    void swapInDoubtAdvisesOnce()
    {
        const testenv::PgInfo server = testenv::startExtraServer(testenv::ProgramLogin::Superuser);
        const auto back = useServer(server);
        QCOMPARE(errorText([&] { QsDatabaseService().createDatabase("Praxis Fern"); }), QString());
        QSqlDatabase::database(QSqlDatabase::defaultConnection, false).close();
        const QString folder = backUp();

        // A process of our own stops the server while the commit waits.
        QString error;
        {
            const QString stop =
                QString("%1/pg_ctl -D %2/data -m immediate -w stop >/dev/null").arg(server.binDir, server.clusterDir);
            backuptest::HeldCommit held(server, QString("if [ \"$(id -u)\" -eq 0 ]; then runuser -u nobody -- %1; else "
                                                        "%1; fi")
                                                    .arg(stop));
            error = errorText([&] {
                BackupService().restore(folder, [&](const QString &step, int, int) { held.step(step); });
            });
            QVERIFY(held.acted());
        }

        QVERIFY2(error.startsWith("Die Verbindung zum Datenbankserver brach ab, als die wiederhergestellten Datenbanken "
                                  "eingesetzt wurden. Ob sie eingesetzt sind, konnte Tarv danach nicht feststellen: "),
                 qPrintable(error));
        QCOMPARE(error.count("Bitte "), 1);
        QVERIFY2(error.contains("Bitte starten Sie Tarv neu, sobald der Datenbankserver wieder erreichbar ist"),
                 qPrintable(error));
    }
};

TARV_TEST_MAIN(TestBackupTrouble)
#include "tst_backuptrouble.moc"

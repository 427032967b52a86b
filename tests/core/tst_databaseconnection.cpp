/*
 * Exercises the program's PostgreSQL connections against real servers and checks the German texts
 * made from their errors. Databases, extra servers and sockets are set up per test, then reached
 * through the shared connection, through connections of their own and through client programs such
 * as psql and pg_dump. Failures are provoked for real: a silent peer, a restart, a refused login,
 * a full server, a session ended from outside. The last tests work on fixed message texts and need
 * no server. Which server is current and what the installation settings say is shared by the whole
 * process, so tests that change it put it back.
 */
#include "appsettings.h"
#include "connexionmodel.h"
#include "constants.h"
#include "databaseconnection.h"
#include "installation.h"
#include "modaldriver.h"
#include "programoutput.h"
#include "programrun.h"
#include "serverdatabases.h"
#include "serverfailure.h"
#include "servertexts.h"
#include "servertrouble.h"
#include "sqlhelpers.h"
#include "testenv.h"
#include "transaction.h"

#include <QDir>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTimeZone>

#include <cstdlib>

#include <libpq-fe.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// What of a TCP socket ends its connection when the peer goes silent.
QString silenceLimits(int socket)
{
    // All values start at 0. An option that cannot be read then shows up as 0 in the text instead
    // of as a random number.
    int keepalive = 0, idle = 0, interval = 0, probes = 0;
    unsigned int unacknowledged = 0;
    // getsockopt reads and writes this size. The four options that follow are all of type int and
    // can share it.
    socklen_t size = sizeof(int);
    ::getsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &keepalive, &size);
    ::getsockopt(socket, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &size);
    ::getsockopt(socket, IPPROTO_TCP, TCP_KEEPINTVL, &interval, &size);
    ::getsockopt(socket, IPPROTO_TCP, TCP_KEEPCNT, &probes, &size);
    // Set again because the next value has another type and the calls before may have changed the
    // size.
    size = sizeof(unacknowledged);
    ::getsockopt(socket, IPPROTO_TCP, TCP_USER_TIMEOUT, &unacknowledged, &size);
    // The test compares this text word for word, so its form and the expected text there must
    // change together.
    return QString("keepalive %1, idle %2 s, every %3 s, %4 probes, unacknowledged %5 ms")
        .arg(keepalive)
        .arg(idle)
        .arg(interval)
        .arg(probes)
        .arg(unacknowledged);
}

// The same for every TCP socket of another process (of this user), each
// taken into this process to be asked.
QStringList silenceLimitsOfProcess(int pid)
{
    // Each descriptor of the other process is duplicated into this one with pidfd_getfd, asked,
    // and closed again; the other process keeps its own. One text per IPv4 or IPv6 socket comes
    // back, in the order of the directory listing.
    QStringList found;
    const int process = int(::syscall(SYS_pidfd_open, pid, 0));
    // Returned as an entry, so that the failing comparison in the test names the reason.
    if (process < 0)
        return {"pidfd_open failed"};
    const QString fds = QString("/proc/%1/fd").arg(pid);
    // Entries for sockets are links whose target is not a real path, and QDir leaves such links
    // out unless System is given.
    for (const QString &entry : QDir(fds).entryList(QDir::System | QDir::NoDotAndDotDot)) {
        const int socket = int(::syscall(SYS_pidfd_getfd, process, entry.toInt(), 0));
        // A descriptor may be closed between the listing and this call; it is passed over.
        if (socket < 0)
            continue;
        // Filled by the kernel for sockets. For files and pipes the call fails, and for local
        // sockets it gives another family, so both are left out.
        int domain = 0;
        socklen_t size = sizeof(domain);
        if (::getsockopt(socket, SOL_SOCKET, SO_DOMAIN, &domain, &size) == 0
            && (domain == AF_INET || domain == AF_INET6))
            found << silenceLimits(socket);
        ::close(socket);
    }
    ::close(process);
    return found;
}

// The process whose command line holds the text, or 0.
int processWith(const QString &text)
{
    // Walks through /proc and returns the first match. Names there that are not numbers turn into
    // 0 and are skipped, as is this test process itself.
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QByteArray line = testenv::readBytes("/proc/" + entry + "/cmdline");
        // The kernel separates the arguments with null bytes. With blanks instead, the searched
        // text may also span several arguments.
        line.replace('\0', ' ');
        if (entry.toInt() > 0 && entry.toInt() != int(::getpid()) && QString::fromUtf8(line).contains(text))
            return entry.toInt();
    }
    return 0;
}

} // namespace

// Many checks look at how a text starts, because the server's or library's own words follow and
// vary. Where a wrong explanation would be easy to give, a second check makes sure that it is
// absent.
class TestDatabaseConnection : public QObject
{
    Q_OBJECT

private slots:
    // Loads the installation settings and compares them with what the test environment wrote. The
    // drive root ends in a slash, and the export folder lies below it.
    void installationIsRead()
    {
        QString error;
        QVERIFY2(loadInstallation(&error), qPrintable(error));
        QCOMPARE(DATABASE_PASSWORD(), testenv::pg().password);
        QCOMPARE(LOCAL_SERVER_PORT(), testenv::pg().port);
        QCOMPARE(DRIVE_ROOT(), testenv::rootDir() + "/drive/");
        QCOMPARE(EXPORT_DIR(), testenv::rootDir() + "/drive/Tarv_Export_Files/");
    }

    // Opens the shared connection and asks the server which database and time zone it works with.
    void openDatabaseReachesTheServerInTheMachineZone()
    {
        const QString name = testenv::createDatabase();
        useLocalConnexion();
        DatabaseConnection::instance().openDatabase(name);
        QSqlQuery query(QSqlDatabase::database());
        QVERIFY2(query.exec("SELECT current_database(), current_setting('TimeZone'), now()::date"),
                 qPrintable(query.lastError().text()));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toString(), name);
        const QString expectedZone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
        QCOMPARE(query.value(1).toString(), expectedZone);
        // now()::date is computed in the session's zone. With another zone than the machine's, the
        // server would give a different day for some hours around midnight.
        QCOMPARE(query.value(2).toDate(), QDate::currentDate());
        // PostgreSQL refuses to drop a database while sessions are connected to it.
        DatabaseConnection::instance().close();
        testenv::dropDatabase(name);
    }

    // The program's sessions and its client programs wait at most 30 seconds
    // for a lock: a lock that nobody ends cannot hold them.
    void sessionsAndProgramsWaitForLocksAtMost30Seconds()
    {
        // The same limit is asked for in three places: on the shared connection, on one of its
        // own, and in a psql process that gets it through its environment or arguments.
        const QString name = testenv::createDatabase();
        useLocalConnexion();
        DatabaseConnection::instance().openDatabase(name);
        QCOMPARE(testenv::sharedColumn("SHOW lock_timeout"), QVariantList{"30s"});
        DatabaseConnection::instance().close();
        {
            // The enclosing block closes this connection before the database is dropped.
            ScopedServerConnection own(currentDatabaseServer(), name);
            QSqlQuery query(own.database());
            QVERIFY2(query.exec("SHOW lock_timeout") && query.next(), qPrintable(query.lastError().text()));
            QCOMPARE(query.value(0).toString(), QString("30s"));
        }
        // -X skips the user's psql start-up file, and -A with -t prints the bare value, so that
        // the trimmed output can be compared with "30s".
        const ProgramRun psql = runProgram({.program = testenv::pg().binDir + "/psql",
                                            .arguments = postgresClientArguments(currentDatabaseServer())
                                                         << "-X" << "-A" << "-t" << "-c" << "SHOW lock_timeout" << name,
                                            .environment = postgresClientEnvironment(),
                                            .timeoutMs = 30000});
        QVERIFY2(psql.succeeded, qPrintable(psql.detail()));
        QCOMPARE(psql.output.trimmed(), QString("30s"));
        testenv::dropDatabase(name);
    }

    // Every connection of the program and of the programs it runs notices a
    // peer gone silent within about 40 seconds: keepalives from 10 s of
    // silence on, every 5 s, given up after 3; what was sent and not
    // acknowledged for 25 s ends it too.
    void connectionsNoticeASilentPeer_data()
    {
        QTest::addColumn<QString>("connection");
        QTest::newRow("shared") << "shared";
        QTest::newRow("of its own") << "own";
        QTest::newRow("psql") << "psql";
    }

    // The operating system is asked for the limits set on the real socket, not the program for its
    // intentions. By these values a silent peer is given up after 10 + 3 * 5 = 25 seconds, the
    // same time as the 25000 ms allowed for unacknowledged data.
    void connectionsNoticeASilentPeer()
    {
        QFETCH(QString, connection);
        const QString name = testenv::createDatabase();
        // Drops the database even when a check below fails and leaves the function. The
        // connections opened in the branches are closed by then.
        const auto dropIt = qScopeGuard([&] { testenv::dropDatabase(name); });
        useLocalConnexion();
        QStringList limits;
        if (connection == "shared") {
            DatabaseConnection::instance().openDatabase(name);
            // The socket must be read while the connection is open; close ends it.
            limits << silenceLimits(PQsocket(clientConnection(QSqlDatabase::database())));
            DatabaseConnection::instance().close();
        } else if (connection == "own") {
            ScopedServerConnection own(currentDatabaseServer(), name);
            limits << silenceLimits(PQsocket(clientConnection(own.database())));
        } else {
            // pg_sleep keeps the session open for a second, long enough for the tick below to find
            // the process and read its sockets.
            const ProgramRun psql = runProgram({.program = testenv::pg().binDir + "/psql",
                                                .arguments = postgresClientArguments(currentDatabaseServer())
                                                             << "-X"
                                                             << "-c"
                                                             << "SELECT pg_sleep(1)"
                                                             << "-d" << postgresConnectionString(name),
                                                .environment = postgresClientEnvironment(),
                                                .timeoutMs = 30000,
                                                .tick = [&] {
                                                    // Called while psql runs. It looks for the process
                                                    // by the connection string in its command line,
                                                    // which holds this test's database name, and stops
                                                    // looking once limits were found.
                                                    if (limits.isEmpty())
                                                        if (const int pid = processWith("dbname='" + name + "'"))
                                                            limits = silenceLimitsOfProcess(pid);
                                                }});
            QVERIFY2(psql.succeeded, qPrintable(psql.detail()));
        }
        // Exactly one entry is expected, so a psql process with a second TCP socket would fail
        // here as well.
        QCOMPARE(limits, QStringList{"keepalive 1, idle 10 s, every 5 s, 3 probes, unacknowledged 25000 ms"});
    }

    // A database that does not exist must lead to one warning box and after it to an exception
    // that names the database. The box is modal, so its answer is queued before the call.
    void openDatabaseFailureShowsOneWarningThenThrows()
    {
        useLocalConnexion();
        ModalDriver driver;
        driver.press(QMessageBox::Ok);
        // Without the flag the test would pass when nothing is thrown, since the checks on the
        // text stand in the catch block.
        bool thrown = false;
        try {
            DatabaseConnection::instance().openDatabase("no_such_database_here");
        } catch (const std::runtime_error &e) {
            thrown = true;
            QVERIFY(QString(e.what()).startsWith("Verbindungsfehler: "));
            QVERIFY(QString(e.what()).contains("no_such_database_here"));
        }
        QVERIFY(thrown);
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Warning);
        QCOMPARE(driver.boxes[0].title, QString("Database connexion"));
    }

    // A host that takes the connection but never answers: the attempt ends
    // (without the time limit it would wait for ever).
    void silentServerEndsTheAttempt()
    {
        // The kernel completes the TCP handshake for a listening socket by itself. The client
        // library is therefore connected and waits for a reply to its first message, which nobody
        // sends. Port 0 lets the system choose a free one.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        ConnexionModel server;
        server.setId(1);
        server.setHost("127.0.0.1");
        server.setPort(silent.serverPort());
        useRemoteConnexion(server);
        // The client library's words, in English or as a German workstation
        // has them.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^\"TEST CONNEXION:.*(timeout|Timeout abgelaufen)"));
        // testConnexion reports failure by its return value and does not throw. The expected log
        // message has to be announced before this call, and the test also fails if it does not
        // come.
        QVERIFY(!DatabaseConnection::instance().testConnexion("silent_server"));
        // The silent server would otherwise stay the current one for the tests that follow.
        useLocalConnexion();
    }

    // The server restarts under an open connection: the first statement
    // fails, writes nothing and says that the session was ended; the next
    // one reaches the server on a new session with the program's settings.
    // Nothing is run twice.
    void restartedServerIsReachedAgain()
    {
        // Restarting and stopping needs a server of its own, because the other tests keep using
        // the common one.
        const testenv::PgInfo server = testenv::startExtraServer(testenv::ProgramLogin::Superuser);
        ConnexionModel remote;
        remote.setId(1);
        remote.setHost(server.host);
        remote.setPort(server.port);
        useRemoteConnexion(remote);
        // Runs on any way out, also after a failed check: the connection to the extra server is
        // let go and removed before the local server becomes current again.
        auto back = qScopeGuard([] {
            DatabaseConnection::instance().release();
            QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
            useLocalConnexion();
        });
        // The default connection of earlier tests is removed first, so that openDatabase sets it
        // up anew for the extra server.
        DatabaseConnection::instance().release();
        QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
        DatabaseConnection::instance().openDatabase("postgres");
        execDirect("CREATE TABLE written (n int)", "create: ");

        // Mode fast ends open sessions instead of waiting for them. With -w the command returns
        // once the server accepts connections again, so the next statement meets a running server
        // with its session gone.
        const QString restart = QString("%1/pg_ctl -D %2/data -m fast -w restart >/dev/null 2>&1")
                                    .arg(server.binDir, server.clusterDir);
        // pg_ctl refuses to run as root. Under root the command is therefore handed to the user
        // nobody, otherwise it runs directly; both places of %1 get the same command.
        QCOMPARE(std::system(qPrintable(QString("if [ \"$(id -u)\" -eq 0 ]; then runuser -u nobody -- %1; else %1; fi")
                                            .arg(restart))),
                 0);

        // This statement meets the dead session. The caller's prefix comes first, followed by the
        // explanation in place of the raw library text.
        const QString failure = testenv::errorText([] { execPrepared("INSERT INTO written VALUES (:n)", {{":n", 1}}, "Schreiben: "); });
        QVERIFY2(failure.startsWith("Schreiben: Der Datenbankserver hat die Verbindung von Tarv beendet"),
                 qPrintable(failure));
        // Asked on a separate superuser session, so the answer does not depend on the connection
        // under test.
        QCOMPARE(testenv::execAsSuperuser(server, "SELECT count(*) FROM written"), QVariantList{0});

        // The same call with another value now succeeds without any step in between to reconnect.
        execPrepared("INSERT INTO written VALUES (:n)", {{":n", 2}}, "Schreiben: ");
        // Finding 2 alone shows that the failed insert of 1 was not repeated on the new session.
        QCOMPARE(testenv::execAsSuperuser(server, "SELECT n FROM written"), QVariantList{2});
        // Lock limit and time zone belong to a session, so they have to be set again on the new
        // one.
        QCOMPARE(testenv::sharedColumn("SHOW lock_timeout"), QVariantList{"30s"});
        QCOMPARE(testenv::sharedColumn("SELECT current_setting('TimeZone')"),
                 QVariantList{QString::fromUtf8(QTimeZone::systemTimeZoneId())});

        // A server stopped for good: told as stopped, and every further
        // statement fails the same way instead of running on a closed
        // connection.
        testenv::stopExtraServer(server);
        for (int attempt = 0; attempt < 2; ++attempt) {
            const QString gone = testenv::errorText([] { execDirect("SELECT 1", "Lesen: "); });
            QVERIFY2(gone.startsWith("Lesen: Der Datenbankserver wurde beendet oder ist nicht mehr erreichbar."),
                     qPrintable(gone));
        }
    }

    // The server answers and refuses the login: told as such, not as a
    // server that is not reached.
    void refusedLoginIsToldAsRefused()
    {
        // A wrong password in the installation settings makes the server refuse the login. The
        // guard writes the right one back whatever happens below.
        testenv::setInstallationValue("database_password", "falsch");
        auto back = qScopeGuard([] { testenv::setInstallationValue("database_password", testenv::pg().password); });
        try {
            ScopedServerConnection refused(currentDatabaseServer(), "postgres");
            // Reached only if the constructor did not throw.
            QFAIL("the login was let in");
        } catch (const ServerFailure &e) {
            // The kind of failure travels with the exception, so a caller can tell a refusal from
            // other troubles without reading the text.
            QCOMPARE(e.trouble(), Trouble::LoginRefused);
            const QString text = QString::fromUtf8(e.what());
            QVERIFY2(text.startsWith("Der Datenbankserver hat geantwortet, die Anmeldung von Tarv aber abgelehnt"),
                     qPrintable(text));
            // Advice to check whether the server is running would mislead here, since it has just
            // answered.
            QVERIFY2(!text.contains("prüfen Sie, ob er läuft"), qPrintable(text));
            // The address is merely text for the message; no connection to it is made. The
            // explanation of the refusal must follow the sentence that names the server.
            const QString told = unreachableServer("localhost:1", e).what();
            QVERIFY2(told.startsWith("Tarv erreicht den Datenbankserver localhost:1. Der Datenbankserver hat "
                                     "geantwortet"),
                     qPrintable(told));
            QVERIFY2(!told.contains("prüfen Sie, ob der Datenbankserver läuft"), qPrintable(told));
        }
    }

    // A server whose connections are all in use answers: it is told as
    // full, not as a server that is not reached.
    void fullServerIsToldAsFull()
    {
        const testenv::PgInfo full = testenv::startExtraServer(testenv::ProgramLogin::Restricted);
        // A limit of 0 turns away each new session of this role. PostgreSQL does not apply the
        // limit to superusers, which is why the server is started with a restricted program login.
        testenv::execAsSuperuser(full, "ALTER ROLE postgres CONNECTION LIMIT 0");
        const DatabaseServer server{full.host, full.port};
        // The constructor connects, so creating the object is enough to get the failure.
        const QString told = testenv::errorText([&] { ServerDatabases databases(server); });
        QVERIFY2(told.startsWith(
                     QString("Tarv erreicht den Datenbankserver %1. Der Datenbankserver nimmt keine weitere "
                             "Verbindung an")
                         .arg(server.displayName())),
                 qPrintable(told));
        QVERIFY2(!told.contains("prüfen Sie, ob der Datenbankserver läuft"), qPrintable(told));
        testenv::stopExtraServer(full);
    }

    // Another session ends the session of a running pg_dump: told as an
    // ended session on a server that runs on, not as a stopped server.
    void endedProgramSessionIsToldAsEnded()
    {
        // Makes pg_dump wait for a lock, ends its session from a third connection and checks how
        // the failed run is explained.
        useLocalConnexion();
        const QString name = testenv::createPracticeDatabase();
        const DatabaseServer server = currentDatabaseServer();
        ProgramRun run;
        {
            // pg_dump waits for this lock until its session is ended.
            QSqlDatabase holder = testenv::openServerConnection("lock_holder", name);
            QVERIFY(holder.transaction());
            QSqlQuery lock(holder);
            // pg_dump takes an ACCESS SHARE lock on the tables it dumps. ACCESS EXCLUSIVE
            // conflicts even with that, so it waits as long as this transaction is open.
            QVERIFY(lock.exec("LOCK TABLE patients IN ACCESS EXCLUSIVE MODE"));
            run = runProgram({.program = testenv::pg().binDir + "/pg_dump",
                              .arguments = postgresClientArguments(server) << "-f"
                                                                           << "/dev/null" << name,
                              .environment = postgresClientEnvironment(),
                              .timeoutMs = 120000,
                              .watch = [] {
                                  // Aims at a pg_dump session that is waiting for a lock. Until
                                  // pg_dump has got that far, no row matches and nothing is ended.
                                  testenv::execAdmin("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                                                     "application_name = 'pg_dump' AND wait_event_type = 'Lock'");
                                  return QString();
                              }});
            // Gives up the lock and closes the connection inside the block, so that the name can
            // be removed after it.
            holder.rollback();
            holder.close();
        }
        QSqlDatabase::removeDatabase("lock_holder");
        // pg_dump has come to its end, and with an error.
        QVERIFY(run.finished);
        QVERIFY(!run.succeeded);
        // Ending a session this way yields the administrator-command message that the table
        // further down explains as a stopped server. With the server passed in, the text must say
        // instead that just the connection was ended.
        const QString told = programMessage(run, name, server);
        QVERIFY2(told.startsWith("Der Datenbankserver hat die Verbindung von Tarv beendet"), qPrintable(told));
        QVERIFY2(!told.contains("wurde beendet oder ist nicht mehr erreichbar"), qPrintable(told));
    }

    // The session of the maintenance work is cut before it looks for
    // prepared transactions of a role: what happened is told, without
    // claiming a prepared transaction and without the role's name.
    void cutSessionClaimsNoPreparedTransaction()
    {
        useLocalConnexion();
        ServerDatabases databases(currentDatabaseServer());
        // Run on the maintenance connection itself, so the number is that of the session to be
        // cut.
        QSqlQuery pid = execDirect("SELECT pg_backend_pid()", QString(), databases.database());
        QVERIFY(pid.next());
        // The second argument lets the server wait up to 5000 ms until the session is really gone.
        // stopRole then surely starts on a dead connection.
        testenv::execAdmin(QString("SELECT pg_terminate_backend(%1, 5000)").arg(pid.value(0).toInt()));
        // A made-up name with the program's own prefix, so the check below can look for the prefix
        // to find a leaked role name.
        const QString role = loginRolePrefix() + "0123abcd";
        const QString told = testenv::errorText([&] { databases.stopRole(role); });
        QVERIFY2(told.startsWith("Der Datenbankserver hat die Verbindung von Tarv beendet"), qPrintable(told));
        QVERIFY2(!told.contains(loginRolePrefix()), qPrintable(told));
        QVERIFY2(!told.contains("vorbereitete Transaktion"), qPrintable(told));
    }

    // Without readable installation settings the German explanation is given
    // and no connection is ever tried (there is no password to try).
    void missingInstallationSettings_data()
    {
        // An empty key means that the file itself is removed; otherwise the named setting is
        // overwritten with the value.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("reason");
        QTest::newRow("file missing") << "" << "" << "Die Datei fehlt.";
        QTest::newRow("password empty") << "database_password" << "" << "Das Datenbank-Passwort fehlt.";
        QTest::newRow("key too short") << "scramble_key" << "kurz"
                                       << "Der Schlüssel muss aus genau 32 druckbaren ASCII-Zeichen bestehen.";
    }

    // Damages installation.ini in one way per row and checks the explanation, the exception on
    // asking for the password, and two failing connection attempts.
    void missingInstallationSettings()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, reason);
        const QString path = testenv::appDir() + "/installation.ini";
        // The intact file is set aside under this name and put back at the end, as the other tests
        // need it.
        const QString kept = path + ".kept";
        useLocalConnexion();
        QVERIFY(QFile::copy(path, kept));
        if (key.isEmpty()) {
            QVERIFY(QFile::remove(path));
        } else {
            // QSettings writes its changes at the latest when it is destroyed at the end of this
            // block, thus before the settings are reset and read again.
            QSettings ini(path, QSettings::IniFormat);
            ini.setValue(key, value);
        }
        // Forgets the values already loaded; without this the damaged file would not be looked at.
        resetInstallation();

        QString error;
        // Both results are just noted here and checked after the file is back, because a failing
        // check leaves the function at once.
        const bool loaded = loadInstallation(&error);
        const bool thrown = !testenv::errorText([] { DATABASE_PASSWORD(); }).isEmpty();
        // The second attempt must fail like the first. A log message is announced for each of
        // them, since one announcement covers one message.
        for (int attempt = 0; attempt < 2; ++attempt) {
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^TEST CONNEXION catch: "));
            QVERIFY(!DatabaseConnection::instance().testConnexion("without_installation"));
        }

        // QFile::rename does not overwrite, so the damaged file has to go first. Where the file is
        // already missing, remove merely returns false.
        QFile::remove(path);
        QVERIFY(QFile::rename(kept, path));
        // Makes the next access read the restored file.
        resetInstallation();
        QVERIFY(!loaded);
        QVERIFY(thrown);
        QCOMPARE(error, QString("Die Installationseinstellungen konnten nicht gelesen werden (%1):\n%2\n\n"
                                "Bitte führen Sie die Installation erneut aus.")
                            .arg(path, reason));
    }

    // A unit on a given connection: what it ran stays only when committed,
    // and the next unit starts clean after one that was left.
    void transactionKeepsOnlyWhatIsCommitted()
    {
        const QString name = testenv::createDatabase();
        {
            QSqlDatabase db = testenv::openServerConnection("transaction_units", name);
            QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
            QSqlQuery query(db);
            QVERIFY2(query.exec("CREATE TABLE units (id integer)"), qPrintable(query.lastError().text()));
            {
                // Left without commit: when the unit goes out of scope the insert of 1 is rolled
                // back. The query belongs to the same connection and so runs inside the unit.
                Transaction unit(db);
                QVERIFY(query.exec("INSERT INTO units VALUES (1)"));
            }
            {
                Transaction unit(db);
                QVERIFY(query.exec("INSERT INTO units VALUES (2)"));
                unit.commit();
            }
            // Read on another session, which sees committed rows only: 1 is gone and 2 is there.
            QCOMPARE(testenv::serverColumn("SELECT id FROM units ORDER BY id", name), QVariantList{2});

            // Without a connection named, the unit is the shared one's.
            useLocalConnexion();
            DatabaseConnection::instance().openDatabase(name);
            QSqlQuery shared(QSqlDatabase::database());
            {
                // The default is the shared connection, which is why it was opened just before.
                // Row 3 is lost here in the same way as row 1.
                Transaction unit;
                QVERIFY(shared.exec("INSERT INTO units VALUES (3)"));
            }
            QCOMPARE(testenv::serverColumn("SELECT id FROM units ORDER BY id", name), QVariantList{2});
            {
                Transaction unit;
                QVERIFY(shared.exec("INSERT INTO units VALUES (4)"));
                unit.commit();
            }
            // Of the four inserts, the two from committed units remain.
            QCOMPARE(testenv::serverColumn("SELECT id FROM units ORDER BY id", name), (QVariantList{2, 4}));
            DatabaseConnection::instance().close();
            // Closed inside the block, so that db and its query are gone when the connection name
            // is removed below.
            db.close();
        }
        QSqlDatabase::removeDatabase("transaction_units");
        testenv::dropDatabase(name);
    }

    // A refused commit throws with the driver's text after the caller's
    // prefix (or one naming the step), stores nothing and leaves the
    // connection ready for the next unit.
    void refusedCommitThrowsAndStoresNothing()
    {
        const QString name = testenv::createDatabase();
        {
            QSqlDatabase db = testenv::openServerConnection("transaction_refused", name);
            QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
            QSqlQuery query(db);
            // The deferred constraint is checked at commit, not at insert. Writing the same id
            // twice is therefore accepted at first, and it is the commit that fails, as the test
            // needs.
            QVERIFY(query.exec("CREATE TABLE once (id integer UNIQUE DEFERRABLE INITIALLY DEFERRED)"));
            // Adds 1 twice and commits. The exception from commit passes through the unit on its
            // way out to errorText.
            auto insertTwice = [&](Transaction &unit) {
                QVERIFY(query.exec("INSERT INTO once VALUES (1), (1)"));
                unit.commit();
            };
            const QString plain = testenv::errorText([&] {
                Transaction unit(db);
                insertTwice(unit);
            });
            // once_id_key is the name PostgreSQL gives the constraint by itself, made of table and
            // column. Its presence shows that the server's reason was kept behind the prefix.
            QVERIFY2(plain.startsWith("Error when committing a transaction: ") && plain.contains("once_id_key"),
                     qPrintable(plain));
            const QString prefixed = testenv::errorText([&] {
                Transaction unit(db, "Error when saving the units: ");
                insertTwice(unit);
            });
            QVERIFY2(prefixed.startsWith("Error when saving the units: ") && prefixed.contains("once_id_key"),
                     qPrintable(prefixed));
            // Neither of the two refused units has left a row.
            QCOMPARE(testenv::serverColumn("SELECT id FROM once", name), QVariantList());

            // Uses the same connection again: a transaction left open by the failures would keep
            // this unit from starting or storing its row.
            Transaction unit(db);
            QVERIFY2(query.exec("INSERT INTO once VALUES (2)"), qPrintable(query.lastError().text()));
            unit.commit();
            QCOMPARE(testenv::serverColumn("SELECT id FROM once", name), QVariantList{2});
            db.close();
        }
        QSqlDatabase::removeDatabase("transaction_refused");
        testenv::dropDatabase(name);
    }

    // A connection that was never opened cannot begin a transaction, so the constructor itself
    // must throw. The default prefix names the step, and a given one takes its place.
    void refusedBeginThrows()
    {
        {
            const QSqlDatabase closed = QSqlDatabase::addDatabase("QPSQL", "transaction_never_opened");
            QVERIFY(testenv::errorText([&] { Transaction unit(closed); })
                        .startsWith("Error when starting a transaction: "));
            const QString prefixed = testenv::errorText([&] { Transaction unit(closed, "Error when saving: "); });
            QVERIFY2(prefixed.startsWith("Error when saving: "), qPrintable(prefixed));
        }
        QSqlDatabase::removeDatabase("transaction_never_opened");
    }

    // Checks the map that useRemoteConnexion leaves in the application settings. A record without
    // a host falls back to localhost, the user name is postgres although none was set, and no
    // password is put into the map.
    void remoteConnexionMaps()
    {
        ConnexionModel none;
        useRemoteConnexion(none);
        QCOMPARE(AppSettings::value("remote_connexion").toMap().value("host").toString(), QString("localhost"));

        ConnexionModel server;
        server.setId(3);
        server.setHost("db.praxis.local");
        server.setPort(5433);
        useRemoteConnexion(server);
        QVariantMap map = AppSettings::value("remote_connexion").toMap();
        QCOMPARE(map.value("id").toInt(), 3);
        QCOMPARE(map.value("host").toString(), QString("db.praxis.local"));
        QCOMPARE(map.value("port").toInt(), 5433);
        QCOMPARE(map.value("username").toString(), QString("postgres"));
        QVERIFY(!map.contains("password"));

        // The fallback depends on the host and not on the id: this record still has id 3.
        server.setHost("");
        useRemoteConnexion(server);
        QCOMPARE(AppSettings::value("remote_connexion").toMap().value("host").toString(), QString("localhost"));

        // The entry is removed and not just emptied, so asking for it gives an invalid value and,
        // read as a map, an empty one.
        clearRemoteConnexion();
        QVERIFY(!AppSettings::value("remote_connexion").isValid());
        QVERIFY(AppSettings::value("remote_connexion").toMap().isEmpty());
    }

    // The server's and the client library's own words, as they come: a full
    // disk and a server gone are told in German, anything else is not
    // taken for them (a wrong password is no server gone).
    void serverTroubleIsToldInGerman_data()
    {
        // state is the five-character SQLSTATE. Where it is empty, the words alone have to lead to
        // the right explanation.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("starts");
        // These sentences are the expected beginnings, shared by all rows that mean the same
        // trouble, in English or German and with or without a code.
        const QString disk = "Auf dem Datenträger des Datenbankservers ist kein Platz mehr frei.";
        const QString gone = "Der Datenbankserver wurde beendet oder ist nicht mehr erreichbar.";
        QTest::newRow("disk full") << "ERROR:  could not extend file \"base/16384/16398\": No space left on device\n"
                                      "HINT:  Check free disk space."
                                   << "53100" << disk;
        // A short write, here 4096 of 8192 bytes, counts as a full disk although the text does not
        // mention missing space.
        QTest::newRow("disk full, pg_restore") << "pg_restore: error: COPY failed for table \"patients\": ERROR:  "
                                                  "could not extend file \"base/16384/16398\": wrote only 4096 of "
                                                  "8192 bytes at block 12"
                                               << "" << disk;
        QTest::newRow("server stopped") << "FATAL:  terminating connection due to administrator command"
                                        << "57P01" << gone;
        QTest::newRow("server closed") << "server closed the connection unexpectedly\n\tThis probably means the "
                                          "server terminated abnormally\n()"
                                       << "" << gone;
        QTest::newRow("refused") << "connection to server at \"localhost\" (127.0.0.1), port 5432 failed: Connection "
                                    "refused\n\tIs the server running on that host and accepting TCP/IP connections?"
                                 << "" << gone;
        // Here the server is running and has turned down the login or ended a session, so these
        // rows must not be told as a server gone.
        const QString refused = "Der Datenbankserver hat geantwortet, die Anmeldung von Tarv aber abgelehnt";
        const QString ended = "Der Datenbankserver hat die Verbindung von Tarv beendet";
        QTest::newRow("wrong password") << "connection to server at \"localhost\" (127.0.0.1), port 5432 failed: "
                                           "FATAL:  password authentication failed for user \"postgres\""
                                        << "28P01" << refused;
        // The same refusal as in the row before, but without its code. It starts with the same
        // "connection to server ... failed" as the refused TCP connection above, so the part after
        // it has to decide.
        QTest::newRow("wrong password, no code") << "connection to server at \"localhost\" (127.0.0.1), port 5432 "
                                                    "failed: FATAL:  password authentication failed for user "
                                                    "\"postgres\""
                                                 << "" << refused;
        QTest::newRow("rejected by pg_hba") << "connection to server at \"localhost\" (127.0.0.1), port 5432 failed: "
                                               "FATAL:  pg_hba.conf rejects connection for host \"127.0.0.1\", user "
                                               "\"postgres\", database \"postgres\", no encryption"
                                            << "" << refused;
        QTest::newRow("no pg_hba entry") << "connection to server at \"localhost\" (127.0.0.1), port 5432 failed: "
                                            "FATAL:  no pg_hba.conf entry for host \"10.0.0.2\", user \"postgres\", "
                                            "database \"postgres\", no encryption"
                                         << "" << refused;
        // Begins with the same words as the stopped server. The idle timeout named at the end, or
        // its code, makes it the end of a single session.
        QTest::newRow("idle session ended") << "FATAL:  terminating connection due to idle-session timeout" << "57P05"
                                            << ended;
        QTest::newRow("idle transaction ended")
            << "FATAL:  terminating connection due to idle-in-transaction timeout" << "25P03" << ended;
        QTest::newRow("idle session ended, German server")
            << "FATAL:  Verbindung wird abgebrochen wegen Zeitüberschreitung in inaktiver Sitzung" << "" << ended;
        // A server without free connections also answers with "failed: FATAL", but it is neither
        // stopped nor refusing the password.
        const QString full = "Der Datenbankserver nimmt keine weitere Verbindung an";
        QTest::newRow("too many connections") << "connection to server at \"localhost\" (127.0.0.1), port 5432 "
                                                 "failed: FATAL:  sorry, too many clients already"
                                              << "" << full;
        QTest::newRow("too many connections, German server")
            << "Verbindung zum Server auf »localhost« (127.0.0.1), Port 5432 fehlgeschlagen: FATAL:  zu viele "
               "Verbindungen von Rolle »postgres«"
            << "" << full;

        // Trouble that has no sentence of its own: the server's text comes first, unchanged.
        QTest::newRow("missing table") << "ERROR:  relation \"nope\" does not exist" << "42P01"
                                       << "ERROR:  relation";
        // The driver's empty brackets are all there is, so the answer is that no reason was given.
        QTest::newRow("no words") << "()" << "" << "Der Datenbankserver hat keinen Grund genannt.";
        // A server, or a workstation, that speaks German: the words of their
        // catalogues.
        QTest::newRow("disk full, German server")
            << "FEHLER:  konnte Datei »base/16384/16398« nicht erweitern: Auf dem Gerät ist kein Speicherplatz mehr "
               "verfügbar\nTIPP:  Prüfen Sie den freien Festplattenplatz."
            << "" << disk;
        // "Die Datei ist zu groß" is treated like a full disk, here without a code to go by.
        QTest::newRow("disk full, German pg_restore")
            << "pg_restore: Fehler: COPY fehlgeschlagen für Tabelle »patients«: FEHLER:  konnte Datei »base/16384/16398« "
               "nicht erweitern: Die Datei ist zu groß"
            << "" << disk;
        QTest::newRow("server stopped, German server")
            << "FATAL:  Verbindung wird abgebrochen aufgrund von Befehl für sofortiges Herunterfahren" << "" << gone;
        QTest::newRow("server closed, German client")
            << "Server beendete die Verbindung unerwartet\n\tDas heißt wahrscheinlich, dass der Server abnormal "
               "beendete\n\tbevor oder während die Anweisung bearbeitet wurde."
            << "" << gone;
        QTest::newRow("refused, German client")
            << "Verbindung zum Server auf »localhost« (127.0.0.1), Port 5432 fehlgeschlagen: Verbindungsaufbau "
               "abgelehnt\n\tLäuft der Server auf diesem Host und akzeptiert er TCP/IP-Verbindungen?"
            << "" << gone;
        QTest::newRow("wrong password, German server")
            << "Verbindung zum Server auf »localhost« (127.0.0.1), Port 5432 fehlgeschlagen: FATAL:  "
               "Passwort-Authentifizierung für Benutzer »postgres« fehlgeschlagen"
            << "" << refused;
        // The code the driver puts behind the server's words is none of the
        // user's business.
        QTest::newRow("disk full, with its code")
            << "ERROR:  could not extend file \"base/16384/16398\": No space left on device\n(53100)" << "53100" << disk;
        // Has a sentence of its own: the database is still used by another session or a prepared
        // transaction.
        QTest::newRow("in use, German server")
            << "FEHLER:  auf Datenbank »praxis_a_1« wird von anderen Benutzern zugegriffen\nDETAIL:  1 vorbereitete "
               "Transaktion verwendet die Datenbank.\n(55006)"
            << "55006" << "Eine andere Sitzung oder eine vorbereitete Transaktion benutzt die Datenbank noch.";
    }

    // Runs each text through explainedServerText and checks the beginning, what remains of the
    // original words, and what must have been removed.
    void serverTroubleIsToldInGerman()
    {
        QFETCH(QString, text);
        QFETCH(QString, state);
        QFETCH(QString, starts);
        const QString told = explainedServerText(text, state);
        QVERIFY2(told.startsWith(starts), qPrintable(told));
        // The server's own words stay, after the sentence, without the
        // driver's empty brackets.
        if (!text.trimmed().isEmpty() && text != "()")
            QVERIFY2(told.contains(text.left(20)), qPrintable(told));
        QVERIFY2(!told.endsWith("()"), qPrintable(told));
        // No five-character code in brackets at the very end, such as (53100).
        QVERIFY2(!told.contains(QRegularExpression("\\([0-9A-Z]{5}\\)$")), qPrintable(told));
        // Nor when the kind is known already.
        const QString byKind = explainedServerText(text, troubleOf(text, state));
        QCOMPARE(byKind, told);
        // Said the same way whatever the work: no word of a restore.
        QVERIFY2(!told.contains("Wiederherstellung"), qPrintable(told));
    }

    // What a PostgreSQL program printed, in English or as its German
    // catalogue has it: the trouble in German, the program's words without
    // the statements it quotes.
    void programOutputIsToldInGerman_data()
    {
        // told is the complete expected message here, not just its beginning.
        QTest::addColumn<QString>("errors");
        QTest::addColumn<QString>("told");
        // The full-disk sentence with its advice and the heading that introduces the words of the
        // program.
        const QString disk = "Auf dem Datenträger des Datenbankservers ist kein Platz mehr frei. Bitte schaffen Sie dort "
                             "Platz und versuchen Sie es dann noch einmal.\n\nMeldung des Datenbankservers: ";
        // The detail line that repeats the query is dropped, and the error line before it stays.
        QTest::newRow("quoted statement")
            << "pg_dump: error: query failed: ERROR:  permission denied for table geheim\npg_dump: detail: Query was: "
               "LOCK TABLE public.geheim IN ACCESS SHARE MODE"
            << "pg_dump: error: query failed: ERROR:  permission denied for table geheim";
        // The quoted command runs over two lines, and the LINE marker with its caret goes too.
        // Dropping ends at the next line that pg_restore itself begins, so its closing warning is
        // kept.
        QTest::newRow("quoted command over lines")
            << "pg_restore: error: could not execute query: ERROR:  relation \"x\" does not exist\nLINE 1: SELECT * "
               "FROM x\n                      ^\npg_restore: detail: Command was: SELECT *\nFROM x;\npg_restore: "
               "warning: errors ignored on restore: 1"
            << "pg_restore: error: could not execute query: ERROR:  relation \"x\" does not exist\npg_restore: warning: "
               "errors ignored on restore: 1";
        QTest::newRow("German quoted statement")
            << "pg_dump: Fehler: Anfrage fehlgeschlagen: FEHLER:  keine Berechtigung für Tabelle geheim\npg_dump: Detail: "
               "Anfrage war: LOCK TABLE public.geheim IN ACCESS SHARE MODE"
            << "pg_dump: Fehler: Anfrage fehlgeschlagen: FEHLER:  keine Berechtigung für Tabelle geheim";
        // Both steps at once: the quoted parts are cut, then the full-disk explanation is put in
        // front of what is left.
        QTest::newRow("German disk full")
            << "pg_restore: Fehler: COPY fehlgeschlagen für Tabelle »insurances«: FEHLER:  konnte Datei »base/1/2« nicht "
               "erweitern: Die Datei ist zu groß\nZEILE 1: COPY insurances\npg_restore: Detail: Die Anweisung war: COPY "
               "public.insurances (id) FROM stdin;"
            << disk + "pg_restore: Fehler: COPY fehlgeschlagen für Tabelle »insurances«: FEHLER:  konnte Datei »base/1/2« "
                      "nicht erweitern: Die Datei ist zu groß";
        // For a lock timeout nothing of psql's output remains. The text is the one for a lock wait
        // on the database whose name is passed to programMessage.
        QTest::newRow("German lock wait")
            << "psql:/tmp/x.sql:7: FEHLER:  storniere Anfrage wegen Zeitüberschreitung einer Sperre"
            << testenv::lockWaitText("praxis_a_1");
    }

    // Checks programMessage without running a program.
    void programOutputIsToldInGerman()
    {
        QFETCH(QString, errors);
        QFETCH(QString, told);
        // Filled by hand like a program that started, came to its end and returned exit code 1,
        // with the given text as its error output.
        ProgramRun run;
        run.started = run.finished = true;
        run.exitCode = 1;
        run.errors = errors;
        // No server is passed here, so the message is made from the output and the database name.
        QCOMPARE(programMessage(run, "praxis_a_1"), told);
    }
};

TARV_TEST_MAIN(TestDatabaseConnection)
#include "tst_databaseconnection.moc"

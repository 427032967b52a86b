// A network between workstation and server that goes silent (connections
// stay open, nothing passes) while a save, a backup or a restore runs: each
// ends with a German reason instead of waiting for the network, and changes
// nothing.
#include "answerlimit.h"
#include "appsettings.h"
#include "backupservice.h"
#include "backuptest.h"
#include "patientservice.h"
#include "qsdatabaserepository.h"
#include "qsdatabaseservice.h"
#include "serverdatabases.h"
#include "tcpproxy.h"
#include "testenv.h"

#include <QElapsedTimer>
#include <QScopeGuard>

using backuptest::column;
using backuptest::practiceState;
using backuptest::registeredPractice;
using backuptest::registryState;
using testenv::busyMachineSeconds;
using testenv::errorText;

namespace {

// The program works through the proxy until the guard goes; its
// connections are made anew for it.
auto throughProxy(const testenv::TcpProxy &proxy)
{
    QVariantMap address;
    address.insert("host", "127.0.0.1");
    address.insert("port", int(proxy.port()));
    address.insert("username", "postgres");
    AppSettings::setValue("remote_connexion", address);
    removeAllConnections();
    return qScopeGuard([] {
        removeAllConnections();
        backuptest::useFixtureServer();
    });
}

// What the next start's clean-up, on the same workstation and through the
// same network, leaves of work that was cut off: work databases and the
// login roles of such work.
QStringList leftAfterCleanUp()
{
    ServerDatabases server;
    removeLeftoverRegistrations(server);
    return backuptest::leftOverDatabases() + testenv::intakeRoles(testenv::pg());
}

// Sessions on the server, past the proxy, that match the condition.
int sessionsWhere(const QString &condition)
{
    return column("SELECT count(*) FROM pg_stat_activity WHERE " + condition, "postgres").value(0).toInt();
}

} // namespace

class TestSilentNetwork : public QObject
{
    Q_OBJECT

    QString base;

private slots:
    void initTestCase()
    {
        testenv::linkClientPrograms();
        backuptest::useFixtureServer();
    }

    void init() { base = backuptest::freshStart(); }

    // The network freezes between two statements on the shared connection:
    // the save's statement gets no answer, a look on a connection of its own
    // gets none either, and the save ends with the German reason within
    // about a minute, although the proxy on the same machine took its
    // request at once; the patient is not stored.
    void saveEnds()
    {
        const QString a = registeredPractice("Praxis A", "pa");
        AppSettings::setValue("database_selected", a);
        testenv::TcpProxy proxy(testenv::pg().host, quint16(testenv::pg().port));
        QString error;
        qint64 seconds = 0;
        {
            const auto guard = throughProxy(proxy);
            PatientService service;
            QCOMPARE(service.getAll().size(), 0);
            proxy.freeze();
            PatientModel patient;
            patient.setFamilienname("Berger");
            patient.setVorname("Lena");
            QElapsedTimer saving;
            saving.start();
            error = errorText([&] { service.save(patient); });
            seconds = saving.elapsed() / 1000;
            proxy.thaw();
        }
        QVERIFY2(isUnanswered(error), qPrintable(error));
        QVERIFY2(seconds < 60 + busyMachineSeconds, qPrintable(QString::number(seconds)));
        QCOMPARE(column("SELECT count(*) FROM patients", a), QStringList{"0"});
    }

    // The server's answer to the COMMIT of a save never comes, the
    // connection staying open and silent: the save does not wait for ever,
    // and the server, asked on a new connection, tells that the patient is
    // stored.
    void saveWhoseCommitGoesUnansweredEnds()
    {
        const QString a = registeredPractice("Praxis A", "pa");
        AppSettings::setValue("database_selected", a);
        testenv::TcpProxy proxy(testenv::pg().host, quint16(testenv::pg().port));
        QString error;
        {
            const auto guard = throughProxy(proxy);
            PatientService service;
            QCOMPARE(service.getAll().size(), 0);
            proxy.loseAt("COMMIT", testenv::TcpProxy::Lost::Answer, testenv::TcpProxy::Then::Silence);
            PatientModel patient;
            patient.setPatientNr(7);
            patient.setFamilienname("Berger");
            patient.setVorname("Lena");
            patient.setSysCreated(QDateTime::currentDateTime());
            error = errorText([&] { service.save(patient); });
        }
        QCOMPARE(error, QString());
        QCOMPARE(column("SELECT count(*) FROM patients", a), QStringList{"1"});
    }

    // The network freezes while psql fills a new practice database: the
    // registration ends with a German reason within about two minutes, also
    // behind the proxy on the same machine, and once the server answers
    // again, the next start's clean-up leaves no row of it, no work database
    // and no login role, and no practice database was made.
    void registrationEnds()
    {
        testenv::TcpProxy proxy(testenv::pg().host, quint16(testenv::pg().port));
        QString error;
        QStringList left;
        QElapsedTimer sinceFrozen;
        qint64 seconds = 0;
        {
            const auto guard = throughProxy(proxy);
            bool frozen = false;
            error = errorText([&] {
                QsDatabaseService().createDatabase("Praxis Neu", [&](const QString &, int done, int) {
                    if (!frozen && done >= 1) {
                        frozen = true;
                        proxy.freeze();
                        sinceFrozen.start();
                    }
                });
            });
            seconds = sinceFrozen.elapsed() / 1000;
            QVERIFY(frozen);
            proxy.thaw();
            left = leftAfterCleanUp();
        }
        QVERIFY2(isUnanswered(error), qPrintable(error));
        QVERIFY2(seconds < 120 + busyMachineSeconds, qPrintable(QString::number(seconds)));
        QCOMPARE(left, QStringList());
        QCOMPARE(registryState(), QString());
        QCOMPARE(column("SELECT count(*) FROM pg_database WHERE datname LIKE 'praxis\\_neu%'", "postgres"),
                 QStringList{"0"});
    }

    // pg_dump waits for a lock another role's prepared transaction holds,
    // and the network freezes: the look at its lock waits gets no answer,
    // pg_dump is stopped, and the user reads that the server did not answer.
    void backupOfALockedPracticeEnds()
    {
        const QString a = registeredPractice("Praxis A", "pa");
        testenv::PreparedLock lock(a, "ALTER SEQUENCE patients_id_seq RENAME TO patients_id_seq_alt");
        testenv::TcpProxy proxy(testenv::pg().host, quint16(testenv::pg().port));
        QString error;
        {
            const auto guard = throughProxy(proxy);
            bool frozen = false;
            error = errorText([&] {
                BackupService().runBackup(backuptest::settingsFor(base), [&](const QString &step, int, int) {
                    if (!frozen && step.contains(a)
                        && sessionsWhere("application_name LIKE 'tarv_program_%' AND wait_event_type = 'Lock'") > 0) {
                        frozen = true;
                        proxy.freeze();
                    }
                });
            });
            QVERIFY(frozen);
            proxy.thaw();
        }
        QVERIFY2(error.startsWith("Die Sicherung ist fehlgeschlagen.\n\nNicht gesichert:\n- " + a + ": "
                                  + unansweredText(watchAnswerSeconds)),
                 qPrintable(error));
        QCOMPARE(backuptest::filesIn(base + "/" + backuptest::foldersIn(base).value(0)),
                 QStringList{"qs_revuv_system.dump"});
    }

    // The network freezes while pg_restore fills a database: the restore
    // ends within about one and a half minutes, says why, and the live
    // databases and the registry are as before; once the server answers
    // again, the next start's clean-up leaves no work database and no login
    // role.
    void restoreEnds()
    {
        const QString a = registeredPractice("Praxis A", "pa");
        column(backuptest::placeholderComment(), a);
        const QString folder = backuptest::backUp(base);
        backuptest::exec("COMMENT ON TABLE patients IS NULL", a);
        // pg_restore is still at work when the network freezes.
        QVERIFY(backuptest::runInsteadOfComment(folder + "/" + a + ".dump", "SELECT pg_sleep(86400)"));
        backuptest::exec("DELETE FROM insurances", a);
        const QString before = practiceState(a) + registryState();
        testenv::TcpProxy proxy(testenv::pg().host, quint16(testenv::pg().port));
        QString error;
        QStringList left;
        QElapsedTimer sinceFrozen;
        qint64 seconds = 0;
        {
            const auto guard = throughProxy(proxy);
            bool frozen = false;
            error = errorText([&] {
                BackupService().restore(folder, [&](const QString &step, int, int) {
                    if (!frozen && step.startsWith("Wiederherstellung aus „" + a)
                        && testenv::intakeSessions(testenv::pg()).join('\n').contains("pg_sleep")) {
                        frozen = true;
                        proxy.freeze();
                        sinceFrozen.start();
                    }
                });
            });
            seconds = sinceFrozen.elapsed() / 1000;
            QVERIFY(frozen);
            proxy.thaw();
            left = leftAfterCleanUp();
        }
        QVERIFY2(error.startsWith(QString("Die Wiederherstellung ist bei der Datei „%1.dump“ fehlgeschlagen:\n\n%2")
                                      .arg(a, unansweredText(watchAnswerSeconds))),
                 qPrintable(error));
        QVERIFY2(error.endsWith("\n\nEs wurde keine Datenbank verändert."), qPrintable(error));
        QVERIFY2(seconds < 90 + busyMachineSeconds, qPrintable(QString::number(seconds)));
        QCOMPARE(practiceState(a) + registryState(), before);
        QCOMPARE(left, QStringList());
    }
};

TARV_TEST_MAIN(TestSilentNetwork)
#include "tst_silentnetwork.moc"

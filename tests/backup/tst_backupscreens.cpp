#include "appsettings.h"
#include "backup.h"
#include "backupscreens.h"
#include "backuptest.h"
#include "backupservice.h"
#include "databasebackup.h"
#include "databaseconnection.h"
#include "files.h"
#include "hooks.h"
#include "imainwindow.h"
#include "logging.h"
#include "mainwindow.h"
#include "modaldriver.h"
#include "pageenum.h"
#include "restart.h"
#include "screendriver.h"
#include "settingservice.h"
#include "testenv.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QStyle>

#include <csignal>
#include <memory>

using testenv::RecordingWindow;
using testenv::StalledServer;
using testenv::click;
using testenv::closedPort;
using testenv::setSetting;

namespace {

const QString missingFolderHint =
    "\n\nHinweis: Sie haben noch kein Verzeichnis zur Ablage der Backup eingereichtet. \n\nDer Backup wird hier "
    "abgelegt: %1/backup \n\n !!! Bitte richten Sie jetzt einen sichereren Ort für die Ablage ein. !!!";

using backuptest::column;
using backuptest::filesIn;
using backuptest::foldersIn;

void registerDatabase(const QString &databaseName)
{
    backuptest::registerDatabase(databaseName, databaseName);
}

int insuranceCount(const QString &database)
{
    return column("SELECT COUNT(*) FROM insurances", database).value(0).toInt();
}

// A restore stopped from its window: the user reads so, and the live
// practice (emptied after the backup), the registry and the server are
// as before it.
void restoreLeftAllAsItWas(const ModalDriver &driver, const QString &practice, const QString &registry)
{
    QCOMPARE(driver.boxes.size(), 2);
    QCOMPARE(driver.boxes[1].icon, QMessageBox::Critical);
    QCOMPARE(driver.boxes[1].text,
             QString("Sie haben die Wiederherstellung abgebrochen.\n\nEs wurde keine Datenbank verändert."));
    QCOMPARE(insuranceCount(practice), 0);
    QCOMPARE(backuptest::registryState(), registry);
    QCOMPARE(backuptest::leftOverDatabases(), QStringList());
    QCOMPARE(testenv::intakeRoles(testenv::pg()), QStringList());
}

void storeSettings(int dauer, const QString &verzeichnis, const QDate &next)
{
    BackupModel settings;
    settings.setDauer(dauer);
    settings.setVerzeichnis(verzeichnis);
    settings.setNachstesBackupDate(next);
    BackupService().save(settings);
}

BackupModel storedSettings()
{
    return BackupService().getLatest();
}

QLineEdit *field(QWidget *dialog, const char *name)
{
    return dialog->findChild<QLineEdit *>(name);
}

std::function<void(QWidget *)> chooseFolder(const QString &path, const QString &expectedStart = QString())
{
    return [path, expectedStart](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QString("Datenbankdatei auswählen"));
        if (!expectedStart.isEmpty())
            QCOMPARE(dialog->directory().absolutePath(), expectedStart);
        ModalDriver::chooseInFileDialog(dialog, path);
    };
}

// The next start goes to this network server, stored as the default.
void startOnNetworkServer(int port)
{
    testenv::storeDefaultNetworkServer("127.0.0.1", port);
    testenv::forgetTestConnexion();
}

// Back to the local server for the starts after this one.
void startOnLocalServer()
{
    setSetting("remote_as_default_database", "false");
    useLocalConnexion();
    testenv::forgetTestConnexion();
}

// Starts the page's restore and runs the event loop until the page asks the
// program to quit, which a restore that replaced the databases does; the
// program's exit code. A guard turns a missing quit into 99 instead of a hang.
int restoreUntilTheProgramQuits(QWidget &page)
{
    QTimer::singleShot(0, &page, [&page] { testenv::click(&page, "grid_restore"); });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(120000);
    return QApplication::exec();
}

// Stalls the server at the next new session the hand-over of the restored
// practice needs, and looks at the restore's window meanwhile. Once the
// window shows the practice's check, a session of the test locks the table
// insurances in the restored database, so that the check waits; once it
// waits, the server is stalled (see StalledServer) and the lock let go: the
// check ends on its session, and the hand-over's next session waits to be
// let in. Every time the program takes in events while a session waits, the
// window is looked at; with `escape`, it is given Escape the first time,
// and the server goes on, unless `stayStalled`. Otherwise the server goes on
// once the window has gone.
class HandOverStalled : public QObject
{
public:
    HandOverStalled(const QString &practice, bool escape, bool stayStalled = false)
        : practice(practice), escape(escape), stayStalled(stayStalled)
    {
        timer.setInterval(0);
        connect(&timer, &QTimer::timeout, this, &HandOverStalled::look);
        timer.start();
    }
    ~HandOverStalled() override { letGo(); }

    // How the window looked while a session waited to be let in (see
    // ProgressWindowStates), from the first look on: empty when the
    // program took in no events meanwhile.
    QStringList statesWhileStalled() const { return states.seen; }

private:
    void look()
    {
        QWidget *window = QApplication::activeModalWidget();
        const bool shown = window && window->inherits("ProgressDialog");
        switch (stage) {
        case Stage::BeforeCheck: {
            auto *label = shown ? window->findChild<QLabel *>() : nullptr;
            if (!label || label->text() != QString("Prüfung der Wiederherstellung aus „%1.dump“").arg(practice))
                return;
            for (const QVariant &name :
                 testenv::serverColumn("SELECT datname FROM pg_database WHERE datname LIKE 'tarv-restore-%'",
                                       "postgres")) {
                QSqlDatabase db = testenv::openServerConnection("stalled_hand_over", name.toString());
                QSqlQuery lock(db);
                if (lock.exec("SELECT to_regclass('public.insurances') IS NOT NULL") && lock.next()
                    && lock.value(0).toBool() && db.transaction()
                    && lock.exec("LOCK TABLE public.insurances IN ACCESS EXCLUSIVE MODE")) {
                    stage = Stage::Locked;
                    return;
                }
            }
            qWarning() << "The restored practice was not found to lock";
            letGo();
            return;
        }
        case Stage::Locked: {
            QSqlQuery waiting(QSqlDatabase::database("stalled_hand_over", false));
            // The check's session, no program's, waits for the lock.
            if (!waiting.exec("SELECT pg_stat_clear_snapshot()")
                || !waiting.exec("SELECT count(*) FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid WHERE NOT "
                                 "l.granted AND l.relation = 'public.insurances'::regclass AND a.application_name "
                                 "NOT LIKE 'tarv\\_program\\_%'")
                || !waiting.next() || waiting.value(0).toInt() == 0)
                return;
            if (!server.stop()) {
                qWarning() << "The test's server could not be stalled";
                letGo();
                return;
            }
            QSqlDatabase::database("stalled_hand_over", false).rollback();
            stage = Stage::Stalled;
            return;
        }
        case Stage::Stalled:
            if (!shown) {
                letGo();
                return;
            }
            if (!server.sessionWaits())
                return;
            if (states.seen.isEmpty())
                states.watch(window);
            else
                states.look();
            if (escape) {
                QTest::keyClick(window, Qt::Key_Escape);
                states.look();
                escape = false;
                if (!stayStalled)
                    letGo();
            }
            return;
        case Stage::Done:
            return;
        }
    }

    void letGo()
    {
        server.goOn();
        QSqlDatabase::database("stalled_hand_over", false).close();
        stage = Stage::Done;
        timer.stop();
    }

    enum class Stage { BeforeCheck, Locked, Stalled, Done };
    QString practice;
    bool escape;
    bool stayStalled;
    Stage stage = Stage::BeforeCheck;
    StalledServer server;
    QTimer timer;
    ProgressWindowStates states;
};

const QString backupStopped = QStringLiteral("Sie haben das Backup abgebrochen.\n\nEs wurde kein Backup angelegt.");

// Stops a backup from its window, as the user does, while it waits for the
// server: `stalled`, once a new session waits to be let in to the server
// stalled from the start (see StalledServer); otherwise once pg_dump of the
// database waits for the lock a session of the test holds on its table (as
// does the check of the database beside it). The server goes on, and the
// lock is let go, once the window has gone: a backup that ended while the
// lock was held was stopped, not let through.
class BackupStopper : public QObject
{
public:
    BackupStopper(bool stalled, ProgressStopper::By by, const QString &database, const QString &table)
        : stalled(stalled), by(by)
    {
        if (stalled) {
            if (!server.stop())
                qWarning() << "The test's server could not be stalled";
        } else {
            QSqlDatabase db = testenv::openServerConnection("held_dump", database);
            QSqlQuery lock(db);
            if (!db.transaction() || !lock.exec("LOCK TABLE public." + table + " IN ACCESS EXCLUSIVE MODE"))
                qWarning() << "Could not lock" << table << "in" << database << ":" << lock.lastError().text();
        }
        timer.setInterval(0);
        connect(&timer, &QTimer::timeout, this, &BackupStopper::look);
        timer.start();
    }
    ~BackupStopper() override { letGo(); }

    // How the window looked right after the stop and at every change after
    // it until it went (see ProgressWindowStates); empty when it was never
    // stopped.
    QStringList statesAfterStop() const { return states.seen; }

private:
    void look()
    {
        QWidget *window = QApplication::activeModalWidget();
        const bool shown = window && window->inherits("ProgressDialog");
        if (asked) {
            states.look();
            if (!shown)
                letGo();
            return;
        }
        if (!shown || (stalled ? !server.sessionWaits() : dumpSessions("AND wait_event_type = 'Lock'") == 0))
            return;
        asked = true;
        // A window without the button shows so in its states.
        if (by == ProgressStopper::By::Button) {
            if (auto *button = window->findChild<QWidget *>("stopButton"))
                QTest::mouseClick(button, Qt::LeftButton);
        } else if (by == ProgressStopper::By::Escape)
            QTest::keyClick(window, Qt::Key_Escape);
        else
            window->close();
        states.watch(window);
    }

    // The sessions of pg_dump on the server that meet the condition, asked
    // on the session that holds the lock.
    int dumpSessions(const QString &condition)
    {
        QSqlQuery sessions(QSqlDatabase::database("held_dump", false));
        return sessions.exec("SELECT pg_stat_clear_snapshot()")
                       && sessions.exec("SELECT count(*) FROM pg_stat_activity WHERE application_name LIKE "
                                        "'tarv\\_program\\_%' "
                                        + condition)
                       && sessions.next()
                   ? sessions.value(0).toInt()
                   : -1;
    }

    void letGo()
    {
        timer.stop();
        server.goOn();
        if (!stalled && QSqlDatabase::database("held_dump", false).isOpen()) {
            QSqlDatabase db = QSqlDatabase::database("held_dump", false);
            db.rollback();
            db.close();
        }
    }

    bool stalled;
    ProgressStopper::By by;
    StalledServer server;
    QTimer timer;
    bool asked = false;
    ProgressWindowStates states;
};

} // namespace

class TestBackupScreens : public QObject
{
    Q_OBJECT

    QString base;
    RecordingWindow recorder;
    std::unique_ptr<MainWindow> window;

    // A shown main window, past its start-up wait.
    void showMainWindow()
    {
        if (!window) {
            window = std::make_unique<MainWindow>();
            window->show();
            QTRY_VERIFY_WITH_TIMEOUT(window->centralWidget() && !qobject_cast<QLabel *>(window->centralWidget()),
                                     20000);
        }
        window->show();
    }

    QString backUp() { return backuptest::backUp(base); }

private slots:
    void initTestCase()
    {
        // The log tells what a backup that failed told the user.
        installMessageHandler();
        const QString bin = testenv::appDir() + "/pgsql/bin";
        testenv::linkClientPrograms();
        // The local server is not this area's business: its control program does nothing here.
        testenv::writeScript(bin + "/pg_ctl", "exit 0\n");
        qputenv("PATH", bin.toUtf8() + ":" + qgetenv("PATH"));
        setSetting("full_permission_pgsql", "true");
        useLocalConnexion();
        registerBackupScreens();
    }

    void init()
    {
        base = backuptest::freshStart();
        BackupService service;
        testenv::settingsFileRows("DELETE FROM backup");
        setMainWindowApi(&recorder);
        recorder.pages.clear();
    }

    void cleanupTestCase()
    {
        window.reset();
        hooks().onMainWindowClose = {};
    }

    void registration()
    {
        std::unique_ptr<QWidget> screen(hooks().screens.value(PageEnum::Backup)());
        QVERIFY(qobject_cast<Backup *>(screen.get()));
        QVERIFY(hooks().onMainWindowClose);
    }

    void nextDateFromForm_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("interval");
        QTest::addColumn<int>("expectedDauer");
        QTest::addColumn<QDate>("expectedDate");

        const QDate today = QDate::currentDate();
        const QDate planned(2025, 3, 8);
        QTest::newRow("first setting") << false << "7" << 7 << today.addDays(7);
        QTest::newRow("empty interval") << true << "" << 0 << QDate();
        QTest::newRow("interval 0") << true << "0" << 0 << QDate();
        QTest::newRow("unchanged interval keeps the plan") << true << "7" << 7 << planned;
        QTest::newRow("changed interval counts from today") << true << "14" << 14 << today.addDays(14);
        QTest::newRow("beyond the number range") << true << "99999999999" << 0 << QDate();
    }

    void nextDateFromForm()
    {
        QFETCH(bool, stored);
        QFETCH(QString, interval);
        QFETCH(int, expectedDauer);
        QFETCH(QDate, expectedDate);
        if (stored)
            storeSettings(7, base, QDate(2025, 3, 8));

        DatabaseBackup dialog;
        field(&dialog, "dauer_field")->setText(interval);
        field(&dialog, "dir_field")->setText("/srv/Sicherung");
        const BackupModel record = dialog.getFormData();
        QCOMPARE(record.dauer(), expectedDauer);
        QCOMPARE(record.verzeichnis(), QString("/srv/Sicherung"));
        QCOMPARE(record.nachstesBackupDate(), expectedDate);
        QCOMPARE(record.id(), stored ? storedSettings().id() : 0);
    }

    // Enter in a field of the backup settings presses Save, as in any
    // dialog: what was typed is stored.
    void enterInAFieldSaves_data()
    {
        QTest::addColumn<QString>("input");
        QTest::newRow("interval, the last") << "dauer_field";
        QTest::newRow("folder") << "dir_field";
    }

    void enterInAFieldSaves()
    {
        QFETCH(QString, input);
        DatabaseBackup dialog;
        field(&dialog, "dauer_field")->setText("14");
        field(&dialog, "dir_field")->setText(base);
        ModalDriver driver;
        driver.press();
        QCOMPARE(pressEnterIn(field(&dialog, qPrintable(input))), QStringList{"btn_save"});
        QCOMPARE(driver.boxes.value(0).text, QString("Die neue Backup settings wurde erfolgreich erstellt!"));
        QCOMPARE(storedSettings().dauer(), 14);
        QCOMPARE(storedSettings().verzeichnis(), base);
    }

    // An empty folder field shows the folder the backups go to on this
    // system, whole, not a path of another system.
    void emptyFolderFieldShowsTheProgramsFolder()
    {
        DatabaseBackup dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QLineEdit *folder = field(&dialog, "dir_field");
        QCOMPARE(folder->text(), QString());
        QCOMPARE(folder->placeholderText(), QDir::toNativeSeparators(defaultBackupDir()));
        // The text's room: the field less its frame and the text margins.
        const int room = folder->width() - 2 * folder->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) - 4
                         - folder->textMargins().left() - folder->textMargins().right();
        QVERIFY2(folder->fontMetrics().horizontalAdvance(folder->placeholderText()) <= room,
                 qPrintable(QString("%1 wide in %2").arg(folder->width()).arg(folder->placeholderText())));
    }

    void formInputsDropControlCharacters()
    {
        DatabaseBackup dialog;
        QCOMPARE(testenv::inputsTakingControlCharacters(&dialog), QStringList());
    }

    void dueRule_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QDate>("next");
        QTest::addColumn<bool>("due");

        const QDate today = QDate::currentDate();
        QTest::newRow("no settings") << false << QDate() << false;
        QTest::newRow("no date") << true << QDate() << true;
        QTest::newRow("yesterday") << true << today.addDays(-1) << true;
        QTest::newRow("today") << true << today << true;
        QTest::newRow("tomorrow") << true << today.addDays(1) << false;
    }

    void dueRule()
    {
        QFETCH(bool, stored);
        QFETCH(QDate, next);
        QFETCH(bool, due);
        if (stored)
            storeSettings(7, base, next);
        QCOMPARE(DatabaseBackup().isBackupDue(), due);
    }

    void dialogSavesThenEdits()
    {
        ModalDriver driver;
        DatabaseBackup first;
        QVERIFY(field(&first, "field_id")->isHidden());
        QCOMPARE(field(&first, "field_id")->text(), QString());
        QCOMPARE(field(&first, "dauer_field")->text(), QString());
        QCOMPARE(field(&first, "dir_field")->text(), QString());
        QSignalSpy destroyed(&first, &DatabaseBackup::destroyBackupForm);

        driver.press(QMessageBox::Ok);
        click(&first, "btn_save");
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(driver.boxes[0].title, QString("Backup settings"));
        QCOMPARE(driver.boxes[0].text, QString("Sie müssen noch den dauer eingeben\n"));
        QCOMPARE(storedSettings().id(), 0);
        QCOMPARE(destroyed.count(), 0);

        // Digits only.
        QTest::keyClicks(field(&first, "dauer_field"), "1a4");
        QCOMPARE(field(&first, "dauer_field")->text(), QString("14"));
        field(&first, "dir_field")->setText(base);
        driver.press(QMessageBox::Ok);
        click(&first, "btn_save");
        QCOMPARE(driver.boxes.size(), 2);
        QCOMPARE(driver.boxes[1].icon, QMessageBox::Information);
        QCOMPARE(driver.boxes[1].title, QString("Backup settings"));
        QCOMPARE(driver.boxes[1].text, QString("Die neue Backup settings wurde erfolgreich erstellt!"));
        QCOMPARE(destroyed.count(), 1);
        const BackupModel saved = storedSettings();
        QVERIFY(saved.id() > 0);
        QCOMPARE(saved.dauer(), 14);
        QCOMPARE(saved.verzeichnis(), base);
        QCOMPARE(saved.nachstesBackupDate(), QDate::currentDate().addDays(14));

        // Opened again, the dialog edits that row.
        DatabaseBackup second;
        QCOMPARE(field(&second, "field_id")->text(), QString::number(saved.id()));
        QCOMPARE(field(&second, "dauer_field")->text(), QString("14"));
        QCOMPARE(field(&second, "dir_field")->text(), base);
        field(&second, "dir_field")->setText(base + "/neu");
        driver.press(QMessageBox::Ok);
        click(&second, "btn_save");
        QCOMPARE(testenv::settingsFileRows("SELECT id, dauer, verzeichnis, nachstes_backup_date FROM backup"),
                 QList<QStringList>({{QString::number(saved.id()), "14", base + "/neu",
                                      QDate::currentDate().addDays(14).toString(Qt::ISODate)}}));
    }

    void closingRunsDueBackup()
    {
        showMainWindow();
        MainWindow &main = *window;
        storeSettings(3, "", QDate::currentDate().addDays(-2));

        ModalDriver driver;
        driver.press(QMessageBox::Ok);
        QVERIFY(main.close());

        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Information);
        QCOMPARE(driver.boxes[0].title, QString("Alert"));
        const QString next = QLocale(QLocale::German, QLocale::Germany)
                                 .toString(QDate::currentDate().addDays(3), "dddd d MMMM yyyy");
        QCOMPARE(driver.boxes[0].text,
                 "Ein automatischer Backup steht an und soll durchgeführt werden. Die Anwendung wird anschließend "
                 "geschlossen.\n\n !!! Bitte während des Backups schalten Sie den Computer nicht aus !!!. \n\n "
                 "Nächster backup am "
                     + next + missingFolderHint.arg(testenv::appDir()));
        QCOMPARE(qobject_cast<QLabel *>(main.centralWidget())->text(), QString("backup in progress..."));
        QVERIFY(!main.isVisible());

        // Without a folder of its own the backup goes below the application directory.
        const QString defaultBase = testenv::appDir() + "/backup";
        QCOMPARE(foldersIn(defaultBase).size(), 1);
        QCOMPARE(filesIn(defaultBase + "/" + foldersIn(defaultBase).first()), QStringList({"qs_revuv_system.dump"}));
        QCOMPARE(storedSettings().nachstesBackupDate(), QDate::currentDate().addDays(3));
    }

    void closingWithFailedBackupStaysDue()
    {
        showMainWindow();
        MainWindow &main = *window;
        const QDate planned = QDate::currentDate().addDays(-1);
        storeSettings(3, base, planned);
        registerDatabase("pm_not_on_server");

        ModalDriver driver;
        driver.press(QMessageBox::Ok).press(QMessageBox::Ok);
        QVERIFY(main.close());

        QCOMPARE(driver.boxes.size(), 2);
        QVERIFY(!driver.boxes[0].text.contains("Hinweis"));
        QCOMPARE(driver.boxes[1].icon, QMessageBox::Critical);
        QCOMPARE(driver.boxes[1].title, QString("Backup settings"));
        QVERIFY2(driver.boxes[1].text.startsWith("Die Sicherung ist fehlgeschlagen.\n\nNicht gesichert:\n- "
                                                 "pm_not_on_server: "),
                 qPrintable(driver.boxes[1].text));
        QCOMPARE(storedSettings().nachstesBackupDate(), planned);
        QVERIFY(DatabaseBackup().isBackupDue());
    }

    // The backup at closing stopped from its window: the user reads that it
    // was stopped, no backup folder is left, the program closes as after a
    // failed backup, and the backup stays due.
    void closingBackupStoppedLetsTheProgramClose()
    {
        showMainWindow();
        MainWindow &main = *window;
        const QDate planned = QDate::currentDate().addDays(-1);
        storeSettings(3, base, planned);

        ModalDriver driver;
        driver.press(QMessageBox::Ok).press(QMessageBox::Ok);
        AtProgressStep atDump("Sicherung der Datenbank „qs_revuv_system“ (1 von 1)",
                              [](QWidget *progress) { escapeWhenFree(progress); });
        QVERIFY(main.close());

        QVERIFY(atDump.acted());
        QVERIFY(!main.isVisible());
        QCOMPARE(driver.boxes.size(), 2);
        QCOMPARE(driver.boxes[1].icon, QMessageBox::Critical);
        QCOMPARE(driver.boxes[1].text, backupStopped);
        QCOMPARE(foldersIn(base), QStringList());
        QCOMPARE(storedSettings().nachstesBackupDate(), planned);
        QVERIFY(DatabaseBackup().isBackupDue());
    }

    void closingWhenNotDueRunsNothing()
    {
        showMainWindow();
        MainWindow &main = *window;
        storeSettings(3, base, QDate::currentDate().addDays(1));
        ModalDriver driver;
        QVERIFY(main.close());
        QVERIFY(driver.boxes.isEmpty());
        QVERIFY(foldersIn(base).isEmpty());
    }

    // The start could not reach its network server and asked for a restart
    // on the local server, which closes the window with the server map
    // cleared: a due backup is not attempted, nothing is shown, and it stays
    // due for the next closing.
    void closingAfterFailedStartRunsNoBackup()
    {
        const QDate planned = QDate::currentDate().addDays(-1);
        storeSettings(3, base, planned);
        int restarts = 0;
        instanceLauncher() = [&restarts](const QString &, const QStringList &, const QString &,
                                              const QProcessEnvironment &) { ++restarts; };
        startOnNetworkServer(closedPort());
        const auto back = qScopeGuard([] {
            instanceLauncher() = {};
            startOnLocalServer();
        });
        ModalDriver driver;
        driver.press(QMessageBox::Ok);
        {
            MainWindow failed;
            failed.show();
            QTRY_VERIFY_WITH_TIMEOUT(restarts == 1, 30000);
            QVERIFY(!AppSettings::value("remote_connexion").isValid());
            QVERIFY(failed.close());
        }

        QCOMPARE(driver.boxes.size(), 1);
        QVERIFY2(driver.boxes[0].text.startsWith("Ihre Netzwerk-Datenbank konnte nicht erreicht werden."),
                 qPrintable(driver.boxes[0].text));
        QVERIFY(foldersIn(base).isEmpty());
        QCOMPARE(storedSettings().nachstesBackupDate(), planned);
        QVERIFY(DatabaseBackup().isBackupDue());
    }

    // The server answered at the start but is gone when the window closes.
    void closingWithServerGoneRunsNoBackup()
    {
        const testenv::PgInfo server = testenv::startExtraServer(false);
        startOnNetworkServer(server.port);
        const auto back = qScopeGuard(&startOnLocalServer);
        {
            MainWindow started;
            started.show();
            QTRY_VERIFY_WITH_TIMEOUT(started.centralWidget() && !qobject_cast<QLabel *>(started.centralWidget()),
                                     20000);
            QCOMPARE(AppSettings::value("remote_connexion").toMap().value("port").toInt(), server.port);

            const QDate planned = QDate::currentDate();
            storeSettings(3, base, planned);
            testenv::stopExtraServer(server);
            ModalDriver driver;
            QVERIFY(started.close());
            QCOMPARE(driver.boxes.size(), 0);
            QVERIFY(foldersIn(base).isEmpty());
            QCOMPARE(storedSettings().nachstesBackupDate(), planned);
        }
    }

    void pageLayoutAndNavigation()
    {
        Backup page;
        const QList<std::pair<const char *, QString>> texts = {
            {"navbar_admin", "Home"},
            {"navbar_admin_3", "Hilfe"},
            {"navbar_home_4", "Backup"},
            {"chevron1", ">"},
            {"breadcrumb_current", "Backup"},
            {"backup_edit", "Backup\neinrichten"},
            {"backup", "Backup starten"},
            {"restore", "Wiederherstellen"},
        };
        for (const auto &[name, text] : texts) {
            auto *label = page.findChild<QLabel *>(name);
            QVERIFY2(label, name);
            QCOMPARE(label->text(), text);
        }
        QCOMPARE(page.findChild<QPushButton *>("breadcrumb_system")->text(), QString("System"));

        auto *grid = page.findChild<QGridLayout *>("gridLayout");
        const QStringList order = {"grid_backup_edit", "grid_backup", "grid_restore"};
        for (int column = 0; column < order.size(); ++column)
            QCOMPARE(grid->itemAtPosition(0, column)->widget()->objectName(), order[column]);

        click(&page, "navbar_content_home");
        QTest::mouseClick(page.findChild<QPushButton *>("breadcrumb_system"), Qt::LeftButton);
        QCOMPARE(recorder.pages, QList<int>({PageEnum::Datenbank, PageEnum::Connexion}));
    }

    void settingsTileSavesAndClosesTheDialog()
    {
        Backup page;
        ModalDriver driver;
        driver
            .handleDialog([](QWidget *w) {
                auto *dialog = qobject_cast<DatabaseBackup *>(w);
                QVERIFY(dialog);
                QCOMPARE(dialog->windowTitle(), QString("Backup settings"));
                field(dialog, "dauer_field")->setText("5");
                QTimer::singleShot(0, dialog->findChild<QPushButton *>("btn_save"), &QPushButton::click);
            })
            .press(QMessageBox::Ok);
        click(&page, "grid_backup_edit");
        QTRY_VERIFY(page.findChildren<DatabaseBackup *>().isEmpty());
        QCOMPARE(storedSettings().dauer(), 5);

        // Cancelled, the dialog goes as well and nothing is stored.
        driver.handleDialog([](QWidget *w) {
            field(w, "dauer_field")->setText("9");
            qobject_cast<QDialog *>(w)->reject();
        });
        click(&page, "grid_backup_edit");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(page.findChildren<DatabaseBackup *>().isEmpty());
        QCOMPARE(storedSettings().dauer(), 5);
    }

    void manualBackupWithoutFolderOffersSetUp()
    {
        Backup page;
        ModalDriver driver;
        driver.press("Einrichten").handleDialog([](QWidget *w) {
            QVERIFY(qobject_cast<DatabaseBackup *>(w));
            QCOMPARE(w->windowTitle(), QString("Backup settings"));
            qobject_cast<QDialog *>(w)->reject();
        });
        click(&page, "grid_backup");
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Question);
        QCOMPARE(driver.boxes[0].title, QString("Datenbank Backup"));
        QCOMPARE(driver.boxes[0].text,
                 "Wollen Sie wirklich der Backup durchführen?" + missingFolderHint.arg(testenv::appDir()));
        QCOMPARE(driver.pending(), 0);
        QVERIFY(foldersIn(testenv::appDir() + "/backup").isEmpty());
        // The dialog goes with the click that made it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(page.findChildren<DatabaseBackup *>().isEmpty());
    }

    void manualBackupRuns()
    {
        const QString practice = testenv::createPracticeDatabase("pa");
        registerDatabase(practice);
        storeSettings(7, base, QDate::currentDate().addDays(7));
        Backup page;
        ModalDriver driver;
        driver.press("Fortfahren").press(QMessageBox::Ok);
        click(&page, "grid_backup");

        QCOMPARE(driver.boxes.size(), 2);
        QCOMPARE(driver.boxes[0].text, QString("Wollen Sie wirklich der Backup durchführen?"));
        QCOMPARE(driver.boxes[1].icon, QMessageBox::Information);
        QCOMPARE(driver.boxes[1].title, QString("Datenbank Backup"));
        QCOMPARE(driver.boxes[1].text, QString("Der Backup wurde erfolgreich durchgeführt!"));
        QCOMPARE(foldersIn(base).size(), 1);
        QCOMPARE(filesIn(base + "/" + foldersIn(base).first()),
                 QStringList({practice + ".dump", "qs_revuv_system.dump"}));
        // A manual backup leaves the schedule alone.
        QCOMPARE(storedSettings().nachstesBackupDate(), QDate::currentDate().addDays(7));
        // Nothing of the run stays behind on the page.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(page.findChildren<DatabaseBackup *>().isEmpty());
    }

    // The check of a database as a restore would check its dump waits for a
    // lock the test holds: the window takes in events meanwhile, and the
    // backup succeeds once the lock goes.
    void backupWindowTakesEventsWhileTheCheckWaits_data()
    {
        QTest::addColumn<bool>("system");
        QTest::newRow("a practice") << false;
        QTest::newRow("the system database") << true;
    }

    void backupWindowTakesEventsWhileTheCheckWaits()
    {
        QFETCH(bool, system);
        const QString practice = testenv::createPracticeDatabase("pa");
        registerDatabase(practice);
        storeSettings(7, base, QDate::currentDate().addDays(7));
        Backup page;
        ModalDriver driver;
        driver.press("Fortfahren").press(QMessageBox::Ok);
        const QString step = system ? QString("Sicherung der Datenbank „qs_revuv_system“ (1 von 2)")
                                    : QString("Sicherung der Datenbank „%1“ (2 von 2)").arg(practice);
        CheckHeldByLock held(step, system ? QString("qs_revuv_system") : practice,
                             system ? "qs_databases" : "insurances");
        click(&page, "grid_backup");

        QCOMPARE(held.statesWhileHeld(), QStringList{QString("shown, modal: „%1“, Abbrechen enabled").arg(step)});
        QCOMPARE(driver.boxes.size(), 2);
        QCOMPARE(driver.boxes[1].text, QString("Der Backup wurde erfolgreich durchgeführt!"));
        QCOMPARE(filesIn(base + "/" + foldersIn(base).value(0)),
                 QStringList({practice + ".dump", "qs_revuv_system.dump"}));
    }

    // A backup begins by opening the system database on a new session. A
    // server that does not let it in (its main process stopped) holds not
    // the window: the progress window is up and takes in events while the
    // session waits, and once the server goes on the backup is done.
    void backupStartingOnAStalledServerKeepsTheWindow()
    {
        storeSettings(7, base, QDate());
        Backup page;
        ModalDriver driver;
        driver.press("Fortfahren").press(QMessageBox::Ok);
        StalledServer server;
        ProgressWindowStates states;
        QTimer look;
        look.setInterval(0);
        connect(&look, &QTimer::timeout, [&] {
            QWidget *window = QApplication::activeModalWidget();
            if (!server.isStopped() || !window || !window->inherits("ProgressDialog") || !server.sessionWaits())
                return;
            states.watch(window);
            server.goOn();
        });
        look.start();
        QVERIFY(server.stop());
        click(&page, "grid_backup");
        server.goOn();

        QCOMPARE(states.seen.size(), 1);
        QVERIFY2(states.seen[0].startsWith("shown, modal: "), qPrintable(states.seen[0]));
        QCOMPARE(driver.boxes.size(), 2);
        QCOMPARE(driver.boxes[1].text, QString("Der Backup wurde erfolgreich durchgeführt!"));
        QCOMPARE(filesIn(base + "/" + foldersIn(base).value(0)), QStringList({"qs_revuv_system.dump"}));
    }

    // A backup waiting for the server is stopped from its window, by its
    // button, by Escape or by closing the window: the window says at once
    // that it is stopping and stays until the backup has ended; the user
    // reads that it was stopped and that no backup was made (in one box,
    // also when the system database could not be opened meanwhile), and no
    // backup folder is left. pg_dump waiting for a lock is stopped, its sessions
    // with it, and so is the check of its database waiting for that lock
    // beside it, which would otherwise give up only after a while (the dump
    // of the system database, already saved, goes with the folder); the
    // same for the system database, whose check runs while the program's
    // own session is on it. With the server not letting a session in, the
    // backup ends once the session gives up waiting, and why goes to the log.
    void backupStoppedFromItsWindow_data()
    {
        QTest::addColumn<bool>("stalled");
        QTest::addColumn<ProgressStopper::By>("by");
        QTest::addColumn<bool>("system");
        const QList<std::pair<const char *, ProgressStopper::By>> ways = {{"button", ProgressStopper::By::Button},
                                                                          {"Escape", ProgressStopper::By::Escape},
                                                                          {"window closed", ProgressStopper::By::Closing}};
        for (const auto &[way, by] : ways) {
            QTest::addRow("server stalled, %s", way) << true << by << false;
            QTest::addRow("pg_dump waiting for a lock, %s", way) << false << by << false;
        }
        QTest::addRow("pg_dump of the system database waiting for a lock, button")
            << false << ProgressStopper::By::Button << true;
    }

    void backupStoppedFromItsWindow()
    {
        QFETCH(bool, stalled);
        QFETCH(ProgressStopper::By, by);
        QFETCH(bool, system);
        const QString practice = testenv::createPracticeDatabase("pa");
        registerDatabase(practice);
        storeSettings(7, base, QDate());
        const QString locked = system ? QString("qs_revuv_system") : practice;
        if (stalled)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("^Stopped by the user; the work had failed meanwhile: .+"));
        else {
            QTest::ignoreMessage(QtWarningMsg, qPrintable("pg_dump working on " + locked + " stopped: Stopped by the "
                                                                                             "user"));
            QTest::failOnWarning(QRegularExpression("^Could not check "));
        }
        Backup page;
        ModalDriver driver;
        driver.press("Fortfahren").press(QMessageBox::Ok);
        QStringList states;
        {
            BackupStopper stopper(stalled, by, locked, system ? "users" : "insurances");
            click(&page, "grid_backup");
            states = stopper.statesAfterStop();
        }

        // The window stayed, saying that the backup is being stopped, until
        // the backup ended (with the box over it, it no longer took input).
        QCOMPARE(states.value(0), QString("shown, modal: „Wird abgebrochen, bitte warten …“, Abbrechen disabled"));
        for (const QString &state : states)
            QVERIFY2(state.endsWith(": „Wird abgebrochen, bitte warten …“, Abbrechen disabled"), qPrintable(state));
        // The system database that could not be opened on the stalled server
        // is no box of its own: the stop is told alone.
        QCOMPARE(driver.boxes.size(), 2);
        QCOMPARE(driver.boxes.last().icon, QMessageBox::Critical);
        QCOMPARE(driver.boxes.last().title, QString("Backup settings"));
        QCOMPARE(driver.boxes.last().text, backupStopped);
        QCOMPARE(foldersIn(base), QStringList());
        QCOMPARE(column("SELECT count(*) FROM pg_stat_activity WHERE application_name LIKE 'tarv\\_program\\_%'",
                        "postgres"),
                 QStringList{"0"});
    }

    // Not stopped, a backup whose system database cannot be opened (the
    // server lets no session in) tells the lost server in its box, then the
    // failure; the log holds both.
    void backupOnAServerLettingNoSessionInFails()
    {
        storeSettings(7, base, QDate());
        const QString logPath = testenv::appDir() + "/logs/log.log";
        const qsizetype logBefore = testenv::readFile(logPath).size();
        Backup page;
        ModalDriver driver;
        driver.press("Fortfahren").press(QMessageBox::Ok).press(QMessageBox::Ok);
        {
            StalledServer server;
            QVERIFY(server.stop());
            click(&page, "grid_backup");
        }

        QCOMPARE(driver.boxes.size(), 3);
        QCOMPARE(driver.boxes[1].icon, QMessageBox::Warning);
        QCOMPARE(driver.boxes[1].title, QString("Database connexion"));
        QCOMPARE(driver.boxes[2].icon, QMessageBox::Warning);
        QCOMPARE(driver.boxes[2].title, QString("Datenbank backup"));
        QVERIFY2(driver.boxes[2].text.startsWith("Verbindungsfehler: "), qPrintable(driver.boxes[2].text));
        QCOMPARE(foldersIn(base), QStringList());
        const QString log = testenv::readFile(logPath).mid(logBefore);
        const QList<std::pair<QString, QString>> told = {{"WARNING", driver.boxes[1].text},
                                                         {"CRITICAL", driver.boxes[2].text}};
        for (const auto &[level, text] : told)
            QVERIFY2(log.contains(QRegularExpression(QString("\\[%1\\] [^\n]* - [^\n]*").arg(level)
                                                     + QRegularExpression::escape(text))),
                     qPrintable(QString("%1 not logged as %2:\n%3").arg(text, level, log)));
    }

    // A stop asked for once every dump is written and checked comes too
    // late: pressed once the window says so (its button is off then) or as
    // the backup ends, before the window took it in. The backup is kept,
    // and the user reads that it was made and that stopping was no longer
    // possible, on the page and at closing, where the backup counts as done.
    void backupStopCameTooLate_data()
    {
        QTest::addColumn<bool>("closing");
        QTest::addColumn<bool>("asItEnds");
        QTest::newRow("page, once the window says so") << false << false;
        QTest::newRow("page, as the backup ends") << false << true;
        QTest::newRow("closing, as the backup ends") << true << true;
    }

    void backupStopCameTooLate()
    {
        QFETCH(bool, closing);
        QFETCH(bool, asItEnds);
        const QString practice = testenv::createPracticeDatabase("pa");
        registerDatabase(practice);
        const QDate planned = QDate::currentDate().addDays(-1);
        storeSettings(3, base, planned);

        int pressed = 0;
        if (asItEnds)
            hooks().workEnded = [&pressed] {
                ++pressed;
                escapeWhenFree(QApplication::activeModalWidget());
            };
        const auto unhook = qScopeGuard([] { hooks().workEnded = nullptr; });
        const QString noLongerStoppable = "Die Änderung wird jetzt übernommen; sie kann nicht mehr abgebrochen werden.";
        AtProgressStep atTheNote(noLongerStoppable, [&](QWidget *progress) {
            if (!asItEnds)
                QTest::keyClick(progress, Qt::Key_Escape);
        });
        ModalDriver driver;
        if (closing) {
            showMainWindow();
            driver.press(QMessageBox::Ok).press(QMessageBox::Ok);
            QVERIFY(window->close());
            QVERIFY(!window->isVisible());
        } else {
            Backup page;
            driver.press("Fortfahren").press(QMessageBox::Ok);
            click(&page, "grid_backup");
        }

        QCOMPARE(driver.boxes.size(), 2);
        QCOMPARE(driver.boxes[1].icon, QMessageBox::Information);
        QCOMPARE(driver.boxes[1].title, QString("Datenbank Backup"));
        QCOMPARE(driver.boxes[1].text, QString("Das Backup wurde abgeschlossen; abbrechen war nicht mehr möglich."));
        QCOMPARE(foldersIn(base).size(), 1);
        QCOMPARE(filesIn(base + "/" + foldersIn(base).first()),
                 QStringList({practice + ".dump", "qs_revuv_system.dump"}));
        QCOMPARE(storedSettings().nachstesBackupDate(), closing ? QDate::currentDate().addDays(3) : planned);
        QVERIFY(atTheNote.acted());
        if (asItEnds)
            QCOMPARE(pressed, 1);
        else
            QCOMPARE(atTheNote.statesAfter(),
                     QStringList{QString("shown, modal: „%1“, Abbrechen disabled").arg(noLongerStoppable)});
    }

    // A stopped backup whose folder holds a file it did not write (put there
    // while the backup ran) removes its own dumps and leaves the folder with
    // that file: the user reads what stays and why, not that the folder is
    // to be deleted, and the log tells the stop, no failure.
    void stoppedBackupLeavesWhatItDidNotWrite()
    {
        const QString practice = testenv::createPracticeDatabase("pa");
        registerDatabase(practice);
        storeSettings(7, base, QDate());
        QTest::failOnWarning(QRegularExpression("fail", QRegularExpression::CaseInsensitiveOption));
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^The folder of the stopped backup .+ stays: it holds files "
                                                           "the backup did not write \\(notiz\\.txt\\)$"));
        Backup page;
        ModalDriver driver;
        driver.press("Fortfahren").press(QMessageBox::Ok);
        QString folder;
        AtProgressStep atPractice(QString("Sicherung der Datenbank „%1“ (2 von 2)").arg(practice),
                                  [&](QWidget *progress) {
                                      folder = base + "/" + foldersIn(base).value(0);
                                      testenv::writeFile(folder + "/notiz.txt", "nicht vom Backup");
                                      clickWhenFree(testenv::child<QWidget>(progress, "stopButton"));
                                  });
        click(&page, "grid_backup");

        QVERIFY(atPractice.acted());
        QCOMPARE(driver.boxes.size(), 2);
        QCOMPARE(driver.boxes[1].icon, QMessageBox::Critical);
        QCOMPARE(driver.boxes[1].text,
                 backupStopped
                     + QString("\n\nDer Ordner %1 bleibt bestehen, weil er Dateien enthält, die das Backup nicht "
                               "geschrieben hat: notiz.txt. Solche Dateien entfernt Tarv nicht. Die Sicherungsdateien "
                               "dieses Backups sind daraus entfernt.")
                           .arg(folder));
        QCOMPARE(foldersIn(base), QStringList{QFileInfo(folder).fileName()});
        QCOMPARE(filesIn(folder), QStringList{"notiz.txt"});
    }

    void manualBackupFailureIsNoSuccess()
    {
        registerDatabase("pm_not_on_server");
        storeSettings(7, base, QDate());
        Backup page;
        ModalDriver driver;
        driver.press("Fortfahren").press(QMessageBox::Ok);
        click(&page, "grid_backup");

        QCOMPARE(driver.boxes.size(), 2);
        QCOMPARE(driver.boxes[1].icon, QMessageBox::Critical);
        QCOMPARE(driver.boxes[1].title, QString("Backup settings"));
        QVERIFY2(driver.boxes[1].text.contains("- pm_not_on_server: "), qPrintable(driver.boxes[1].text));
    }

    void restoreWithoutFolderChosen()
    {
        storeSettings(7, base, QDate());
        QDir().mkpath(base);
        Backup page;
        ModalDriver driver;
        driver
            .handleDialog([this](QWidget *w) {
                auto *dialog = qobject_cast<QFileDialog *>(w);
                QVERIFY(dialog);
                QCOMPARE(dialog->directory().absolutePath(), base);
                dialog->reject();
            })
            .press(QMessageBox::Ok);
        click(&page, "grid_restore");
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(driver.boxes[0].title, QString("Alert"));
        QCOMPARE(driver.boxes[0].text, QString("Sie haben keine Datei für die Wiederherstellung ausgewählt."));
    }

    void restoreDeclinedChangesNothing()
    {
        const QString practice = testenv::createPracticeDatabase("pa");
        registerDatabase(practice);
        const QString folder = backUp();
        column("DELETE FROM insurances", practice);

        Backup page;
        ModalDriver driver;
        driver.handleDialog(chooseFolder(folder, testenv::appDir() + "/backup")).press(QMessageBox::Cancel);
        QDir().mkpath(testenv::appDir() + "/backup");
        click(&page, "grid_restore");
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Question);
        QCOMPARE(driver.boxes[0].title, QString("Backup Wiederherstellen"));
        QCOMPARE(driver.boxes[0].text,
                 "Wollen Sie wirklich die Datenbanken wiederherstellen?\n\nDie aktuellen Daten werden alle gelöscht. "
                 "Eventuell führen Sie davor eine Sicherung der aktuellen Daten durch.\n\nDie Verbindungen anderer "
                 "Arbeitsplätze zu den Praxisdatenbanken werden dabei beendet.\n\nDatei zur Wiederherstellung: "
                     + folder);
        QCOMPARE(insuranceCount(practice), 0);
    }

    void restoreFailureKeepsTheProgramRunning()
    {
        const QString folder = base + "/fremd";
        QDir().mkpath(folder);
        QFile foreign(folder + "/notiz.txt");
        QVERIFY(foreign.open(QIODevice::WriteOnly));
        foreign.write("keine Sicherung");
        foreign.close();

        Backup page;
        ModalDriver driver;
        driver.handleDialog(chooseFolder(folder)).press(QMessageBox::Yes).press(QMessageBox::Ok);
        QSignalSpy quit(qApp, &QCoreApplication::aboutToQuit);
        click(&page, "grid_restore");
        QCOMPARE(driver.boxes.size(), 2);
        QCOMPARE(driver.boxes[1].icon, QMessageBox::Critical);
        QCOMPARE(driver.boxes[1].title, QString("Backup Wiederherstellen"));
        QVERIFY2(driver.boxes[1].text.startsWith("Die Wiederherstellung wurde nicht begonnen: Die Datei „notiz.txt“"),
                 qPrintable(driver.boxes[1].text));
        QCoreApplication::processEvents();
        QCOMPARE(quit.count(), 0);
    }

    // A restore that runs on without waiting for a lock (a dump entry that
    // sleeps for a day) is stopped from its progress window, by its button
    // or by closing the window: the user reads that it was stopped and that
    // nothing changed, every database is as it was, nothing of the restore
    // is left on the server, and the program goes on.
    void restoreStoppedFromItsWindow_data()
    {
        QTest::addColumn<ProgressStopper::By>("by");
        QTest::newRow("button") << ProgressStopper::By::Button;
        QTest::newRow("window closed") << ProgressStopper::By::Closing;
        QTest::newRow("Escape") << ProgressStopper::By::Escape;
    }

    void restoreStoppedFromItsWindow()
    {
        QFETCH(ProgressStopper::By, by);
        const QString practice = testenv::createPracticeDatabase("pa");
        registerDatabase(practice);
        column(backuptest::placeholderComment(), practice);
        const QString folder = backUp();
        column("COMMENT ON TABLE patients IS NULL", practice);
        QVERIFY(backuptest::runInsteadOfComment(folder + "/" + practice + ".dump", "SELECT pg_sleep(86400)"));
        column("DELETE FROM insurances", practice);
        const QString registry = backuptest::registryState();

        Backup page;
        ModalDriver driver;
        driver.handleDialog(chooseFolder(folder)).press(QMessageBox::Yes).press(QMessageBox::Ok);
        ProgressStopper stopper(by, "pg_sleep");
        QSignalSpy quit(qApp, &QCoreApplication::aboutToQuit);
        click(&page, "grid_restore");

        QCOMPARE(stopper.stoppedWindow(), QString("Wiederherstellung"));
        // The window stayed, blocking the program, until the work ended.
        QCOMPARE(stopper.statesAfterStop(),
                 QStringList{"shown, modal: „Wird abgebrochen, bitte warten …“, Abbrechen disabled"});
        restoreLeftAllAsItWas(driver, practice, registry);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(driver.boxes[1].title, QString("Backup Wiederherstellen"));
        QCOMPARE(testenv::intakeSessions(testenv::pg()), QStringList());
        QCoreApplication::processEvents();
        QCOMPARE(quit.count(), 0);
    }

    // A click on „Abbrechen“ while the last restored database is checked is
    // honoured before the live databases are replaced.
    void restoreStoppedDuringItsLastCheck()
    {
        const QString practice = testenv::createPracticeDatabase("pa");
        registerDatabase(practice);
        const QString folder = backUp();
        column("DELETE FROM insurances", practice);
        const QString registry = backuptest::registryState();

        Backup page;
        ModalDriver driver;
        driver.handleDialog(chooseFolder(folder)).press(QMessageBox::Yes).press(QMessageBox::Ok);
        AtProgressStep atCheck(QString("Prüfung der Wiederherstellung aus „%1.dump“").arg(practice),
                               [](QWidget *window) { clickWhenFree(testenv::child<QWidget>(window, "stopButton")); });
        QSignalSpy quit(qApp, &QCoreApplication::aboutToQuit);
        click(&page, "grid_restore");

        QVERIFY(atCheck.acted());
        QVERIFY(!atCheck.statesAfter().isEmpty());
        for (const QString &state : atCheck.statesAfter())
            QVERIFY2(state.startsWith("shown, modal: "), qPrintable(state));
        restoreLeftAllAsItWas(driver, practice, registry);
        if (QTest::currentTestFailed())
            return;
        QCoreApplication::processEvents();
        QCOMPARE(quit.count(), 0);
    }

    // A stop while the restored system database is checked, beside the
    // practice's pg_restore, and the check waits for the server (here for a
    // lock the test holds, taken once the practice's restore begins), is
    // answered at once: the window says so while the check still waits, and
    // once it has ended nothing has changed.
    void restoreStopWhileACheckWaitsIsAnswered()
    {
        const QString practice = testenv::createPracticeDatabase("pa");
        registerDatabase(practice);
        const QString folder = backUp();
        column("DELETE FROM insurances", practice);
        const QString registry = backuptest::registryState();

        Backup page;
        ModalDriver driver;
        driver.handleDialog(chooseFolder(folder)).press(QMessageBox::Yes).press(QMessageBox::Ok);
        CheckHeldByLock held(QString("Wiederherstellung aus „%1.dump“").arg(practice), "tarv-%", "qs_databases",
                             ProgressStopper::By::Button);
        QSignalSpy quit(qApp, &QCoreApplication::aboutToQuit);
        click(&page, "grid_restore");

        QCOMPARE(held.statesWhileHeld(),
                 QStringList({"shown, modal: „Prüfung der Wiederherstellung aus „qs_revuv_system.dump““, Abbrechen "
                              "enabled",
                              "shown, modal: „Wird abgebrochen, bitte warten …“, Abbrechen disabled"}));
        restoreLeftAllAsItWas(driver, practice, registry);
        QCoreApplication::processEvents();
        QCOMPARE(quit.count(), 0);
    }

    // The hand-over of a restored database needs new sessions of the server
    // (the check's, the taking over's). A server that does not let them in
    // (its main process stopped: the sessions open go on) holds neither the
    // window nor the stop: the window takes in Escape while a session
    // waits, and once the server goes on the restore ends as stopped,
    // nothing changed. Left waiting, the restore gives up and says so in
    // German; the client library's words go to the log only.
    void restoreHandOverWaitingForTheServerKeepsTheWindow_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::addColumn<bool>("stayStalled");
        QTest::newRow("stopped by Escape") << true << false;
        // The session gives up waiting: the stop is told, why goes to the
        // log.
        QTest::newRow("stopped by Escape, the server still not letting it in") << true << true;
        QTest::newRow("the server does not let it in") << false << false;
    }

    void restoreHandOverWaitingForTheServerKeepsTheWindow()
    {
        QFETCH(bool, escape);
        QFETCH(bool, stayStalled);
        const QString practice = testenv::createPracticeDatabase("pa");
        registerDatabase(practice);
        const QString folder = backUp();
        column("DELETE FROM insurances", practice);
        const QString registry = backuptest::registryState();

        Backup page;
        ModalDriver driver;
        driver.handleDialog(chooseFolder(folder)).press(QMessageBox::Yes).press(QMessageBox::Ok);
        if (!escape || stayStalled)
            QTest::ignoreMessage(QtInfoMsg,
                                 QRegularExpression("^Could not connect to the database .*(timeout expired|Timeout "
                                                    "abgelaufen)"));
        if (stayStalled)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("^Stopped by the user; the work had failed meanwhile: Die "
                                                    "Wiederherstellung ist bei der Datei .* fehlgeschlagen:"));
        QSignalSpy quit(qApp, &QCoreApplication::aboutToQuit);
        {
            HandOverStalled stall(practice, escape, stayStalled);
            click(&page, "grid_restore");
            const QString check = QString("Prüfung der Wiederherstellung aus „%1.dump“").arg(practice);
            QCOMPARE(stall.statesWhileStalled().value(0),
                     QString("shown, modal: „%1“, Abbrechen enabled").arg(check));
            if (escape)
                QCOMPARE(stall.statesWhileStalled(),
                         QStringList({QString("shown, modal: „%1“, Abbrechen enabled").arg(check),
                                      "shown, modal: „Wird abgebrochen, bitte warten …“, Abbrechen disabled"}));
        }
        if (escape) {
            restoreLeftAllAsItWas(driver, practice, registry);
        } else {
            QCOMPARE(driver.boxes.size(), 2);
            QCOMPARE(driver.boxes[1].icon, QMessageBox::Critical);
            const QString text = driver.boxes[1].text;
            QVERIFY2(text.startsWith(QString("Die Wiederherstellung ist bei der Datei „%1.dump“ fehlgeschlagen:\n\n"
                                             "Der Datenbankserver hat die Anmeldung von Tarv nicht rechtzeitig "
                                             "beantwortet: ")
                                         .arg(practice)),
                     qPrintable(text));
            QVERIFY2(!text.contains("timeout", Qt::CaseInsensitive) && !text.contains("connection to server"),
                     qPrintable(text));
            QVERIFY2(text.endsWith("\n\nEs wurde keine Datenbank verändert."), qPrintable(text));
            QCOMPARE(insuranceCount(practice), 0);
            QCOMPARE(backuptest::registryState(), registry);
            QCOMPARE(backuptest::leftOverDatabases(), QStringList());
            QCOMPARE(testenv::intakeRoles(testenv::pg()), QStringList());
        }
        QCoreApplication::processEvents();
        QCOMPARE(quit.count(), 0);
    }

    // Once the restored databases are put in place, the window says the
    // restore can no longer be stopped and its button is off; a stop asked
    // for then leaves the restore done, and the user reads that it came too
    // late.
    void restoreStopCameTooLate()
    {
        const QString practice = testenv::createPracticeDatabase("pa");
        registerDatabase(practice);
        const int before = insuranceCount(practice);
        QVERIFY(before > 0);
        const QString folder = backUp();
        column("DELETE FROM insurances", practice);

        Backup page;
        ModalDriver driver;
        driver.handleDialog(chooseFolder(folder)).press(QMessageBox::Yes).press(QMessageBox::Ok);
        const QString noLongerStoppable =
            "Die Änderung wird jetzt übernommen; sie kann nicht mehr abgebrochen werden.";
        AtProgressStep atSwap(noLongerStoppable, [](QWidget *window) { QTest::keyClick(window, Qt::Key_Escape); });
        QCOMPARE(restoreUntilTheProgramQuits(page), 0);

        QVERIFY(atSwap.acted());
        QCOMPARE(atSwap.statesAfter(),
                 QStringList{QString("shown, modal: „%1“, Abbrechen disabled").arg(noLongerStoppable)});
        QCOMPARE(driver.boxes.size(), 2);
        QCOMPARE(driver.boxes[1].icon, QMessageBox::Information);
        QCOMPARE(driver.boxes[1].text, QString("Die Wiederherstellung wurde abgeschlossen; abbrechen war nicht mehr "
                                               "möglich.\n\nDie Anwendung wird gestoppt, Sie müssen sie erneut "
                                               "starten."));
        QCOMPARE(insuranceCount(practice), before);
    }

    // Escape pressed as the restore ends, before the window took it in:
    // the key waits until the restore ended, and the user still reads that
    // stopping was no longer possible.
    void restoreStopWaitingPastThePointOfNoReturnIsTold()
    {
        const QString practice = testenv::createPracticeDatabase("pa");
        registerDatabase(practice);
        const int before = insuranceCount(practice);
        const QString folder = backUp();
        column("DELETE FROM insurances", practice);

        Backup page;
        ModalDriver driver;
        driver.handleDialog(chooseFolder(folder)).press(QMessageBox::Yes).press(QMessageBox::Ok);
        int pressed = 0;
        hooks().workEnded = [&pressed] {
            ++pressed;
            escapeWhenFree(QApplication::activeModalWidget());
        };
        const auto unhook = qScopeGuard([] { hooks().workEnded = nullptr; });
        QCOMPARE(restoreUntilTheProgramQuits(page), 0);

        QCOMPARE(pressed, 1);
        QCOMPARE(driver.boxes.size(), 2);
        QCOMPARE(driver.boxes[1].text, QString("Die Wiederherstellung wurde abgeschlossen; abbrechen war nicht mehr "
                                               "möglich.\n\nDie Anwendung wird gestoppt, Sie müssen sie erneut "
                                               "starten."));
        QCOMPARE(insuranceCount(practice), before);
    }

    void restoreThroughThePageQuitsTheProgram_data()
    {
        QTest::addColumn<bool>("foreignDump");
        QTest::newRow("the program's databases") << false;
        QTest::newRow("and a dump of another database") << true;
    }

    void restoreThroughThePageQuitsTheProgram()
    {
        QFETCH(bool, foreignDump);
        const QString practice = testenv::createPracticeDatabase("pa");
        registerDatabase(practice);
        const int before = insuranceCount(practice);
        QVERIFY(before > 0);
        const QString folder = backUp();
        column("DELETE FROM insurances", practice);
        const QString foreign = testenv::createDatabase("fremd");
        if (foreignDump)
            QVERIFY(backuptest::dumpDatabase(foreign, folder + "/" + foreign + ".dump"));
        const QString skipped =
            foreignDump ? QString("\n\nNicht wiederhergestellt:\n- %1.dump: die Datenbank „%1“ gibt es auf dem Server, "
                                  "das Programm hat sie aber nicht angemeldet; sie bleibt, wie sie ist")
                              .arg(foreign)
                        : QString();

        Backup page;
        ModalDriver driver;
        driver.handleDialog(chooseFolder(folder)).press(QMessageBox::Yes).press(QMessageBox::Ok);
        QCOMPARE(restoreUntilTheProgramQuits(page), 0);

        QCOMPARE(driver.boxes.size(), 2);
        QCOMPARE(driver.boxes[1].icon, QMessageBox::Information);
        QCOMPARE(driver.boxes[1].title, QString("Backup Wiederherstellen"));
        QCOMPARE(driver.boxes[1].text, "Die Wiederherstellung wurde erfolgreich abgeschlossen." + skipped
                                           + "\n\nDie Anwendung wird gestoppt, Sie müssen sie erneut starten.");
        QCOMPARE(insuranceCount(practice), before);
        testenv::dropDatabase(foreign);
    }
};

TARV_TEST_MAIN(TestBackupScreens)
#include "tst_backupscreens.moc"

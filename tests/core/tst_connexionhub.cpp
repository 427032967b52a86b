/*
 * Drives the connexion hub, its server dialog and the help dialog with simulated clicks and keys,
 * then checks the outcome in message boxes, the settings database and the pages asked of a
 * recording main window. Answers for modal dialogs are queued on a ModalDriver before a tile is
 * clicked, because the click comes back after the dialog has closed. Qt Test runs the slots in the
 * order they are declared, and several build on what earlier ones left in the shared settings
 * file. A stored server comes from newServerFlow, and failingSaveKeepsDialogUsable leaves its
 * table missing for the test after it. Moving or inserting a test can therefore change what its
 * neighbours find.
 */
#include "clickablewidget.h"
#include "connexion.h"
#include "connexionform.h"
#include "connexionservice.h"
#include "corescreens.h"
#include "help.h"
#include "imainwindow.h"
#include "modaldriver.h"
#include "screendriver.h"
#include "screenfactory.h"
#include "settingservice.h"
#include "testenv.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>

#include <functional>

using testenv::RecordingWindow;
using testenv::child;

namespace {

// Compared for equality, so the spaces before the line breaks count as well.
const QString savedText = "Die Parameter wurden erfolgreich geändert! \n\nSie müssen Ihre Anwendung neu starten, "
                          "\ndamit die Änderungen übernommen werden.";

// Counts the rows of a key straight in the SQLite file, on a connection of its own. This goes past
// SettingService, so a second row for the same key would show up here.
int settingRows(const QString &key)
{
    // Stays -1 when the query cannot be run, so that a failure is not mistaken for a key without
    // rows.
    int rows = -1;
    {
        // The inner block ends db and query before removeDatabase is called below. Qt warns about
        // a connection that is removed while objects still use it, and their queries stop working.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "test_raw");
        db.setDatabaseName(testenv::appDir() + "/tarv_system_settings.db");
        db.open();
        QSqlQuery query(db);
        query.prepare("SELECT COUNT(*) FROM tarv_settings WHERE mkey = :mkey");
        query.bindValue(":mkey", key);
        if (query.exec() && query.next())
            rows = query.value(0).toInt();
    }
    QSqlDatabase::removeDatabase("test_raw");
    return rows;
}

// Runs fn once the dialog's own event loop is running, so that the message
// boxes it opens are answered by the driver.
void later(QWidget *dialog, std::function<void()> fn)
{
    // The dialog is the timer's context object: if it is destroyed before the event loop gets to
    // fn, the call is dropped instead of touching a dead widget.
    QTimer::singleShot(0, dialog, std::move(fn));
}

// Stands in for the system's browser.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // Kept in the order of opening, since helpDialog reads it by index.
    QList<QUrl> opened;

public slots:
    // QDesktopServices calls this by its name through the meta-object system, so it has to stay a
    // slot named open that takes a QUrl.
    void open(const QUrl &url) { opened.append(url); }
};

// For a tile that opens a dialog this returns after the dialog is closed. Handlers and button
// presses must be queued on the driver before the call, and results can be checked right after it.
void clickTile(Connexion &hub, const QString &name)
{
    QTest::mouseClick(child<QWidget>(&hub, name), Qt::LeftButton);
}

} // namespace

// The recording window belongs to the test object and outlives every hub. It is registered once,
// and its page list is emptied between tests.
class TestConnexionHub : public QObject
{
    Q_OBJECT

    RecordingWindow window;

private slots:
    // The main window is set before the first hub exists, because the navigation tiles report to
    // it. The enum is registered so that a QSignalSpy can hold it in a QVariant, from which
    // formFields reads it back.
    void initTestCase()
    {
        setMainWindowApi(&window);
        qRegisterMetaType<DialogBottonEnum>();
    }

    // Runs before each test and each data row, so navigation compares just the pages of its own
    // click.
    void init()
    {
        window.pages.clear();
    }

    // Expects that no server is stored yet: the dialog opens with empty fields, and exactly one
    // row exists afterwards. The first Save is refused for the missing host, the second goes
    // through.
    void newServerFlow()
    {
        Connexion hub;
        ModalDriver driver;
        // A failed QVERIFY in the handler leaves only the lambda, and a handler that never ran
        // would check nothing. The flag lets the test itself notice that no dialog came.
        bool opened = false;
        driver.handleDialog([&](QWidget *w) {
            opened = true;
            auto *dialog = qobject_cast<ConnexionForm *>(w);
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), QString("Neue Verbindung"));
            QCOMPARE(dialog->parentWidget(), static_cast<QWidget *>(&hub));
            auto *host = child<QLineEdit>(dialog, "host_field");
            auto *port = child<QLineEdit>(dialog, "port_field");
            auto *isDefault = child<QCheckBox>(dialog, "remote_as_default_database");
            QCOMPARE(host->text(), QString());
            QCOMPARE(host->placeholderText(), QString("localhost"));
            QCOMPARE(port->text(), QString());
            QVERIFY(!isDefault->isChecked());
            // Captured by copy, because the handler's local pointers are gone by the time the
            // timer fires.
            later(dialog, [=] {
                // Without a host the dialog stays open with the input.
                port->setText("5433");
                child<QPushButton>(dialog, "btn_save")->click();
                QVERIFY(dialog->isVisible());
                QCOMPARE(port->text(), QString("5433"));
                // The port is not typed again: 5433 from the refused attempt is what must arrive
                // in the table together with this host.
                host->setText("db.praxis.test");
                isDefault->setChecked(true);
                child<QPushButton>(dialog, "btn_save")->click();
            });
        });
        // One press for the error box of the refused Save, one for the message after the
        // successful one.
        driver.press(QMessageBox::Ok).press(QMessageBox::Ok);

        clickTile(hub, "grid_connexion");

        QVERIFY(opened);
        // An answer left in the queue would mean that an expected box never appeared.
        QCOMPARE(driver.pending(), 0);
        QCOMPARE(driver.boxes.size(), 2);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(driver.boxes[0].title, QString("Connexion"));
        QCOMPARE(driver.boxes[0].text, QString("* Sie müssen noch das host Feld eingeben\n"));
        QCOMPARE(driver.boxes[1].icon, QMessageBox::Information);
        QCOMPARE(driver.boxes[1].title, QString("Connexion"));
        QCOMPARE(driver.boxes[1].text, savedText);

        ConnexionService service;
        const QList<ConnexionModel> rows = service.getAll();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].host(), QString("db.praxis.test"));
        QCOMPARE(rows[0].port(), 5433);
        // The checkbox ends up as the text "true" in the settings table, under a key of its own,
        // not in the server's row.
        QCOMPARE(SettingService().getByKey("remote_as_default_database").mvalue(), QString("true"));
    }

    void editServerFlow_data()
    {
        QTest::addColumn<bool>("settingStored");
        QTest::newRow("default setting stored") << true;
        QTest::newRow("no setting row") << false;
    }

    // After newServerFlow the setting is "true". The first row therefore finds the box ticked,
    // unticks it and expects "false". The second row deletes the setting, finds the box unticked,
    // ticks it and expects "true". In both cases the new state is !settingStored.
    void editServerFlow()
    {
        QFETCH(bool, settingStored);
        if (!settingStored)
            testenv::settingsFileRows("DELETE FROM tarv_settings WHERE mkey = 'remote_as_default_database'");
        ConnexionService service;
        const ConnexionModel stored = service.getLatest();
        // An empty table gives a record with id 0, so this stops the test early when no earlier
        // test has stored a server.
        QVERIFY(stored.id() > 0);
        const bool wasDefault = SettingService().getByKey("remote_as_default_database").mvalue() == "true";

        Connexion hub;
        ModalDriver driver;
        driver.handleDialog([&](QWidget *w) {
            auto *dialog = qobject_cast<ConnexionForm *>(w);
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), QString("Verbindung bearbeiten"));
            QCOMPARE(child<QLineEdit>(dialog, "host_field")->text(), stored.host());
            QCOMPARE(child<QLineEdit>(dialog, "port_field")->text(), QString::number(stored.port()));
            QCOMPARE(child<QCheckBox>(dialog, "remote_as_default_database")->isChecked(), settingStored && wasDefault);
            // Save opens a message box, so it has to wait for the dialog's event loop.
            later(dialog, [=] {
                child<QLineEdit>(dialog, "port_field")->setText("6543");
                child<QCheckBox>(dialog, "remote_as_default_database")->setChecked(!settingStored);
                child<QPushButton>(dialog, "btn_save")->click();
            });
        });
        driver.press(QMessageBox::Ok);

        clickTile(hub, "grid_connexion");

        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].text, savedText);
        const QList<ConnexionModel> rows = service.getAll();
        QCOMPARE(rows.size(), 1);
        // The same id shows that the stored row was changed, not deleted and written anew.
        QCOMPARE(rows[0].id(), stored.id());
        QCOMPARE(rows[0].port(), 6543);
        QCOMPARE(SettingService().getByKey("remote_as_default_database").mvalue(),
                 QString(!settingStored ? "true" : "false"));
        // One row in both cases: a stored setting is overwritten without a duplicate, a missing
        // one is inserted.
        QCOMPARE(settingRows("remote_as_default_database"), 1);
    }

    // Changes the host and the checkbox and then cancels; neither change may reach the file. No
    // call to later is needed, as Cancel opens no message box.
    void cancelWritesNothing()
    {
        ConnexionService service;
        const ConnexionModel before = service.getLatest();
        const QString setting = SettingService().getByKey("remote_as_default_database").mvalue();

        Connexion hub;
        ModalDriver driver;
        driver.handleDialog([](QWidget *w) {
            child<QLineEdit>(w, "host_field")->setText("other.host");
            child<QCheckBox>(w, "remote_as_default_database")->toggle();
            child<QPushButton>(w, "btn_cancel")->click();
        });
        clickTile(hub, "grid_connexion");

        QVERIFY(driver.boxes.isEmpty());
        QCOMPARE(service.getLatest().host(), before.host());
        QCOMPARE(service.getAll().size(), 1);
        QCOMPARE(SettingService().getByKey("remote_as_default_database").mvalue(), setting);
    }

    // A Save that fails in the database must report the error and leave the dialog open, so that
    // the user can still cancel. The table stays dropped when this test ends.
    void failingSaveKeepsDialogUsable()
    {
        Connexion hub;
        ModalDriver driver;
        bool stillOpen = false;
        driver.handleDialog([&](QWidget *w) {
            // The widget pointer is copied because it is the handler's parameter and gone when the
            // timer fires. stillOpen may be taken by reference, as it lives until clickTile has
            // returned.
            later(w, [&, w] {
                // The table disappears while the dialog is open.
                testenv::settingsFileRows("DROP TABLE qs_databases_connexion");
                child<QPushButton>(w, "btn_save")->click();
                // Read between the two clicks: after Cancel the dialog is hidden in any case.
                stillOpen = w->isVisible();
                child<QPushButton>(w, "btn_cancel")->click();
            });
        });
        driver.press(QMessageBox::Ok);

        clickTile(hub, "grid_connexion");

        QVERIFY(stillOpen);
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(driver.boxes[0].title, QString("Connexion"));
        // The fixed prefix is checked; the database's own words follow and are shown if the check
        // fails.
        QVERIFY2(driver.boxes[0].text.startsWith("Error when saving connexion: "), qPrintable(driver.boxes[0].text));
    }

    void failingReadIsReported()
    {
        // The table is still missing: reading the stored server fails at the tile.
        Connexion hub;
        // IF EXISTS lets the test also run alone, when the previous one has not removed the table.
        testenv::settingsFileRows("DROP TABLE IF EXISTS qs_databases_connexion");
        ModalDriver driver;
        // No dialog handler is queued: the error box is all that this click is expected to bring
        // up.
        driver.press(QMessageBox::Ok);
        clickTile(hub, "grid_connexion");
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].title, QString("Connexion"));
        QVERIFY2(driver.boxes[0].text.startsWith("Error when getting connexion: "), qPrintable(driver.boxes[0].text));
    }

    // A port outside 1 to 65535 (also an empty one) is refused like a
    // missing host: the dialog stays open and nothing is stored.
    void portOutsideTheRangeIsRefused()
    {
        // Creating the service brings back the table that the tests before have dropped, so it
        // must come before the rows are counted and the tile is clicked.
        ConnexionService service;
        const int rowsBefore = service.getAll().size();
        Connexion hub;
        ModalDriver driver;
        QStringList refusedPorts;
        driver.handleDialog([&](QWidget *w) {
            later(w, [&, w] {
                child<QLineEdit>(w, "host_field")->setText("db.praxis.test");
                // An empty field, the values just below and just above the range, and a number too
                // large for a 32-bit int.
                for (const QString &port : {QString(), QString("0"), QString("65536"), QString("99999999999")}) {
                    child<QLineEdit>(w, "port_field")->setText(port);
                    child<QPushButton>(w, "btn_save")->click();
                    // Collected rather than verified on the spot: a failing QVERIFY would leave
                    // the lambda with the dialog still open, and clickTile would not return.
                    if (w->isVisible())
                        refusedPorts << port;
                }
                // The upper limit itself is accepted, which closes the dialog and ends the click.
                child<QLineEdit>(w, "port_field")->setText("65535");
                child<QPushButton>(w, "btn_save")->click();
            });
        });
        // Four refused ports and one successful Save make five boxes.
        for (int i = 0; i < 5; ++i)
            driver.press(QMessageBox::Ok);

        clickTile(hub, "grid_connexion");

        QCOMPARE(refusedPorts, (QStringList{"", "0", "65536", "99999999999"}));
        QCOMPARE(driver.boxes.size(), 5);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(driver.boxes[i].icon, QMessageBox::Critical);
            QCOMPARE(driver.boxes[i].title, QString("Connexion"));
            QCOMPARE(driver.boxes[i].text, QString("* Sie müssen noch einen Port von 1 bis 65535 eingeben\n"));
        }
        QCOMPARE(driver.boxes[4].text, savedText);
        QCOMPARE(service.getLatest().port(), 65535);
        // The accepted Save inserts into an empty table and rewrites an existing row: 0 rows
        // before give 1, and 1 row stays 1.
        QCOMPARE(service.getAll().size(), std::max(rowsBefore, 1));
    }

    // An empty page list stands for a tile that must not ask for any page.
    void navigation_data()
    {
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QList<int>>("pages");
        QTest::newRow("Home") << "navbar_content_home" << QList<int>{0};
        QTest::newRow("Backup") << "grid_backup" << QList<int>{6};
        QTest::newRow("Telematik") << "grid_telematik" << QList<int>{16};
        QTest::newRow("System mark") << "navbar_content_home_3" << QList<int>{};
        QTest::newRow("card readers (not available yet)") << "grid_karte" << QList<int>{};
    }

    // The whole list is compared, so a page requested twice or in addition fails too.
    void navigation()
    {
        QFETCH(QString, tile);
        QFETCH(QList<int>, pages);
        Connexion hub;
        clickTile(hub, tile);
        QCOMPARE(window.pages, pages);
    }

    // Checks the place in the grid, caption, icon, cursor and hover colour of the four tiles on a
    // shown window.
    void tiles()
    {
        Connexion hub;
        hub.resize(1200, 900);
        hub.show();
        // The label widths compared below are settled only once the window has been laid out and
        // shown.
        QVERIFY(QTest::qWaitForWindowExposed(&hub));
        auto *grid = child<QGridLayout>(&hub, "gridLayout");
        const QList<std::tuple<QString, QString, int, int>> expected = {
            {"grid_connexion", "Verwaltung\nNetzwerk-Zugriffe", 0, 0},
            {"grid_telematik", "Telematik", 0, 1},
            {"grid_backup", "Backup", 1, 0},
            {"grid_karte", "Kartenlesegeräte", 1, 1},
        };
        for (const auto &[name, caption, row, column] : expected) {
            QWidget *tile = child<QWidget>(&hub, name);
            // The spans have to be passed to getItemPosition but are not compared.
            int r = -1, c = -1, rs = 0, cs = 0;
            grid->getItemPosition(grid->indexOf(tile), &r, &c, &rs, &cs);
            QCOMPARE(r, row);
            QCOMPARE(c, column);
            QCOMPARE(tile->cursor().shape(), Qt::PointingHandCursor);

            // Drops the five characters of "grid_": the caption label of "grid_backup" is named
            // "backup".
            const QString key = name.mid(5);
            auto *label = child<QLabel>(tile, key);
            QCOMPARE(label->text(), caption);
            // The whole caption fits into its tile.
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(name));
            // Takes the first label among the tile's children for the icon, so the icon label has
            // to come before the caption label there.
            auto *icon = tile->findChildren<QLabel *>().first();
            QVERIFY2(!icon->pixmap().isNull(), qPrintable(name));

            // The caption turns white while the mouse is over the tile.
            QEvent enter(QEvent::Enter);
            // Sent directly, so the handler has run when the call returns and the real mouse
            // pointer plays no part.
            QCoreApplication::sendEvent(tile, &enter);
            QCOMPARE(label->styleSheet(), QString("QLabel { color: white; }"));
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(tile, &leave);
            QCOMPARE(label->styleSheet(), QString());
        }
    }

    // The helper lists the inputs that took a control character, so an empty list is the pass.
    void formInputsDropControlCharacters()
    {
        ConnexionForm form;
        QCOMPARE(testenv::inputsTakingControlCharacters(&form), QStringList());
    }

    // Tests the dialog without the hub around it. A port of 0 stands for "none": it is shown as an
    // empty field and read back as 0.
    void formFields()
    {
        ConnexionForm form;
        QCOMPARE(form.size(), QSize(500, 300));
        ConnexionModel model;
        model.setHost("   ");
        model.setPort(0);
        form.setFormData(model);
        auto *port = child<QLineEdit>(&form, "port_field");
        QCOMPARE(port->text(), QString());
        QCOMPARE(form.getFormData().port(), 0);

        form.show();
        port->setFocus();
        // Typed letters are dropped and digits kept, so "54a3x2" leaves 5432.
        QTest::keyClicks(port, "54a3x2");
        QCOMPARE(port->text(), QString("5432"));
        const ConnexionModel result = form.getFormData();
        QCOMPARE(result.port(), 5432);
        // The form hands back the host as it stands, blanks included, without trimming it.
        QCOMPARE(result.host(), QString("   "));
        QCOMPARE(result.id(), 0);
        // The dialog leaves user name and password unset, which is null and not merely empty.
        QVERIFY(result.username().isNull());
        QVERIFY(result.password().isNull());

        // setText is not held back the way typed keys are. A number that does not fit an int reads
        // as 0, just like an empty field, and portOutsideTheRangeIsRefused shows both being
        // refused.
        port->setText("99999999999");
        QCOMPARE(form.getFormData().port(), 0);

        // Save only reports; it neither checks nor closes.
        QSignalSpy completed(&form, &ConnexionForm::dialogCompleted);
        child<QPushButton>(&form, "btn_save")->click();
        child<QPushButton>(&form, "btn_save")->click();
        QCOMPARE(completed.size(), 2);
        // First emission, first argument.
        QCOMPARE(completed[0][0].value<DialogBottonEnum>(), DialogBottonEnum::Save);
        QVERIFY(form.isVisible());
        child<QPushButton>(&form, "btn_cancel")->click();
        // Cancel closes with Rejected and does not emit dialogCompleted, so the count stays at the
        // two Saves.
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QCOMPARE(completed.size(), 2);
    }

    // Enter in a field of the server dialog presses Save, as in any dialog.
    void enterInAFieldSaves_data()
    {
        QTest::addColumn<QString>("input");
        QTest::newRow("host") << "host_field";
        QTest::newRow("port, the last") << "port_field";
    }

    // Expects Enter to press btn_save and no other button, and that one press to emit the signal a
    // single time.
    void enterInAFieldSaves()
    {
        QFETCH(QString, input);
        ConnexionForm form;
        QSignalSpy completed(&form, &ConnexionForm::dialogCompleted);
        QCOMPARE(pressEnterIn(child<QLineEdit>(&form, qPrintable(input))), QStringList{"btn_save"});
        QCOMPARE(completed.size(), 1);
    }

    // The screens must be registered before the factory is asked for one by number. The created
    // widget has no other owner here, so the test deletes it.
    void coreScreensRegistered()
    {
        registerCoreScreens();
        ScreenFactory factory;
        QWidget *hub = factory.createScreen(5);
        QVERIFY(qobject_cast<Connexion *>(hub));
        delete hub;
        QWidget *help = factory.createScreen(15);
        QVERIFY(qobject_cast<Help *>(help));
        delete help;
    }

    void helpDialog()
    {
        Help help;
        QCOMPARE(help.size(), QSize(700, 550));
        QCOMPARE(help.findChild<QTabWidget *>("tabWidget")->tabText(0), QString("Tarv"));
        QVERIFY(child<QLabel>(&help, "label_4")->text().contains("Tarv"));
        QVERIFY(!child<QLabel>(&help, "label")->pixmap().isNull());

        UrlCatcher catcher;
        // Both schemes go to the catcher, so following a link starts neither a browser nor a mail
        // program.
        QDesktopServices::setUrlHandler("https", &catcher, "open");
        QDesktopServices::setUrlHandler("mailto", &catcher, "open");

        help.show();
        QVERIFY(QTest::qWaitForWindowExposed(&help));
        for (const char *name : {"label_6", "label_7", "label_2"}) {
            auto *label = child<QLabel>(&help, name);
            // Reach the link with the keyboard and follow it.
            label->setFocus(Qt::TabFocusReason);
            QTest::keyClick(label, Qt::Key_Tab);
            QTest::keyClick(label, Qt::Key_Return);
        }
        // Removed while the catcher is still alive, as the handlers would otherwise point to a
        // destroyed object.
        QDesktopServices::unsetUrlHandler("https");
        QDesktopServices::unsetUrlHandler("mailto");

        // Three labels get the keys, but two opened addresses are expected, in the order of the
        // labels.
        QCOMPARE(catcher.opened.size(), 2);
        QCOMPARE(catcher.opened[0].host(), QString("www.qt.io"));
        QVERIFY(help.isVisible());
    }
};

TARV_TEST_MAIN(TestConnexionHub)
#include "tst_connexionhub.moc"

/*
 * Drives the connector settings dialog, the certificate choice, the card-reader choice and their
 * connection tests through the widgets themselves, then checks the message boxes, the settings
 * database and the requests that reached a local peer. A test usually queues its answers in a
 * ModalDriver, clicks a tile or button, and reads what the driver recorded. The queue has to be
 * filled before the click and in the order the windows appear, because the results are checked
 * right after the click returns. Certificates are made once for the whole run, while the database,
 * the recorded pages and the connector work folder are reset before each test function and data
 * row.
 */
#include "cardpreferenceform.h"
#include "cardscreens.h"
#include "cardtestsupport.h"
#include "connexion.h"
#include "constants.h"
#include "files.h"
#include "hooks.h"
#include "imainwindow.h"
#include "konnektorchain.h"
#include "modaldriver.h"
#include "pageenum.h"
#include "screendriver.h"
#include "settingservice.h"
#include "telematik.h"
#include "telematikform.h"
#include "telematikservice.h"
#include "testenv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using testenv::RecordingWindow;
using testenv::click;
using testenv::child;

namespace {

// Runs a query against the settings database file, so a test sees what was really stored and not
// what a form still holds. Cells come back as text: the first id compares as "1".
QList<QStringList> rows(const QString &sql)
{
    return testenv::settingsFileRows(sql);
}

bool workFolderExists()
{
    return QDir(KonnektorClient::workFolder()).exists();
}

// The inputs of the settings dialog, by object name.
const QStringList inputs = {"certificat_field", "dienstverzeichnis_field", "mandanten_field", "client_id_field",
                            "arbeitsplatz_field", "ipaddress_field", "certificat_password_field"};

// Pairs values with the input names by position, so a list has to follow the order of inputs. A
// list that is too short clears the remaining fields, since value(i) gives an empty string past
// the end.
void fill(QWidget *form, const QStringList &values)
{
    for (int i = 0; i < inputs.size(); ++i)
        child<QLineEdit>(form, inputs[i])->setText(values.value(i));
}

// Reads the fields back in the same order that fill() writes them, so the result can be compared
// directly with a list from settingsFor().
QStringList shown(QWidget *form)
{
    QStringList values;
    for (const QString &name : inputs)
        values << child<QLineEdit>(form, name)->text();
    return values;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// supplies the rows for the slot of the same name, which then runs once per row.
class TestCardScreens : public QObject
{
    Q_OBJECT

    RecordingWindow window;
    // Created in initTestCase() and then shared by the tests, which only read it.
    TestPki pki;

    QStringList settingsFor(const QString &host, const QString &password = TestPki::clientPassword) const
    {
        // The order must match inputs: certificate, directory file, mandant, client, workplace,
        // address, password. The password stays last, which unreadablePasswordMustBeEnteredAgain()
        // relies on when it blanks the last entry.
        return {pki.clientP12, "connector.sds", "Mandant-1", "Tarv", "Empfang", host, password};
    }

    // Runs a connection test of a dialog and waits until it has ended.
    void runTest(QWidget *dialog, const QString &button, ModalDriver &driver, int boxes = 1)
    {
        // The test goes on after the click returns, so its outcome has to be waited for. boxes is
        // the total the driver has recorded since it was last cleared, not the number added by
        // this click.
        click(dialog, button);
        QTRY_COMPARE_WITH_TIMEOUT(driver.boxes.size(), boxes, 30000);
        // Polled as well, because a box can be recorded before the dialog has restored its button.
        // The enabled button with its idle caption is the sign that the run is over; during a run
        // the caption ends in dots.
        QTRY_VERIFY(child<QPushButton>(dialog, button)->isEnabled());
        QCOMPARE(child<QPushButton>(dialog, button)->text(), QString("Verbindung testen"));
        // Success or failure, a finished test must leave no work folder behind.
        QVERIFY(!workFolderExists());
    }

private slots:
    // Runs once, before the first test. The certificates have to exist before
    // installConnectorTools() is given them.
    void initTestCase()
    {
        setMainWindowApi(&window);
        // QSignalSpy stores signal arguments by their meta type, so the enum is registered before
        // enterInAFieldSaves() spies on dialogCompleted.
        qRegisterMetaType<DialogBottonEnum>();
        pki = TestPki::create(testenv::rootDir() + "/pki");
        installConnectorTools(pki);
    }

    // Runs before each test function and each data row. Expectations such as id "1" for the first
    // stored row, or a count of "0", hold because the database file is deleted here. The window is
    // one object for the whole run, so its page list is emptied too.
    void init()
    {
        window.pages.clear();
        QFile::remove(testenv::appDir() + "/tarv_system_settings.db");
        removeFolder(KonnektorClient::workFolder());
    }

    void registrationHandsOverScreenAndReaderChoice()
    {
        registerCardScreens();
        // The registered entry is a factory that hands over a new widget; the unique_ptr takes
        // ownership, as the page has no parent here.
        std::unique_ptr<QWidget> page(hooks().screens.value(PageEnum::Telematik)());
        QVERIFY(qobject_cast<Telematik *>(page.get()));
        QVERIFY(hooks().chooseCardReader);
    }

    void leftoverCardFilesClearAnOldWorkFolder()
    {
        QDir().mkpath(KonnektorClient::workFolder());
        // A file inside makes the folder non-empty, so the check below also proves that the
        // contents are removed and not just an empty directory.
        QFile key(KonnektorClient::workFolder() + "/private_key.pem");
        QVERIFY(key.open(QIODevice::WriteOnly));
        key.close();

        removeLeftoverCardFiles();
        QVERIFY(!workFolderExists());
    }

    void telematikPageTilesAndNavigation()
    {
        Telematik page;
        auto *grid = child<QGridLayout>(&page, "gridLayout");
        QCOMPARE(grid->itemAtPosition(0, 0)->widget(), child<QWidget>(&page, "grid_konnektor"));
        QCOMPARE(grid->itemAtPosition(0, 1)->widget(), child<QWidget>(&page, "grid_pin"));
        QCOMPARE(child<QLabel>(&page, "konnektor")->text(), QString("Konnektor\neinrichten"));
        QCOMPARE(child<QLabel>(&page, "pin")->text(), QString("PIN verifizieren"));
        QCOMPARE(child<QPushButton>(&page, "navbar_content_system")->text(), QString("System"));

        click(&page, "navbar_content_home");
        click(&page, "navbar_content_system");
        // The recording window collects page numbers in click order: home asks for 0, then system
        // for 5.
        QCOMPARE(window.pages, (QList<int>{0, 5}));

        ModalDriver driver;
        // Queued before the click, since the box is modal and the click returns only once it has
        // been answered.
        driver.press();
        click(&page, "grid_pin");
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Information);
        QCOMPARE(driver.boxes[0].title, QString("Telematik"));
        QCOMPARE(driver.boxes[0].text, QString("Bald verfügbar"));
    }

    // Goes through the dialog twice on the same page. The first pass has to insert a row and the
    // second has to find and change it, so the two differ in the initial field contents and in the
    // success message.
    void createThenEditSettings()
    {
        Telematik page;
        ModalDriver driver;
        QStringList before;
        // Starts as true so that the check for an unticked box fails if the dialog handler never
        // ran.
        bool ticked = true;
        QString title;
        driver
            .handleDialog(onDialog([&](QWidget *dialog) {
                title = dialog->windowTitle();
                before = shown(dialog);
                ticked = child<QCheckBox>(dialog, "ecc_encryption_algorithm")->isChecked();
                fill(dialog, settingsFor("https://10.0.0.9:443/"));
                child<QCheckBox>(dialog, "ecc_encryption_algorithm")->setChecked(true);
                click(dialog, "btn_save");
            }))
            .press();
        click(&page, "grid_konnektor");
        QCOMPARE(title, QString("Telematik"));
        // With nothing stored, the seven inputs open empty.
        QCOMPARE(before, QStringList(7, QString()));
        QVERIFY(!ticked);
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Information);
        QCOMPARE(driver.boxes[0].title, QString("Telematik"));
        QCOMPARE(driver.boxes[0].text, QString("Die Parameter wurden erfolgreich erstellt!"));
        QCOMPARE(rows("SELECT id, ipaddress, mandanten_id, ecc_encryption_algorithm FROM telematik"),
                 (QList<QStringList>{{"1", "https://10.0.0.9:443/", "Mandant-1", "1"}}));
        // The password must not be readable in the database. The comparison above has already
        // proved that a row exists; without one, value(0) would give an empty string and this
        // check would pass for nothing.
        QVERIFY(!rows("SELECT certificat_password FROM telematik").value(0).value(0).contains("Geheim"));

        // The stored row is edited in place.
        driver.clearSeen();
        driver
            .handleDialog(onDialog([&](QWidget *dialog) {
                before = shown(dialog);
                ticked = child<QCheckBox>(dialog, "ecc_encryption_algorithm")->isChecked();
                child<QLineEdit>(dialog, "arbeitsplatz_field")->setText("Raum 2");
                click(dialog, "btn_save");
            }))
            .press();
        click(&page, "grid_konnektor");
        // The password field is part of this comparison, so the stored form must be turned back
        // into the typed password when the dialog opens.
        QCOMPARE(before, settingsFor("https://10.0.0.9:443/"));
        QVERIFY(ticked);
        QCOMPARE(driver.boxes.value(0).text, QString("Die Parameter wurden erfolgreich geändert!"));
        // Still a single row with id 1: the second save replaced "Empfang" by "Raum 2" and did not
        // add a row.
        QCOMPARE(rows("SELECT id, arbeitsplatz FROM telematik"), (QList<QStringList>{{"1", "Raum 2"}}));
        QCOMPARE(TelematikService().getLatest().certificatPassword(), TestPki::clientPassword);
    }

    // Covers a stored password that the current key cannot decode. The other settings must
    // survive, and the user has to type the password again before saving works.
    void unreadablePasswordMustBeEnteredAgain()
    {
        // Stored before the installation key changed.
        testenv::useScrambleKey("Earlier-Key_0123456789abcdefghij");
        storeConnectorSettings(pki, "https://10.0.0.9:443/");
        // The normal key is set again before the page opens, so the row written under the earlier
        // key is now read with a different one.
        testenv::useScrambleKey(testenv::scrambleKey());

        Telematik page;
        ModalDriver driver;
        QStringList before;
        // Order of the windows: the warning about the unreadable password, the settings dialog,
        // the "required" box raised by the first save inside the dialog handler, and the success
        // box after the second save. The answers are queued in that same order.
        driver.press()
            .handleDialog(onDialog([&](QWidget *dialog) {
                before = shown(dialog);
                click(dialog, "btn_save"); // the password is required again
                child<QLineEdit>(dialog, "certificat_password_field")->setText("Neu eingegeben");
                click(dialog, "btn_save");
            }))
            .press()
            .press();
        click(&page, "grid_konnektor");

        QCOMPARE(driver.boxes.size(), 3);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Warning);
        QCOMPARE(driver.boxes[0].title, QString("Telematik"));
        QCOMPARE(driver.boxes[0].text, QString("Das gespeicherte Zertifikats-Passwort konnte nicht gelesen werden. "
                                               "Bitte geben Sie es erneut ein."));
        QStringList expected = settingsFor("https://10.0.0.9:443/");
        // Six fields keep their stored values; only the password is expected to be empty.
        expected.last() = QString();
        QCOMPARE(before, expected);
        QCOMPARE(driver.boxes[1].text, QString("• Zertifikats-Passwort ist erforderlich\n"));
        QCOMPARE(driver.boxes[2].text, QString("Die Parameter wurden erfolgreich geändert!"));
        QCOMPARE(TelematikService().getLatest().certificatPassword(), QString("Neu eingegeben"));
    }

    void missingInputsAreListedAndNothingIsStored()
    {
        Telematik page;
        ModalDriver driver;
        driver
            .handleDialog(onDialog([&](QWidget *dialog) {
                // By position, the directory file (second) and the address (sixth) are empty, and
                // the password is three spaces. The expected message names just the first two, so
                // a password made of spaces counts as entered.
                fill(dialog, {"/c.p12", "", "M", "C", "W", "", "   "});
                click(dialog, "btn_save"); // answered by the box below; the dialog stays open
                QVERIFY(dialog->isVisible());
                // Closes the dialog that the refused save left open; without this the click on the
                // tile would not return.
                click(dialog, "btn_cancel");
            }))
            .press();
        click(&page, "grid_konnektor");
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(driver.boxes[0].title, QString("Telematik"));
        QCOMPARE(driver.boxes[0].text,
                 QString("• Dienstverzeichnis ist erforderlich\n• IP-Adresse der TI-Konfig ist erforderlich\n"));
        QCOMPARE(rows("SELECT count(*) FROM telematik"), QList<QStringList>{{"0"}});
    }

    // Enter in a field of the connector settings or the card-reader choice
    // presses Save, as in any dialog, not the first button of the form.
    void enterInAFieldSaves_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("input");
        QTest::newRow("connector, certificate password, the last") << "connector"
                                                                   << "certificat_password_field";
        QTest::newRow("connector, certificate") << "connector"
                                                << "certificat_field";
        QTest::newRow("connector, address") << "connector"
                                            << "ipaddress_field";
        QTest::newRow("card reader") << "card reader"
                                     << "carte_type";
    }

    // Runs the forms on their own, without the page or hub that normally opens them. Saving then
    // has one visible effect, the dialogCompleted signal, even though the inputs are empty.
    void enterInAFieldSaves()
    {
        QFETCH(QString, form);
        QFETCH(QString, input);
        std::unique_ptr<QDialog> dialog;
        if (form == "connector")
            dialog = std::make_unique<TelematikForm>();
        else
            dialog = std::make_unique<CardPreferenceForm>();
        QSignalSpy completed(dialog.get(), SIGNAL(dialogCompleted(DialogBottonEnum)));
        ModalDriver driver; // a file choice or a test would open a window
        // Returns the names of the buttons that Enter pressed. Comparing the whole list also rules
        // out that a second button, such as the file choice, fires along with Save.
        QCOMPARE(pressEnterIn(child<QWidget>(dialog.get(), qPrintable(input))), QStringList{"btn_save"});
        QCOMPARE(completed.size(), 1);
        QCOMPARE(driver.unexpected, QStringList());
    }

    void formInputsDropControlCharacters()
    {
        TelematikForm form;
        QCOMPARE(testenv::inputsTakingControlCharacters(&form), QStringList());
    }

    // First cancels the file dialog, which must keep the old path and show a notice, then picks a
    // real file, which must replace the path without any notice.
    void certificateChoice()
    {
        TelematikForm form;
        child<QLineEdit>(&form, "certificat_field")->setText("/alt.p12");
        ModalDriver driver;
        driver.handleDialog([](QWidget *dialog) { qobject_cast<QDialog *>(dialog)->reject(); }).press();
        click(&form, "file_browser_btn");
        QCOMPARE(driver.boxes.value(0).title, QString("Alert"));
        QCOMPARE(driver.boxes.value(0).text, QString("Sie haben kein Zertifikat ausgewählt."));
        QCOMPARE(child<QLineEdit>(&form, "certificat_field")->text(), QString("/alt.p12"));

        driver.handleDialog([&](QWidget *dialog) {
            auto *files = qobject_cast<QFileDialog *>(dialog);
            QVERIFY(files);
            // The dialog reads its folder in the background and may clear
            // the typed name meanwhile: type it again until it is taken.
            auto *retry = new QTimer(files);
            // The path is captured by value because this handler returns long before the timer
            // fires. The file dialog is both parent of the timer and context of the connection, so
            // the retries end when it is destroyed.
            connect(retry, &QTimer::timeout, files, [files, path = pki.clientP12] {
                child<QLineEdit>(files, "fileNameEdit")->setText(path);
                // accept() is protected in QFileDialog, so it is invoked by name as a slot.
                QMetaObject::invokeMethod(files, "accept");
            });
            retry->start(20);
        });
        click(&form, "file_browser_btn");
        QCOMPARE(child<QLineEdit>(&form, "certificat_field")->text(), pki.clientP12);
        // The seen boxes were not cleared in between: the one counted here is the notice from the
        // cancelled choice, and the successful choice added none.
        QCOMPARE(driver.boxes.size(), 1);
    }

    // The stored address and the typed address differ on purpose. Only the typed one leads to a
    // running peer, so success proves that the test takes its values from the fields.
    void connectionTestUsesWhatIsTyped()
    {
        ConnectorPeer peer(pki.serverPem, pki.serverKey, pki.caPem);
        peer.serveConnector("<r/>");
        storeConnectorSettings(pki, "https://127.0.0.1:1"); // nobody listens there

        TelematikForm form;
        // The slash added to the address must not be doubled: the first request is still expected
        // at "/connector.sds".
        fill(&form, settingsFor(peer.base() + "/"));
        ModalDriver driver;
        driver.press();
        runTest(&form, "test_btn", driver);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Information);
        QCOMPARE(driver.boxes[0].title, QString("Konnektor"));
        QCOMPARE(driver.boxes[0].text, QString("Die Verbindung mit dem Konnektor wurde erfolgreich aufgebaut"));
        // A full test makes two requests: the service directory first, then the event service.
        QCOMPARE(peer.requests.size(), 2);
        QCOMPARE(peer.requests[0].path, QByteArray("/connector.sds"));
        QCOMPARE(peer.requests[1].path, QByteArray("/eventservice"));
        // Testing must not save: the row still holds the address stored at the start.
        QCOMPARE(rows("SELECT ipaddress FROM telematik"), QList<QStringList>{{"https://127.0.0.1:1"}});
    }

    // The message tells how far the test got. No answer for the directory file gives the "not
    // found" text, a bad answer from the event service gives the "failed" text, and a wrong
    // certificate password has a message of its own.
    void connectionTestFailures_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("unreachable") << "unreachable" << "Konnektor"
                                     << "Das Dienstverzeichnis des Konnektors wurde nicht gefunden.";
        QTest::newRow("never answers") << "silent" << "Konnektor"
                                       << "Das Dienstverzeichnis des Konnektors wurde nicht gefunden.";
        QTest::newRow("error status") << "status" << "Konnektor"
                                      << "Der Verbindungsaufbau mit dem Konnektor ist fehlgeschlagen";
        QTest::newRow("HTTP error") << "http" << "Konnektor"
                                    << "Der Verbindungsaufbau mit dem Konnektor ist fehlgeschlagen";
        QTest::newRow("wrong password") << "password" << "Konnektor"
                                        << "Das Zertifikat konnte nicht richtig verarbeitet werden";
    }

    void connectionTestFailures()
    {
        QFETCH(QString, failure);
        QFETCH(QString, title);
        QFETCH(QString, text);
        ConnectorPeer peer(pki.serverPem, pki.serverKey, pki.caPem);
        peer.serveConnector("<r/>");
        if (failure == "silent")
            peer.answers["/connector.sds"].silent = true;
        if (failure == "status")
            peer.answers["/eventservice"].body = getCardsResponse({}, "ERROR");
        if (failure == "http")
            peer.answers["/eventservice"] = {500, vsdErrorResponse("Fehler")};

        TelematikForm form;
        // Shortened so that the row with the silent peer fails quickly, well inside the 30 seconds
        // runTest() waits.
        form.findChild<KonnektorChain *>()->client.transferTimeout = 300;
        fill(&form, settingsFor(failure == "unreachable" ? "https://127.0.0.1:1" : peer.base(),
                                failure == "password" ? "falsch" : TestPki::clientPassword));
        ModalDriver driver;
        driver.press();
        runTest(&form, "test_btn", driver);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(driver.boxes[0].title, title);
        QCOMPARE(driver.boxes[0].text, text);
        // An upper bound, because the rows stop at different steps: the unreachable row never gets
        // to this peer, while the two event service rows need both requests. More than two would
        // mean the chain went on or tried again after a failure.
        QVERIFY(peer.requests.size() <= 2);
    }

    // Checked directly after the click and without runTest(), because an incomplete form must be
    // refused before anything starts. The button therefore has to be enabled at once.
    void connectionTestNeedsEveryInput()
    {
        TelematikForm form;
        fill(&form, settingsFor("https://127.0.0.1:1"));
        child<QLineEdit>(&form, "mandanten_field")->clear();
        ModalDriver driver;
        driver.press();
        click(&form, "test_btn");
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].title, QString("Telematik"));
        QCOMPARE(driver.boxes[0].text, QString("• Mandanten-ID ist erforderlich\n"));
        QVERIFY(child<QPushButton>(&form, "test_btn")->isEnabled());
        QVERIFY(!workFolderExists());
    }

    // Destroys the form while a request is pending, so cleanup has to come from the teardown of
    // the form and not from the end of the test.
    void closingTheDialogMidTestRemovesTheWorkFolder()
    {
        ConnectorPeer peer(pki.serverPem, pki.serverKey, pki.caPem);
        peer.serveConnector("<r/>");
        peer.answers["/connector.sds"].silent = true;
        // Declared outside the inner block so that it outlives the form and would also record a
        // box shown during or after its destruction.
        ModalDriver driver;
        {
            TelematikForm form;
            fill(&form, settingsFor(peer.base()));
            click(&form, "test_btn");
            QCOMPARE(child<QPushButton>(&form, "test_btn")->text(), QString("Verbindung testen..."));
            QVERIFY(!child<QPushButton>(&form, "test_btn")->isEnabled());
            QVERIFY(workFolderExists());
            // Waits until the request has arrived at the peer, so the form is certain to close
            // with an unanswered request.
            QTRY_COMPARE_WITH_TIMEOUT(peer.requests.size(), 1, 30000);
        }
        QVERIFY(!workFolderExists());
        // The reply that never comes shows nothing.
        QCOMPARE(driver.boxes.size(), 0);
    }

    // The card-reader choice opens with the focus on its only field, which
    // the user has not touched: the wheel over it keeps the stored reader.
    // Once clicked, the wheel steps it.
    void wheelStepsTheReaderChoiceOnlyOnceTouched()
    {
        CardPreferenceForm form;
        SettingModel setting;
        setting.setMvalue("1");
        form.setFormData(setting);
        form.show();
        form.activateWindow();
        // Keyboard focus is only given in an active window, and the focus check below depends on
        // it.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto *combo = child<QComboBox>(&form, "carte_type");
        QVERIFY(combo->hasFocus());
        // The steps add up to -1, so they cannot cancel out. If the wheel took effect, the choice
        // would go from Cherry to Ingenico, back to Cherry and end on Ingenico.
        for (int notches : {-1, 1, -1})
            turnWheel(combo, notches);
        QCOMPARE(combo->currentText(), QString("Cherry ST-2100"));
        QCOMPARE(form.getFormData().mvalue(), QString("1"));

        // The click opens the list and Escape closes it without choosing, so the field has been
        // touched while Cherry is still selected. One step down then gives Ingenico.
        QTest::mouseClick(combo, Qt::LeftButton);
        QTRY_VERIFY(QApplication::activePopupWidget());
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        turnWheel(combo, -1);
        QCOMPARE(combo->currentText(), QString("Ingenico 6141"));
    }

    void cardReaderChoiceIsFilledFromTheSetting_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("index");
        QTest::newRow("Ingenico") << "2" << 2;
        QTest::newRow("Cherry") << "1" << 1;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("unknown number") << "7" << 0;
        QTest::newRow("no number") << "x" << 0;
    }

    // Checks the mapping both ways. A stored "2" selects index 2 and is read back as "2"; a stored
    // "7" matches no entry, selects the empty one and is read back as empty text, not as "7".
    void cardReaderChoiceIsFilledFromTheSetting()
    {
        QFETCH(QString, stored);
        QFETCH(int, index);
        CardPreferenceForm form;
        SettingModel setting;
        setting.setMvalue(stored);
        form.setFormData(setting);
        auto *combo = child<QComboBox>(&form, "carte_type");
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->itemText(0), QString());
        // The empty entry carries no reader number, which sets it apart from the real readers with
        // 1 and 2.
        QVERIFY(!combo->itemData(0).isValid());
        QCOMPARE(combo->itemText(1), QString("Cherry ST-2100"));
        QCOMPARE(combo->itemData(1), QVariant(1));
        QCOMPARE(combo->itemText(2), QString("Ingenico 6141"));
        QCOMPARE(combo->itemData(2), QVariant(2));
        QCOMPARE(combo->currentIndex(), index);
        const SettingModel result = form.getFormData();
        QCOMPARE(result.id(), 0);
        QCOMPARE(result.mkey(), QString("card_preference"));
        QCOMPARE(result.mvalue(), index == 0 ? QString() : QString::number(index));
    }

    void hubTileCreatesThenUpdatesTheChoice()
    {
        // Done before the click so that hooks().chooseCardReader is set when the hub tile is used.
        registerCardScreens();
        Connexion hub;
        ModalDriver driver;
        auto choose = [&](int index, int *shownIndex) {
            // The inner handler runs after choose() has returned, so it copies the index and the
            // pointer instead of referring to the parameters. The variable behind the pointer must
            // live until the dialog has been handled.
            return [index, shownIndex](QWidget *dialog) {
                QCOMPARE(dialog->windowTitle(), QString("Kartenlesegeräte"));
                auto *combo = child<QComboBox>(dialog, "carte_type");
                *shownIndex = combo->currentIndex();
                combo->setCurrentIndex(index);
                click(dialog, "btn_save");
            };
        };
        // No entry has index -1, so a handler that never ran cannot pass the first check for 0.
        int shownIndex = -1;
        driver.handleDialog(onDialog(choose(1, &shownIndex))).press();
        click(&hub, "grid_karte");
        QCOMPARE(shownIndex, 0);
        QCOMPARE(driver.boxes.value(0).title, QString("Kartenlesegeräte"));
        QCOMPARE(driver.boxes.value(0).text, QString("Die Kartenlesegeräte wurde erfolgreich erstellt!"));
        QCOMPARE(rows("SELECT mvalue FROM tarv_settings WHERE mkey = 'card_preference'"), QList<QStringList>{{"1"}});

        driver.clearSeen();
        driver.handleDialog(onDialog(choose(2, &shownIndex))).press();
        click(&hub, "grid_karte");
        // The second opening shows index 1, the choice saved by the first, and saving now reports
        // a change instead of a creation.
        QCOMPARE(shownIndex, 1);
        QCOMPARE(driver.boxes.value(0).text, QString("Das Kartenlesegerät wurde erfolgreich gespeichert!"));
        QCOMPARE(rows("SELECT mvalue FROM tarv_settings WHERE mkey = 'card_preference'"), QList<QStringList>{{"2"}});

        // The empty entry stores an empty value; Cancel stores nothing.
        driver.clearSeen();
        driver.handleDialog(onDialog(choose(0, &shownIndex))).press();
        click(&hub, "grid_karte");
        QCOMPARE(shownIndex, 2);
        driver.handleDialog([](QWidget *dialog) { click(dialog, "btn_cancel"); });
        click(&hub, "grid_karte");
        // This box belongs to the save of the empty entry; the cancelled dialog added none.
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(rows("SELECT mvalue FROM tarv_settings WHERE mkey = 'card_preference'"), QList<QStringList>{{""}});
    }

    void cardReaderTestFollowsTheChoice_data()
    {
        QTest::addColumn<int>("reader");
        QTest::addColumn<bool>("vendorFolder");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << true << int(QMessageBox::Critical) << "Kartenlesegerät"
                              << "Sie müssen einen Kartenlesegeräte auswählen";
        QTest::newRow("Cherry installed") << 1 << true << int(QMessageBox::Information) << "Kartenlesegerät"
                                          << "Der Treiber ist richtig installiert";
        QTest::newRow("Cherry missing") << 1 << false << int(QMessageBox::Critical) << "Kartenlesegerät"
                                        << " Der Treiber ist nicht installiert";
        QTest::newRow("connector without settings")
            << 2 << true << int(QMessageBox::Critical) << "Kartenlesegeräte"
            << "Sie haben in den Telematik-Konnektivitätseinstellungen im System noch keine Angaben gemacht.";
    }

    void cardReaderTestFollowsTheChoice()
    {
        QFETCH(int, reader);
        QFETCH(bool, vendorFolder);
        QFETCH(int, icon);
        QFETCH(QString, title);
        QFETCH(QString, text);
        // The folder may remain from an earlier row, so it is removed first and made again only
        // for the rows that need it.
        QDir(CARD_READER_DIR()).removeRecursively();
        if (vendorFolder)
            QDir().mkpath(CARD_READER_DIR());

        CardPreferenceForm form;
        SettingModel stored;
        // The stored reader is 2, but the row's reader is selected afterwards. The rows with 0 and
        // 1 therefore show that the test uses the current selection and not the loaded setting.
        // With reader 2 the database has just been deleted by init(), so there are no connector
        // settings to test with.
        stored.setMvalue("2");
        form.setFormData(stored);
        child<QComboBox>(&form, "carte_type")->setCurrentIndex(reader);
        ModalDriver driver;
        driver.press();
        runTest(&form, "btn_test", driver);
        QCOMPARE(int(driver.boxes[0].icon), icon);
        QCOMPARE(driver.boxes[0].title, title);
        QCOMPARE(driver.boxes[0].text, text);
    }

    void cardReaderTestOfTheConnector_data()
    {
        QTest::addColumn<bool>("answers");
        QTest::newRow("answers") << true;
        QTest::newRow("error status") << false;
    }

    // Uses the stored connector settings, because this form has no address fields of its own. The
    // answer lists no cards in both rows and differs just in its status: "OK" must count as
    // success, "ERROR" as failure.
    void cardReaderTestOfTheConnector()
    {
        QFETCH(bool, answers);
        ConnectorPeer peer(pki.serverPem, pki.serverKey, pki.caPem);
        peer.serveConnector("<r/>");
        // No card inserted: the connector still answers.
        peer.answers["/eventservice"].body = getCardsResponse({}, answers ? "OK" : "ERROR");
        storeConnectorSettings(pki, peer.base());

        CardPreferenceForm form;
        SettingModel stored;
        stored.setMvalue("2");
        form.setFormData(stored);
        ModalDriver driver;
        driver.press();
        runTest(&form, "btn_test", driver);
        QCOMPARE(driver.boxes[0].icon, answers ? QMessageBox::Information : QMessageBox::Critical);
        QCOMPARE(driver.boxes[0].title, QString("Kartenlesegerät"));
        QCOMPARE(driver.boxes[0].text, answers ? QString("Die Verbindung mit dem Kartenlesegerät wurde erfolgreich aufgebaut")
                                               : QString("Der Verbindungsaufbau mit dem Kartenlesegerät ist fehlgeschlagen"));
        QCOMPARE(peer.requests.size(), 2);
        // Testing a reader must not save the choice: with no stored entry for the key, the lookup
        // gives id 0.
        QCOMPARE(SettingService().getByKey("card_preference").id(), 0);
    }
};

TARV_TEST_MAIN(TestCardScreens)
#include "tst_cardscreens.moc"

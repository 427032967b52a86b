/*
 * Drives card reading end to end against a throwaway practice database, from raw card files up to
 * the dialogs a user sees. The first tests turn data files straight into a patient. The later ones
 * click the card tile of a Patient screen and read either through a scripted vendor program or
 * through a local HTTPS peer that plays the connector. Expected message boxes and dialogs are
 * queued on the modal driver before the click, and what appeared is checked afterwards. Settings,
 * the vendor folder and the driver are set up afresh for each test row, while the certificates are
 * made once and shared.
 */
#include "cardreading.h"
#include "cardscreens.h"
#include "cardtestsupport.h"
#include "constants.h"
#include "databaseconnection.h"
#include "hooks.h"
#include "konnektorchain.h"
#include "modaldriver.h"
#include "patient.h"
#include "patientform.h"
#include "patientservice.h"
#include "telematikservice.h"
#include "testenv.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QStandardItemModel>
#include <QTableView>

#include <optional>

using testenv::child;
using testenv::readBytes;
using testenv::writeFile;

namespace {

// Personal data with only the elements given (name -> text), in ISO-8859-15.
QByteArray personal(const QList<QPair<QString, QString>> &elements)
{
    // The elements, name and birth date included, go inside StrassenAdresse in the order of the
    // list, not where a real card would nest them.
    QString xml = "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>\n<UC_PersoenlicheVersichertendatenXML "
                  "xmlns=\"http://ws.gematik.de/fa/vsdm/vsd/v5.2\"><Versicherter><Person><StrassenAdresse>";
    // Name and text are inserted without escaping, so a test text must not contain characters such
    // as < or &.
    for (const auto &[name, text] : elements)
        xml += "<" + name + ">" + text + "</" + name + ">";
    // The bytes must match the encoding the XML header declares. Œ, Š and Ž lie in ISO-8859-15 but
    // not in ISO-8859-1, so a reader that mixes up the two shows wrong names.
    return latin9(xml + "</StrassenAdresse></Person></Versicherter></UC_PersoenlicheVersichertendatenXML>\n");
}

// Every message logged while it lives.
class LogCapture
{
public:
    // Lines are static, so each new capture empties what the one before collected. Use one capture
    // at a time: a second would also overwrite the remembered handler.
    LogCapture()
    {
        lines.clear();
        // Qt hands back the handler in force until now. It is kept both for passing messages on
        // and for restoring it in the destructor.
        previous = qInstallMessageHandler(handler);
    }
    ~LogCapture() { qInstallMessageHandler(previous); }
    // Static because Qt takes a plain function pointer as handler, which carries no object. The
    // lines can still be read after the capture has ended.
    static inline QStringList lines;

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // The message is recorded first and then passed on. QTest's own handler must go on seeing
        // messages, since QTest::ignoreMessage in connectorFailures works through it.
        lines.append(message);
        if (previous)
            previous(type, context, message);
    }
    static inline QtMessageHandler previous = nullptr;
};

// Reads column 1 of the patient table, which the tests compare with family names, in the order the
// rows are shown.
QStringList tableNames(Patient &screen)
{
    QStringList names;
    QAbstractItemModel *model = child<QTableView>(&screen, "table_data")->model();
    // The model is tested in the loop condition, so a table without a model gives an empty list
    // instead of a crash.
    for (int row = 0; model && row < model->rowCount(); ++row)
        names << model->index(row, 1).data().toString();
    return names;
}

// Stores a patient directly, without the form. The birth date is 1 January 1980 while the test
// card says 15 February 1980, so a test that finds this patient by card does not owe it to equal
// birth dates.
void addPatient(int number, const QString &familienname, const QString &versichertenNr)
{
    PatientModel p;
    p.setPatientNr(number);
    p.setFamilienname(familienname);
    p.setVorname("Lena");
    p.setVersichertenNr(versichertenNr);
    p.setGeschlecht(2);
    p.setGeburtsdatum(QDateTime(QDate(1980, 1, 1), QTime(0, 0)));
    p.setSysCreated(QDateTime::currentDateTime());
    PatientService().save(p);
}

// The tests use "1" for the vendor's program, "2" for the connector and "3" for a reader the
// program does not know.
void setPreference(const QString &value)
{
    testenv::setSetting("card_preference", value);
}

// A well-formed answer just above the bound of a reply body.
QByteArray bigAnswer()
{
    // Head and tail are 41 and 4 bytes, so the filler is maxDataSize - 44 bytes and the whole is
    // exactly maxDataSize + 1. Being valid XML, it can be refused for its size but not for its
    // form.
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>";
    const QByteArray tail = "</r>";
    return head + QByteArray(KonnektorClient::maxDataSize + 1 - head.size() - tail.size(), 'x') + tail;
}

const QString workFolder()
{
    return KonnektorClient::workFolder();
}

} // namespace

// Each test slot with a _data partner runs once per row, with init before and cleanup after every
// row.
class TestCardReading : public QObject
{
    Q_OBJECT

    testenv::PracticeDatabase practice;
    // Made once in initTestCase, as each certificate means running openssl; the tests only read
    // it.
    TestPki pki;
    // Holds the answers queued for coming dialogs and records the boxes seen. It is made anew for
    // each row, so the counts in boxes start at zero.
    std::unique_ptr<ModalDriver> driver;

    // Stands for the inserted card: the scripted program copies from here. When the folder is
    // missing, the program runs but delivers nothing.
    QString vendorSource() const { return testenv::rootDir() + "/card"; }
    // Written by the scripted program when it runs, so the tests take its absence as proof that
    // the program was not started.
    QString vendorLog() const { return testenv::rootDir() + "/vendor-run.txt"; }

    // The vendor's program: records how it ran and copies the card's files
    // (when there are any) into the vendor folder.
    void installVendorProgram()
    {
        // The log gets four lines: working folder, number of arguments, first argument, and the
        // second in brackets, so that an empty second argument shows as [] rather than as a blank
        // line. The script ends with 0 even when cp finds nothing, so a missing card is not
        // reported by the exit code.
        testenv::writeScript(testenv::appDir() + "/settings/ReadeGK32",
                             QString("printf '%s\\n' \"$PWD\" \"$#\" \"$1\" \"[$2]\" > '%1'\n"
                                     "cp '%2'/EF.*.xml '%3'/ 2>/dev/null\nexit 0\n")
                                 .arg(vendorLog(), vendorSource(), CARD_READER_DIR()));
    }

    // Fills only the source folder; the files reach the vendor folder when the program runs.
    // Within this method personalData is the parameter and hides the function of that name.
    void insertCard(const QByteArray &personalData, const QString &insurer = "BARMER", const QString &status = "1")
    {
        // Cleared first, so that nothing of a card inserted earlier can mix with the new one.
        QDir(vendorSource()).removeRecursively();
        writeFile(vendorSource() + "/EF.PD.xml", personalData);
        writeFile(vendorSource() + "/EF.VD.xml", generalData(insurer));
        writeFile(vendorSource() + "/EF.GVD.xml", protectedData(status));
    }


    // With the vendor's program the click returns after the reading and its dialogs are over, so
    // answers must be queued beforehand. With the connector it returns while the reading still
    // runs; follow it with waitForReadingEnd.
    void clickCardTile(Patient &screen)
    {
        QTest::mouseClick(child<QWidget>(&screen, "btn_import_patient"), Qt::LeftButton);
    }

    // Waits until the connector reading of the screen has ended.
    void waitForReadingEnd(Patient &screen)
    {
        // The macro keeps the event loop running while it waits, which the reading and the peer in
        // this same process need to make progress. Thirty seconds is only the upper bound.
        QTRY_VERIFY_WITH_TIMEOUT(!screen.isCardReadingBusy(), 30000);
        // The tile must have its resting text back; while a reading runs it says "eGK lesen...".
        QCOMPARE(child<QLabel>(&screen, "import_patient_label")->text(), QString("eGK lesen"));
        // The work folder holds the card's personal data, so it must be gone after success and
        // failure alike.
        QVERIFY(!QDir(workFolder()).exists());
    }

private slots:
    // The certificates come before the connector tools, because installing those names the
    // authority file just made.
    void initTestCase()
    {
        registerCardScreens();
        pki = TestPki::create(testenv::rootDir() + "/pki");
        installConnectorTools(pki);
    }

    void init()
    {
        practice.start();
        // Rows such as "no row" and "no settings" count on starting without stored settings.
        QFile::remove(testenv::appDir() + "/tarv_system_settings.db");
        // Removed and made again, so that each row finds the folder present but empty. One test
        // deletes it, others leave card files in it.
        QDir(CARD_READER_DIR()).removeRecursively();
        QDir().mkpath(CARD_READER_DIR());
        QFile::remove(vendorLog());
        // Installed for every row, since vendorReaderNotInstalled deletes the program.
        installVendorProgram();
        driver = std::make_unique<ModalDriver>();
    }

    void cleanup()
    {
        // An answer still queued means that an expected dialog never came. This fails the row even
        // where the test itself does not count the boxes.
        QCOMPARE(driver->pending(), 0);
        driver.reset();
        practice.finish();
    }

    // ---- from the card's files to a patient ----

    void cardDataToPatient_data()
    {
        using Elements = QList<QPair<QString, QString>>;
        // The column types must be the very types fetched in cardDataToPatient, which is why both
        // slots declare the same alias.
        QTest::addColumn<Elements>("elements");
        QTest::addColumn<QString>("insurer");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QDateTime>("geburtsdatum");
        QTest::addColumn<int>("geschlecht");
        QTest::addColumn<QString>("strasse");
        QTest::addColumn<QString>("insurerFound"); // the insurer row's name, empty for none
        QTest::addColumn<int>("expectedStatus");

        const Elements full = {{"Versicherten_ID", "A123456789"}, {"Geburtsdatum", "19800215"},
                               {"Vorname", "Œdön"}, {"Nachname", "Šimic"}, {"Geschlecht", "W"},
                               {"Postleitzahl", "10115"}, {"Ort", "Berlin"}, {"Wohnsitzlaendercode", "D"},
                               {"Strasse", "Hauptstraße"}, {"Hausnummer", "12a"}};
        // Gives the full card with one element replaced, or left out when the text is null.
        // with("Geschlecht", "w") still has ten elements, the changed one last; with("Hausnummer",
        // QString()) has nine. An empty text that is not null would add an empty element instead.
        auto with = [&](const QString &name, const QString &text) {
            Elements e;
            for (const auto &element : full) {
                if (element.first != name)
                    e.append(element);
            }
            if (!text.isNull())
                e.append({name, text});
            return e;
        };
        // QDateTime compares points in time, so the expected value is midnight UTC. A birth date
        // built as local midnight would differ wherever local time is not UTC.
        const QDateTime born(QDate(1980, 2, 15), QTime(0, 0), Qt::UTC);
        QTest::newRow("whole card") << full << "BARMER" << "1" << born << 2 << "Hauptstraße 12a" << "BARMER" << 1;
        // The insurer is found regardless of letter case: "barmer" on the card leads to the row
        // named BARMER.
        QTest::newRow("insurer in other letter case") << full << "barmer" << "0" << born << 2 << "Hauptstraße 12a"
                                                      << "BARMER" << 0;
        // An insurer without a row is no error: the patient is still built, with insurance id 0.
        QTest::newRow("unknown insurer") << full << "Nirgendkasse" << "1" << born << 2 << "Hauptstraße 12a" << ""
                                         << 1;
        // A status that is not a number counts as 0, the same as a status of "0".
        QTest::newRow("status no number") << full << "BARMER" << "x" << born << 2 << "Hauptstraße 12a" << "BARMER"
                                          << 0;
        // The gender rows cover W and w as 2, another letter as 9 and a missing element as 0, so
        // that unknown and absent stay distinct.
        QTest::newRow("lower-case w") << with("Geschlecht", "w") << "BARMER" << "1" << born << 2
                                      << "Hauptstraße 12a" << "BARMER" << 1;
        QTest::newRow("other letter") << with("Geschlecht", "X") << "BARMER" << "1" << born << 9
                                      << "Hauptstraße 12a" << "BARMER" << 1;
        QTest::newRow("gender missing") << with("Geschlecht", QString()) << "BARMER" << "1" << born << 0
                                        << "Hauptstraße 12a" << "BARMER" << 1;
        // The blank after the street stays when the number is missing, while a number without a
        // street comes without a leading blank.
        QTest::newRow("street without number") << with("Hausnummer", QString()) << "BARMER" << "1" << born << 2
                                               << "Hauptstraße " << "BARMER" << 1;
        QTest::newRow("number without street") << with("Strasse", QString()) << "BARMER" << "1" << born << 2 << "12a"
                                               << "BARMER" << 1;
        // Only the form 19800215 is taken as a date. "1980-02-15" gives an invalid date, yet the
        // other fields are still filled.
        QTest::newRow("date with hyphens") << with("Geburtsdatum", "1980-02-15") << "BARMER" << "1" << QDateTime()
                                           << 2 << "Hauptstraße 12a" << "BARMER" << 1;
    }

    void cardDataToPatient()
    {
        using Elements = QList<QPair<QString, QString>>;
        QFETCH(Elements, elements);
        QFETCH(QString, insurer);
        QFETCH(QString, status);
        QFETCH(QDateTime, geburtsdatum);
        QFETCH(int, geschlecht);
        QFETCH(QString, strasse);
        QFETCH(QString, insurerFound);
        QFETCH(int, expectedStatus);

        // The same three files are overwritten by each row. They are handed over under the
        // container names by which readCardPerson looks them up, with no screen or dialog
        // involved.
        const QString folder = testenv::rootDir() + "/files";
        writeFile(folder + "/pd.xml", personal(elements));
        writeFile(folder + "/vd.xml", generalData(insurer));
        writeFile(folder + "/gvd.xml", protectedData(status));
        const PatientModel patient = CardReading::patientFromCard(readCardPerson(
            {{"PersoenlicheVersichertendaten", folder + "/pd.xml"},
             {"AllgemeineVersicherungsdaten", folder + "/vd.xml"},
             {"GeschuetzteVersichertendaten", folder + "/gvd.xml"}}));

        // Id and number are 0 because the patient is only built here, not stored.
        QCOMPARE(patient.id(), 0);
        QCOMPARE(patient.patientNr(), 0);
        QCOMPARE(patient.versichertenNr(), QString("A123456789"));
        QCOMPARE(patient.vorname(), QString("Œdön"));
        QCOMPARE(patient.familienname(), QString("Šimic"));
        QCOMPARE(patient.geburtsdatum(), geburtsdatum);
        QCOMPARE(int(patient.geschlecht()), geschlecht);
        QCOMPARE(patient.strasse(), strasse);
        QCOMPARE(patient.plz(), QString("10115"));   // the street address, not the post box
        QCOMPARE(patient.stadt(), QString("Berlin"));
        QCOMPARE(patient.land(), QString("D"));
        QCOMPARE(patient.status(), expectedStatus);
        // The insurer's row as the database holds it, read past the code under test.
        const QVariant insurerId =
            testenv::practiceValue(QString("SELECT id FROM insurances WHERE krankenkasse = '%1'").arg(insurerFound));
        // Without an expected insurer the id must be 0, whatever the query above gave.
        QCOMPARE(patient.insuranceId(), insurerFound.isEmpty() ? 0 : insurerId.toInt());
        // Guards the comparison before it: if the insurer's row were missing, both sides could be
        // 0 and agree by accident.
        QVERIFY(insurerFound.isEmpty() || patient.insuranceId() > 0);
        // The test card carries nothing for these fields, so they must keep their empty values.
        QVERIFY(patient.titel().isEmpty() && !patient.privatPatient() && !patient.selektivVertrag());
    }

    void unreadablePersonalData_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("error");
        // Empty content means that no file is written at all, not that an empty one is.
        QTest::newRow("missing") << QByteArray() << "Der Lesevorgang ist fehlgeschlagen.";
        // The elements are never closed, so the file exists and opens but cannot be parsed.
        QTest::newRow("not XML") << QByteArray("<a><b>") << "Die gelesenen Daten konnten nicht verarbeiten werden";
    }

    void unreadablePersonalData()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        const QString path = testenv::rootDir() + "/files/pd.xml";
        // Earlier rows use this path too; a file left there would spoil the "missing" row.
        QFile::remove(path);
        if (!content.isEmpty())
            writeFile(path, content);
        try {
            // Only the personal data is named, so the error expected must come from that file and
            // not from an absent insurance file.
            readCardPerson({{"PersoenlicheVersichertendaten", path}});
            QFAIL("no error");
        } catch (const std::runtime_error &e) {
            // The text is meant for the user and holds UTF-8. An exception of a type outside
            // std::runtime_error is not caught here and fails the test.
            QCOMPARE(QString::fromUtf8(e.what()), error);
        }
    }

    // ---- the card tile ----

    void noReaderChosen_data()
    {
        // A null string stands for no stored preference and an empty one for a stored empty value.
        // Both must lead to the same message.
        QTest::addColumn<QString>("stored");
        QTest::newRow("no row") << QString();
        QTest::newRow("empty value") << "";
    }

    void noReaderChosen()
    {
        QFETCH(QString, stored);
        if (!stored.isNull())
            setPreference(stored);
        Patient screen;
        // Queued before the click, because the message box is modal and the click does not return
        // until it is closed.
        driver->press();
        clickCardTile(screen);
        QCOMPARE(driver->boxes.size(), 1);
        QCOMPARE(driver->boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(driver->boxes[0].title, QString("Patient"));
        QCOMPARE(driver->boxes[0].text, QString("Sie haben noch kein Kartenlesegerät ausgewählt"));
        QVERIFY(!QFile::exists(vendorLog()));
    }

    void unknownReaderDoesNothing()
    {
        // Nothing is queued on the driver here: the click is to pass without a box and without
        // starting the program.
        setPreference("3");
        Patient screen;
        clickCardTile(screen);
        QCOMPARE(driver->boxes.size(), 0);
        QVERIFY(!QFile::exists(vendorLog()));
    }

    void vendorReaderNotInstalled()
    {
        setPreference("1");
        // Two stages are checked in turn: first the driver folder is missing, then the folder is
        // there but the program is not.
        QDir(CARD_READER_DIR()).removeRecursively();
        Patient screen;
        driver->press();
        clickCardTile(screen);
        // value(0) gives an empty entry when no box came, so the comparison fails in the ordinary
        // way instead of reading past the end.
        QCOMPARE(driver->boxes.value(0).title, QString("Alert"));
        QCOMPARE(driver->boxes.value(0).text, "Der Treiber des eGKs Cherry ist möglicherweise nicht installiert. Der Ornder "
                                                  + CARD_READER_DIR() + " wurde nicht gefunden.");

        // The folder must be back, or the first check would answer again and the missing program
        // would never be noticed.
        QDir().mkpath(CARD_READER_DIR());
        QFile::remove(testenv::appDir() + "/settings/ReadeGK32");
        // Forgets the box of the first stage, so that the count below covers the second click
        // alone.
        driver->clearSeen();
        driver->press();
        clickCardTile(screen);
        QCOMPARE(driver->boxes.size(), 1);
        QCOMPARE(driver->boxes[0].title, QString("Alert"));
        QCOMPARE(driver->boxes[0].text, QString("Das Programm ReadeGK32 wurde nicht gefunden."));
    }

    void newPatientFromTheVendorProgram()
    {
        setPreference("1");
        insertCard(personalData("B987654321", "Œdön", "Müller€"));
        Patient screen;
        QStringList shown;
        QString insurer;
        // The order of the queue is the order of the dialogs: yes to the question, then the filled
        // form, then the box confirming the save.
        driver->press(QMessageBox::Yes)
            .handleDialog(onDialog<PatientForm>([&](PatientForm *form) {
                // The texts are copied while the form is open and compared after the click has
                // returned, when the form can no longer be relied on.
                shown = QStringList{form->windowTitle(), child<QLineEdit>(form, "vorname_field")->text(),
                                    child<QLineEdit>(form, "familienname_field")->text(),
                                    child<QLineEdit>(form, "versicherten_nr_field")->text(),
                                    child<QLineEdit>(form, "strasse_field")->text(),
                                    child<QDateEdit>(form, "geburtsdatum_field")->date().toString("dd.MM.yyyy")};
                insurer = child<QComboBox>(form, "krankenkasse_filed")->currentText();
                child<QPushButton>(form, "btn_save")->click();
            }))
            .press();
        clickCardTile(screen);

        // The form is not among the boxes: two are counted, the question and the confirmation.
        QCOMPARE(driver->boxes.size(), 2);
        QCOMPARE(driver->boxes[0].icon, QMessageBox::Question);
        QCOMPARE(driver->boxes[0].title, QString("Patient"));
        QCOMPARE(driver->boxes[0].text, QString("Der Patient wurde nicht gefunden.\nWollen Sie den als neuer Patient anlegen ?"));
        QCOMPARE(shown, (QStringList{"Neuer Patient", "Œdön", "Müller€", "B987654321", "Hauptstraße 12a", "15.02.1980"}));
        QCOMPARE(insurer, QString("BARMER"));
        QCOMPARE(driver->boxes[1].text, QString("Der neue Patient wurde erfolgreich angelegt!"));
        // The database was empty, so the first patient saved gets number 1.
        QCOMPARE(PatientService().getByVersichertenNr("B987654321").patientNr(), 1);

        // The program ran without a shell in the drive root, and its files
        // were read as they are, never rewritten.
        QCOMPARE(QString::fromUtf8(readBytes(vendorLog())).split('\n').mid(0, 4),
                 (QStringList{QDir(DRIVE_ROOT()).absolutePath(), "2", "/C", "[]"}));
        // A comparison of bytes, so even a change of encoding or line ends would show.
        QCOMPARE(readBytes(CARD_READER_DIR() + "/EF.PD.xml"), readBytes(vendorSource() + "/EF.PD.xml"));
    }

    void staleVendorFilesAreNeverImported()
    {
        setPreference("1");
        // The patient of the old files is already known. If those files were imported, the
        // question about a registered patient would appear instead of the error.
        addPatient(4, "Vorherige", "C111111111");
        // Files of the card read before; this time the program writes none.
        writeFile(CARD_READER_DIR() + "/EF.PD.xml", personalData("C111111111", "Alt", "Vorherige"));
        writeFile(CARD_READER_DIR() + "/EF.VD.xml", generalData("BARMER"));
        writeFile(CARD_READER_DIR() + "/EF.GVD.xml", protectedData("0"));
        // Without a source folder the program still runs and ends with 0, so only the absence of
        // new files can reveal the failure.
        QDir(vendorSource()).removeRecursively();

        Patient screen;
        driver->press();
        clickCardTile(screen);
        QCOMPARE(driver->boxes.size(), 1);
        QCOMPARE(driver->boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(driver->boxes[0].title, QString("Kartenlesegerät CHERRY"));
        QCOMPARE(driver->boxes[0].text, QString("Der Lesevorgang ist fehlgeschlagen."));
        // Both checks together show that the program was really started and that the old files
        // were cleared away rather than merely ignored.
        QVERIFY(QFile::exists(vendorLog()));
        QVERIFY(!QFile::exists(CARD_READER_DIR() + "/EF.PD.xml"));
    }

    void knownPatientIsShown_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("Yes") << int(QMessageBox::Yes);
        QTest::newRow("No") << int(QMessageBox::No);
    }

    void knownPatientIsShown()
    {
        QFETCH(int, answer);
        setPreference("1");
        addPatient(3, "Bekannt", "D222222222");
        addPatient(5, "Andere", "D333333333");
        insertCard(personalData("D222222222", "Lena", "Bekannt"));
        Patient screen;
        // The list is narrowed to the other patient first, so that a change by the reading, or its
        // absence, can be seen.
        child<QLineEdit>(&screen, "nachname_field")->setText("Andere");
        screen.manageSearchPatient(-1);
        driver->press(QMessageBox::StandardButton(answer));
        clickCardTile(screen);
        QCOMPARE(driver->boxes.size(), 1);
        QCOMPARE(driver->boxes[0].text, QString("Patient bereits registriert. Möchten Sie fortfahren?"));
        // Yes replaces the list by the patient of the card and empties the search field; No leaves
        // both as the user had them.
        if (answer == QMessageBox::Yes) {
            QCOMPARE(tableNames(screen), QStringList{"Bekannt"});
            QCOMPARE(child<QLineEdit>(&screen, "nachname_field")->text(), QString());
        } else {
            QCOMPARE(tableNames(screen), QStringList{"Andere"});
            QCOMPARE(child<QLineEdit>(&screen, "nachname_field")->text(), QString("Andere"));
        }
        // Neither answer may store the patient of the card a second time.
        QCOMPARE(PatientService().getAll().size(), 2);
    }

    // ---- through the connector ----

    void readingThroughTheConnector_data()
    {
        QTest::addColumn<bool>("gzip");
        QTest::newRow("gzipped answer") << true;
        QTest::newRow("plain answer") << false;
    }

    void readingThroughTheConnector()
    {
        QFETCH(bool, gzip);
        ConnectorPeer peer(pki.serverPem, pki.serverKey, pki.caPem);
        peer.serveConnector(readVsdResponse(personalData("E444444444", "Ÿvette", "Žukowski"), generalData("barmer"),
                                            protectedData("0")),
                            gzip);
        storeConnectorSettings(pki, peer.base());
        setPreference("2");
        Patient screen;
        QStringList shown;
        QString insurer;
        // One button press and one form are queued, with no confirmation after them, because the
        // form is cancelled and nothing is saved.
        driver->press(QMessageBox::Yes).handleDialog(onDialog<PatientForm>([&](PatientForm *form) {
            shown = QStringList{child<QLineEdit>(form, "vorname_field")->text(),
                                child<QLineEdit>(form, "familienname_field")->text(),
                                child<QLineEdit>(form, "versicherten_nr_field")->text()};
            insurer = child<QComboBox>(form, "krankenkasse_filed")->currentText();
            // The work folder stays while the dialog is open.
            QVERIFY(QDir(workFolder()).exists());
            form->reject();
        }));

        LogCapture log;
        clickCardTile(screen);
        // The click has returned while the reading is still under way, which the changed label and
        // the busy state show.
        QCOMPARE(child<QLabel>(&screen, "import_patient_label")->text(), QString("eGK lesen..."));
        QVERIFY(screen.isCardReadingBusy());
        clickCardTile(screen); // a second click while it runs changes nothing
        waitForReadingEnd(screen);

        QCOMPARE(driver->boxes.size(), 1);
        QCOMPARE(driver->boxes[0].text, QString("Der Patient wurde nicht gefunden.\nWollen Sie den als neuer Patient anlegen ?"));
        QCOMPARE(shown, (QStringList{"Ÿvette", "Žukowski", "E444444444"}));
        QCOMPARE(insurer, QString("BARMER"));
        // One request each for the directory, GetCards and ReadVSD. A second reading started by
        // the second click would have raised the number.
        QCOMPARE(peer.requests.size(), 3);
        QCOMPARE(PatientService().getAll().size(), 0); // cancelled: nothing stored
        // Personal data must not reach the log in a successful reading either; a failing check
        // prints the line concerned.
        for (const QString &line : LogCapture::lines) {
            for (const char *secret : {"Ÿvette", "Žukowski", "E444444444", "Hauptstraße", "19800215"})
                QVERIFY2(!line.contains(secret), qPrintable(line));
        }
    }

    void connectorFailures_data()
    {
        // The key picks the preparation in connectorFailures. Some keys, such as "settings", have
        // no entry in its table and are handled where the settings are stored.
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("no settings") << "settings" << "Egk lesen"
                                     << "Sie haben in den Telematik-Konnektivitätseinstellungen im System noch keine "
                                        "Angaben gemacht.";
        QTest::newRow("wrong password") << "password" << "Egk lesen"
                                        << "Das Zertifikat konnte nicht richtig verarbeitet werden";
        QTest::newRow("unreachable") << "unreachable" << "Konnektor"
                                     << "Das Dienstverzeichnis des Konnektors wurde nicht gefunden.";
        QTest::newRow("never answers") << "silent" << "Konnektor"
                                       << "Das Dienstverzeichnis des Konnektors wurde nicht gefunden.";
        // A reply with HTTP status 500 gives the text without a closing full stop, a reply whose
        // own status is ERROR the text with one. The rows thus tell the two paths apart, as the
        // two ReadVSD rows do.
        QTest::newRow("GetCards fault") << "cards500" << "EVENT_SERVICE INGENICO"
                                        << "Die Kommunikation mit dem Kartenlesegerät ist fehlgeschlagen";
        QTest::newRow("GetCards error status") << "cardsStatus" << "EVENT_SERVICE INGENICO"
                                               << "Die Kommunikation mit dem Kartenlesegerät ist fehlgeschlagen.";
        QTest::newRow("no eGK") << "noEgk" << "EVENT_SERVICE INGENICO" << "Keine eGK ist gesteckt";
        QTest::newRow("no card") << "noCard" << "EVENT_SERVICE INGENICO" << "Keine eGK ist gesteckt";
        QTest::newRow("no SMC-B") << "noSmcb" << "EVENT_SERVICE INGENICO" << "Keine SMC-B ist gesteckt";
        QTest::newRow("ReadVSD fault") << "vsd500" << "VSD_SERVICE INGENICO"
                                       << "Ein Fehler ist beim Auslesen der Versichertenstammdaten aufgetreten";
        // The peer sends this error text in mixed letter case with HTTP status 200; it must still
        // be recognised and lead to the advice on the PIN. Any other refusal, such as "Karte
        // gesperrt", gives the general ReadVSD message.
        QTest::newRow("SMC-B not enabled") << "smcb" << "EVENT_SERVICE INGENICO"
                                           << "Die SMC-B Karte ist nicht freigeschaltet.\nFühren Sie bitte eine "
                                              "Überprüfung der PIN aus Ihrem PVS durch";
        QTest::newRow("ReadVSD refused") << "vsdRefused" << "VSD_SERVICE INGENICO"
                                         << "Ein Fehler ist beim Auslesen der Versichertenstammdaten aufgetreten.";
        QTest::newRow("password sealed with another key")
            << "otherKey" << "Egk lesen"
            << "Das gespeicherte Zertifikats-Passwort konnte nicht gelesen werden. Bitte geben Sie es in den "
               "Telematik-Konnektivitätseinstellungen erneut ein.";
        // Answers too large to take: the reading ends, nothing is imported.
        const QString readingFailed = "Der Lesevorgang ist fehlgeschlagen.";
        QTest::newRow("ReadVSD body a gzip bomb") << "bodyBomb" << "Egk lesen" << readingFailed;
        QTest::newRow("container a gzip bomb") << "containerBomb" << "Egk lesen" << readingFailed;
        QTest::newRow("ReadVSD body above the bound") << "bigBody" << "Egk lesen" << readingFailed;
        QTest::newRow("directory above the bound") << "bigDirectory" << "Egk lesen" << readingFailed;
        QTest::newRow("same without length") << "bigDirectoryNoLength" << "Egk lesen" << readingFailed;
        // The disk runs full at the card's personal data, the largest file.
        QTest::newRow("disk full") << "diskFull" << "Egk lesen"
                                   << "Die Datei „PersoenlicheVersichertendaten.xml“ konnte im Ordner "
                                          + QDir::toNativeSeparators(workFolder())
                                          + " nicht vollständig gespeichert werden. Bitte prüfen Sie, ob dort "
                                            "genügend Speicherplatz frei ist.";
    }

    void connectorFailures()
    {
        QFETCH(QString, failure);
        QFETCH(QString, title);
        QFETCH(QString, text);
        ConnectorPeer peer(pki.serverPem, pki.serverKey, pki.caPem);
        // Starts from a connector whose directory and GetCards work; each preparation then spoils
        // one answer. Rows that fail earlier never get to the placeholder ReadVSD body.
        peer.serveConnector("<r/>");
        // Nothing runs while the table is built: only the function of the current row is called
        // below. Answers in braces follow the field order of Answer: status, body, gzip, silent,
        // noLength.
        const QMap<QString, std::function<void()>> setups = {
            {"silent", [&] { peer.answers["/connector.sds"].silent = true; }},
            {"cards500", [&] { peer.answers["/eventservice"] = {500, vsdErrorResponse("Fehler")}; }},
            {"cardsStatus", [&] { peer.answers["/eventservice"].body = getCardsResponse({}, "ERROR"); }},
            {"noEgk", [&] { peer.answers["/eventservice"].body = getCardsResponse({{"SMC-B", "s"}}); }},
            {"noCard", [&] { peer.answers["/eventservice"].body = getCardsResponse({}); }},
            {"noSmcb", [&] { peer.answers["/eventservice"].body = getCardsResponse({{"EGK", "e"}}); }},
            {"vsd500", [&] { peer.answers["/vsdservice"] = {500, vsdErrorResponse("Interner Fehler")}; }},
            {"smcb", [&] { peer.answers["/vsdservice"] = {200, vsdErrorResponse("sm-b NICHT freigeschaltet")}; }},
            {"vsdRefused", [&] { peer.answers["/vsdservice"] = {200, vsdErrorResponse("Karte gesperrt")}; }},
            {"otherKey", [&] { testenv::useScrambleKey("Earlier-Key_0123456789abcdefghij"); }},
            {"bodyBomb", [&] { peer.answers["/vsdservice"].body = gzipBomb(qint64(256) << 20); }},
            {"containerBomb",
             [&] {
                 // The answer itself is small and well-formed; only the personal container unpacks
                 // to 256 << 20 = 268435456 bytes. The limit must therefore also hold when a
                 // container is unpacked.
                 peer.answers["/vsdservice"].body = readVsdResponseOfStreams(
                     gzipBomb(qint64(256) << 20), gzipped(generalData("BARMER")), gzipped(protectedData("1")));
             }},
            {"bigBody", [&] { peer.answers["/vsdservice"].body = bigAnswer(); }},
            {"bigDirectory", [&] { peer.answers["/connector.sds"].body = bigAnswer(); }},
            {"bigDirectoryNoLength", [&] { peer.answers["/connector.sds"] = {200, bigAnswer(), false, false, true}; }},
            {"diskFull",
             [&] {
                 // The first name alone takes 6000 bytes in the file, more than the 4096 allowed
                 // below, while the two insurance files stay under that.
                 peer.answers["/vsdservice"].body = readVsdResponse(personalData("E444444444", QString(6000, 'a'), "Z"),
                                                                    generalData("BARMER"), protectedData("1"));
             }},
        };
        // Must come before the settings are stored: "otherKey" switches the key here, so that the
        // password is sealed with it.
        if (setups.contains(failure))
            setups.value(failure)();
        // The "settings" row stores nothing at all. "unreachable" names a port where nothing is
        // expected to listen, and "password" stores one that does not open the client certificate.
        if (failure != "settings")
            storeConnectorSettings(pki, failure == "unreachable" ? "https://127.0.0.1:1" : peer.base(),
                                   failure == "password" ? "falsch" : TestPki::clientPassword);
        // Puts the usual key back after storing. In the "otherKey" row the stored password can
        // then no longer be opened; for the other rows nothing changes.
        testenv::useScrambleKey(testenv::scrambleKey());
        setPreference("2");

        Patient screen;
        // A short time limit for the connector that never answers; large
        // answers keep the usual one, so that they arrive in full on a busy
        // machine.
        const bool largeAnswer = failure.startsWith("big") || failure.endsWith("Bomb");
        // The choice goes by the row's key: a new row with a large answer needs a key starting
        // with "big" or ending in "Bomb". The limit of 300 milliseconds applies to the client of
        // this screen alone.
        if (!largeAnswer)
            CardReading::of(&screen)->findChild<KonnektorChain *>()->client.transferTimeout = 300;
        driver->press();
        LogCapture log;
        // Every file of the reading fits but the personal data.
        std::optional<testenv::FileSizeLimit> full;
        // Set only now, after settings and screen are ready, so that the limit meets the files of
        // the reading and not the preparation.
        if (failure == "diskFull") {
            full.emplace(4096);
            // The message is expected, and QTest fails the row if it does not appear. LogCapture
            // passes it on, so QTest sees it.
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Could not write .*PersoenlicheVersichertendaten"));
        }
        clickCardTile(screen);
        waitForReadingEnd(screen);
        // Lifted as soon as the reading has ended, so that the checks and later rows write without
        // the limit.
        full.reset();
        // No answer of the connector reaches the log, only its status.
        for (const QString &line : LogCapture::lines)
            QVERIFY2(!line.contains("http://ws.gematik.de"), qPrintable(line));
        QCOMPARE(driver->boxes.size(), 1);
        QCOMPARE(driver->boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(driver->boxes[0].title, title);
        QCOMPARE(driver->boxes[0].text, text);
        QCOMPARE(PatientService().getAll().size(), 0);
        if (failure == "otherKey")
            QCOMPARE(peer.requests.size(), 0); // nothing was tried with a wrong password
    }

    // Whatever else goes wrong (memory running out, say), the reading ends
    // as any failed reading does, and the list is left as it was.
    void unexpectedErrorEndsTheReadingCleanly()
    {
        ConnectorPeer peer(pki.serverPem, pki.serverKey, pki.caPem);
        // The answer is complete and valid, so the chain gets as far as the import and the error
        // thrown there is the only one.
        peer.serveConnector(readVsdResponse(personalData("E444444444", "Ÿvette", "Žukowski"), generalData("barmer"),
                                            protectedData("0")));
        storeConnectorSettings(pki, peer.base());
        setPreference("2");
        addPatient(3, "Bekannt", "D222222222");
        Patient screen;
        // Taken before the click, with one patient stored, so that a list emptied or reloaded with
        // other rows would be noticed.
        const QStringList listed = tableNames(screen);
        // Replaces the last step of the chain on this screen only. std::bad_alloc is not a
        // std::runtime_error, so handling that catches just the latter would miss it.
        CardReading::of(&screen)->findChild<KonnektorChain *>()->importCardData = [](const auto &) {
            throw std::bad_alloc();
        };
        driver->press();
        clickCardTile(screen);
        waitForReadingEnd(screen);
        QCOMPARE(driver->boxes.size(), 1);
        QCOMPARE(driver->boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(driver->boxes[0].title, QString("Egk lesen"));
        QCOMPARE(driver->boxes[0].text, QString("Der Lesevorgang ist fehlgeschlagen."));
        // All three requests were made, so the failure did arise in the import and not on the way
        // to it.
        QCOMPARE(peer.requests.size(), 3);
        QCOMPARE(tableNames(screen), listed);
        QCOMPARE(PatientService().getAll().size(), 1);
    }

    void closingTheListMidReadingRemovesTheWorkFolder()
    {
        ConnectorPeer peer(pki.serverPem, pki.serverKey, pki.caPem);
        peer.serveConnector("<r/>");
        // GetCards is read but never answered, which holds the reading at its second request for
        // as long as the test needs.
        peer.answers["/eventservice"].silent = true;
        storeConnectorSettings(pki, peer.base());
        setPreference("2");
        {
            // The inner block ends the screen's life while the reading waits, as closing the list
            // would.
            Patient screen;
            clickCardTile(screen);
            // The directory and GetCards have been asked for, so the reading is certainly in the
            // middle when the screen goes.
            QTRY_COMPARE_WITH_TIMEOUT(peer.requests.size(), 2, 30000);
            // Without this check the one after the block would also pass if the folder had never
            // been made.
            QVERIFY(QDir(workFolder()).exists());
        }
        QVERIFY(!QDir(workFolder()).exists());
        // An abandoned reading ends silently; no error box may appear after the screen is gone.
        QCOMPARE(driver->boxes.size(), 0);
    }
};

// The moc output is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
TARV_TEST_MAIN(TestCardReading)
#include "tst_cardreading.moc"

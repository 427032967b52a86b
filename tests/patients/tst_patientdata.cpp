/*
 * Runs PatientService against a real PostgreSQL practice database and checks both what it returns
 * and what the tables hold. Tests write through the service, then read back through it or with
 * plain SQL: sharedColumn works on the program's own session, testenv::practiceColumn on a
 * separate one that survives when the program's session is ended. Literal ids such as 1 or 3
 * follow the order of the saves within a test. Failing calls are recognised by the start of their
 * error text. The last two tests end or cut the program's session around a save and check that the
 * message agrees with the stored rows and that a second save works.
 */
#include "databaseconnection.h"
#include "modaldriver.h"
#include "patientservice.h"
#include "sqlhelpers.h"
#include "tcpproxy.h"
#include "testenv.h"

#include <QScopeGuard>
#include <QTimeZone>

#include <stdexcept>

using testenv::errorText;
using testenv::sharedColumn;

namespace {

// Builds the smallest patient that can be saved. The creation time has to be set:
// failuresCarryTheirText shows that a save without one is refused. Number 0 stands for a patient
// without a number.
PatientModel patient(int number, const QString &familienname, bool automatic = false)
{
    PatientModel p;
    p.setPatientNr(number);
    p.setFamilienname(familienname);
    p.setVorname("Lena");
    p.setPatientNrAuto(automatic);
    p.setSysCreated(QDateTime::currentDateTime());
    return p;
}

// Keeps the order of the list, so a comparison checks the sorting as well as the hits.
QList<int> numbersOf(const QList<PatientModel> &patients)
{
    QList<int> numbers;
    for (const PatientModel &p : patients)
        numbers.append(p.patientNr());
    return numbers;
}

} // namespace

// Lets addColumn and QFETCH carry the enum in a test table. The macro specialises a Qt template,
// so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(testenv::TcpProxy::Lost)

// The server's process of the program's shared session.
static int sessionOfProgram()
{
    // Each PostgreSQL session has its own server process, so a changed pid shows that the program
    // has reconnected. 0 means that no row came back.
    QSqlQuery pid = execDirect("SELECT pg_backend_pid()", QString());
    return pid.next() ? pid.value(0).toInt() : 0;
}

class TestPatientData : public QObject
{
    Q_OBJECT

    testenv::PracticeDatabase practice;
    ModalDriver unexpectedBoxes; // nothing here may open a box

private slots:
    // Qt Test calls this before every test function and again for every data row, so rows of a
    // table do not see each other's patients.
    void init() { practice.start(); }
    // Also runs after a failed check, because QCOMPARE and QVERIFY only return from the test
    // function.
    void cleanup() { practice.finish(); }

    // Follows one patient through insert, read, update, count and delete. The getters are checked
    // one by one so that a column bound to the wrong field shows up.
    void roundTrip()
    {
        PatientService service;
        PatientModel full = patient(12, "Berger", true);
        full.setNamenszusatz("von");
        full.setNamensvorsatz("Freiherr");
        full.setTitel("Dr.");
        full.setGeschlecht(2);
        // Given as local midnight and expected back as midnight UTC: the date and clock time are
        // kept as they are, not converted, so the birthday cannot slip to the day before in a zone
        // ahead of UTC.
        full.setGeburtsdatum(QDateTime(QDate(1985, 4, 3), QTime(0, 0)));
        full.setStrasse("Hauptstr. 1");
        full.setPlz("10115");
        full.setStadt("Berlin");
        full.setLand("D");
        full.setVersichertenNr("A123456789");
        full.setStatus(4);
        full.setPrivatPatient(true);
        full.setSelektivVertrag(true);
        full.setInsuranceId(38);
        full.setTelefon("030 1234"); // not stored
        service.save(full);

        const PatientModel read = service.getById(1);
        QCOMPARE(read.id(), 1);
        QCOMPARE(read.patientNr(), 12);
        QCOMPARE(read.namenszusatz(), QString("von"));
        QCOMPARE(read.namensvorsatz(), QString("Freiherr"));
        QCOMPARE(read.familienname(), QString("Berger"));
        QCOMPARE(read.vorname(), QString("Lena"));
        QCOMPARE(read.titel(), QString("Dr."));
        QCOMPARE(int(read.geschlecht()), 2);
        QCOMPARE(read.geburtsdatum().date(), QDate(1985, 4, 3));
        QCOMPARE(read.geburtsdatum().time(), QTime(0, 0));
        QCOMPARE(read.geburtsdatum().timeZone(), QTimeZone::utc());
        QCOMPARE(read.strasse(), QString("Hauptstr. 1"));
        QCOMPARE(read.plz(), QString("10115"));
        QCOMPARE(read.stadt(), QString("Berlin"));
        QCOMPARE(read.land(), QString("D"));
        QCOMPARE(read.versichertenNr(), QString("A123456789"));
        QCOMPARE(read.status(), 4);
        QVERIFY(read.patientNrAuto());
        QVERIFY(read.privatPatient());
        QVERIFY(read.selektivVertrag());
        QCOMPARE(read.insuranceId(), 38);
        QCOMPARE(read.nrOfDocumentations(), 0); // NULL after the insert
        QVERIFY(read.telefon().isEmpty());
        // The getter turns NULL into 0, so only SQL can tell the two apart.
        QCOMPARE(sharedColumn("SELECT nr_of_documentations IS NULL FROM patients"), QVariantList{true});

        // The update leaves the count, the numbering kind and the creation time alone.
        const QVariantList created = sharedColumn("SELECT sys_created FROM patients");
        // The copy deliberately carries values that differ from the row (numbering by hand, count
        // 0), to prove that update does not write them.
        PatientModel edited = read;
        edited.setPatientNrAuto(false);
        // Counts up between the read and the update, as if a documentation were added while the
        // patient is being edited. The count starts as NULL, and NULL + 1 stays NULL in SQL, so
        // reaching 1 shows that NULL is counted as 0.
        service.incrementDocumentationCount(1);
        edited.setNrOfDocumentations(0); // read before the increment
        edited.setFamilienname("Keller");
        // A null date has to clear the stored birth date, not leave the old one.
        edited.setGeburtsdatum(QDateTime());
        edited.setSysUpdated(QDateTime::currentDateTime());
        service.update(edited);
        const PatientModel after = service.getById(1);
        QCOMPARE(after.familienname(), QString("Keller"));
        QCOMPARE(after.nrOfDocumentations(), 1);
        QVERIFY(after.patientNrAuto());
        QVERIFY(after.geburtsdatum().isNull());
        QCOMPARE(sharedColumn("SELECT sys_created FROM patients"), created);
        QCOMPARE(sharedColumn("SELECT sys_updated IS NOT NULL FROM patients"), QVariantList{true});

        service.incrementDocumentationCount(1);
        QCOMPARE(service.getById(1).nrOfDocumentations(), 2);

        // An unknown id is no error: the result is an empty patient, recognised by id 0.
        QCOMPARE(service.getById(2).id(), 0);
        QVERIFY(service.getById(2).familienname().isEmpty());
        service.remove(1);
        QVERIFY(service.getAll().isEmpty());
    }

    // Covers how patient numbers are stored, looked up and changed. Ids run with the saves: the
    // two patients without a number get 1 and 2, the next three get 3, 4 and 5.
    void numberRules()
    {
        PatientService service;
        // Without any automatically numbered patient the result still holds a value, a patient
        // with number 0.
        QCOMPARE(service.getLastAutoNumbered().value().patientNr(), 0);

        // Patients without a number store none, side by side.
        service.save(patient(0, "Ohne"));
        service.save(patient(0, "Nummer"));
        // The insert turns number 0 into NULL. A unique column accepts several NULLs, so both
        // patients fit.
        QCOMPARE(sharedColumn("SELECT count(*) FROM patients WHERE patient_nr IS NULL"), QVariantList{2});
        // An update stores 0 as it is, so only one patient can hold it.
        PatientModel first = service.getById(1);
        first.setSysUpdated(QDateTime::currentDateTime());
        service.update(first);
        QCOMPARE(sharedColumn("SELECT patient_nr FROM patients WHERE id = 1"), QVariantList{0});
        PatientModel second = service.getById(2);
        second.setSysUpdated(QDateTime::currentDateTime());
        // Patient 1 already holds 0, and unlike NULL a second 0 breaks the uniqueness of the
        // number.
        QVERIFY(errorText([&] { service.update(second); }).startsWith("Error when saving patient: "));

        service.save(patient(3, "Auto3", true));
        service.save(patient(7, "Hand7"));
        service.save(patient(5, "Auto5", true));
        // Of the automatic numbers 3 and 5 the 5 is returned. The 7 is higher but was given by
        // hand, so it does not count.
        const PatientModel last = service.getLastAutoNumbered().value();
        QCOMPARE(last.patientNr(), 5);
        QCOMPARE(last.id(), 5);
        QVERIFY(last.patientNrAuto());

        const PatientModel holder = service.getByPatientNr(3);
        QCOMPARE(holder.id(), 3);
        QCOMPARE(holder.patientNr(), 3);
        QVERIFY(holder.patientNrAuto());
        QVERIFY(holder.familienname().isEmpty()); // a short lookup
        QVERIFY(!service.getByPatientNr(7).patientNrAuto());
        // A free number gives id 0, which tells a caller that nobody holds it.
        QCOMPARE(service.getByPatientNr(4).id(), 0);

        // Only the id and the new number are filled in; updatePatientNr needs nothing else.
        PatientModel moved;
        moved.setId(3);
        moved.setPatientNr(8);
        service.updatePatientNr(moved);
        QCOMPARE(service.getByPatientNr(8).id(), 3);
        // Number 7 belongs to the patient with id 4, so the change is refused, with an error text
        // of its own.
        moved.setPatientNr(7);
        QVERIFY(errorText([&] { service.updatePatientNr(moved); }).startsWith("Error when update patient number: "));
    }

    // saveAfterRenumbering must do both writes or neither. Here the patient with number 1 moves to
    // 2 so that the new patient can take 1.
    void renumberingAndInsertTogether()
    {
        PatientService service;
        PatientModel taken = patient(1, "Auto", true);
        taken.setVersichertenNr("A000000001");
        service.save(taken);
        PatientModel renumbered;
        renumbered.setId(1);
        renumbered.setPatientNr(2);

        // The new patient cannot be stored (insurance number taken): the
        // other patient keeps his number.
        PatientModel newcomer = patient(1, "Neu");
        newcomer.setVersichertenNr("A000000001");
        QVERIFY(errorText([&] { service.saveAfterRenumbering(renumbered, newcomer); })
                    .startsWith("Error when saving patient: "));
        // A single row with number 1 proves two things: the newcomer was not stored, and the move
        // from 1 to 2 was undone with it.
        QCOMPARE(sharedColumn("SELECT patient_nr FROM patients ORDER BY id"), QVariantList{1});
        // The connection is usable again afterwards.
        QCOMPARE(service.getByPatientNr(1).id(), 1);

        newcomer.setVersichertenNr("A000000002");
        // The renumbering has to come before the insert, since number 1 is still taken until then.
        // Ordered by id, the old patient now has 2 and the new one 1.
        service.saveAfterRenumbering(renumbered, newcomer);
        QCOMPARE(sharedColumn("SELECT patient_nr FROM patients ORDER BY id"), (QVariantList{2, 1}));
    }

    // 0 and -1 both mean no insurer and are stored as NULL; 92 is an insurer the practice database
    // knows.
    void insuranceReference_data()
    {
        QTest::addColumn<int>("insuranceId");
        QTest::addColumn<bool>("stored");
        QTest::newRow("none") << 0 << false;
        QTest::newRow("negative") << -1 << false;
        QTest::newRow("insurer") << 92 << true;
    }

    void insuranceReference()
    {
        QFETCH(int, insuranceId);
        QFETCH(bool, stored);
        PatientService service;
        PatientModel p = patient(1, "Berger");
        p.setInsuranceId(insuranceId);
        service.save(p);
        QCOMPARE(sharedColumn("SELECT insurance_id IS NOT NULL FROM patients"), QVariantList{stored});
        // Insert and update each have to turn "no insurer" into NULL, so the same value goes
        // through both. It is set again because NULL reads back as 0, which would lose the -1.
        p = service.getById(1);
        p.setInsuranceId(insuranceId);
        p.setSysUpdated(QDateTime::currentDateTime());
        service.update(p);
        QCOMPARE(sharedColumn("SELECT insurance_id IS NOT NULL FROM patients"), QVariantList{stored});

        // Unlike 0 or -1, a positive id without an insurer is not turned into NULL but refused by
        // the database.
        p.setInsuranceId(9999); // names no insurer
        QVERIFY(errorText([&] { service.update(p); }).startsWith("Error when saving patient: "));
    }

    // Each row breaks exactly one rule. "A1234567890" has 11 characters, one more than the
    // accepted "A123456789", and is otherwise free; the second row repeats the first patient's
    // insurance number, the third his patient number 1.
    void constraintsRefuseInsert_data()
    {
        QTest::addColumn<QString>("versichertenNr");
        QTest::addColumn<int>("number");
        QTest::newRow("insurance number too long") << "A1234567890" << 2;
        QTest::newRow("insurance number taken") << "A123456789" << 2;
        QTest::newRow("patient number taken") << "B123456789" << 1;
    }

    void constraintsRefuseInsert()
    {
        QFETCH(QString, versichertenNr);
        QFETCH(int, number);
        PatientService service;
        PatientModel first = patient(1, "Erste");
        first.setVersichertenNr("A123456789");
        service.save(first);
        PatientModel second = patient(number, "Zweite");
        second.setVersichertenNr(versichertenNr);
        QVERIFY(errorText([&] { service.save(second); }).startsWith("Error when saving patient: "));
        // The refused patient leaves no row behind.
        QCOMPARE(service.getAll().size(), 1);
    }

    // Inserts the row with plain SQL, because these values could not all be produced through the
    // service.
    void rowConversions()
    {
        PatientService service;
        sharedColumn("INSERT INTO patients (patient_nr, familienname, vorname, geschlecht, geburtsdatum, "
                     "versicherten_nr, privat_patient, sys_created) VALUES (1, 'Berger', 'Lena', 258, '1990-03-01 "
                     "00:00', 'A123456789', NULL, NOW())");
        const PatientModel read = service.getById(1);
        // The stored 258 is narrowed to 8 bits on reading: 258 - 256 = 2.
        QCOMPARE(int(read.geschlecht()), 2);
        QCOMPARE(read.geburtsdatum(), QDateTime(QDate(1990, 3, 1), QTime(0, 0), QTimeZone::utc()));
        // NULL reads as false, and the insurer left out of the insert reads as 0.
        QVERIFY(!read.privatPatient());
        QCOMPARE(read.insuranceId(), 0);

        const PatientModel byCard = service.getByVersichertenNr("A123456789");
        QCOMPARE(byCard.id(), 1);
        QCOMPARE(byCard.patientNr(), 1);
        QCOMPARE(service.getByVersichertenNr("Z999999999").id(), 0);
        QCOMPARE(service.getByVersichertenNr("Z999999999").patientNr(), 0);
    }

    // getFieldValue takes no patient: it returns the column of one row as text, or an empty text
    // if there are no patients.
    void fieldValue()
    {
        PatientService service;
        QCOMPARE(service.getFieldValue("familienname"), QString());
        service.save(patient(2, "Zweiter"));
        service.save(patient(1, "Erster"));
        // The patient saved first is returned, although the other has the lower number and the
        // earlier name.
        QCOMPARE(service.getFieldValue("familienname"), QString("Zweiter"));
        QCOMPARE(service.getFieldValue("patient_nr"), QString("2"));
        // Anything but a column name never reaches the statement.
        for (const QString &refused : {QString("geburtstag"), QString("vorname FROM patients; DROP TABLE x; --"),
                                       QString("VORNAME")}) {
            // "geburtstag" is no column of the table. "VORNAME" would be valid SQL, but names are
            // compared case-sensitively before the statement is built.
            const QString error = errorText([&] { service.getFieldValue(refused); });
            QVERIFY2(error.startsWith("Error when getting patient: "), qPrintable(refused));
        }
    }

    // A number of 0, an empty name and an invalid date each mean that this criterion is not given.
    // Given criteria must all match.
    void search_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QDate>("birth");
        QTest::addColumn<QList<int>>("found");
        // Berger 1, Axb 2, Bergmann 3, A_b 4; ordered by surname.
        QTest::newRow("nothing given: all") << 0 << "" << QDate() << QList<int>{4, 2, 1, 3};
        QTest::newRow("number") << 3 << "" << QDate() << QList<int>{3};
        // The name matches a part of the surname regardless of case, so "BERG" finds Berger and
        // Bergmann.
        QTest::newRow("name, any case") << 0 << "BERG" << QDate() << QList<int>{1, 3};
        // In a LIKE pattern an underscore stands for any one character, so "a_b" finds Axb as well
        // as A_b.
        QTest::newRow("underscore keeps its meaning") << 0 << "a_b" << QDate() << QList<int>{4, 2};
        QTest::newRow("birth date") << 0 << "" << QDate(1985, 4, 3) << QList<int>{2, 1};
        QTest::newRow("all three") << 1 << "berg" << QDate(1985, 4, 3) << QList<int>{1};
        // Bergmann has number 3 and matches "berg", but was born in 1970, so nothing is left.
        QTest::newRow("all three, one missing") << 3 << "berg" << QDate(1985, 4, 3) << QList<int>{};
    }

    void search()
    {
        QFETCH(int, number);
        QFETCH(QString, name);
        QFETCH(QDate, birth);
        QFETCH(QList<int>, found);
        PatientService service;
        // The position gives the patient number, so the expected lists in search_data depend on
        // this order. A_b has no birth date and can never match one.
        const QList<QPair<QString, QDate>> rows{
            {"Berger", QDate(1985, 4, 3)}, {"Axb", QDate(1985, 4, 3)}, {"Bergmann", QDate(1970, 1, 1)}, {"A_b", QDate()}};
        int nr = 0;
        for (const auto &row : rows) {
            PatientModel p = patient(++nr, row.first);
            if (row.second.isValid())
                p.setGeburtsdatum(QDateTime(row.second, QTime(0, 0)));
            service.save(p);
        }
        QCOMPARE(numbersOf(service.search(number, name, birth)), found);
    }

    // Each operation puts its own text in front of the error, which tells the user what failed.
    void failuresCarryTheirText()
    {
        PatientService service;
        PatientModel noTime = patient(1, "Berger");
        noTime.setSysCreated(QDateTime());
        QVERIFY(errorText([&] { service.save(noTime); }).startsWith("Error when saving patient: "));
        // Without the table every later statement fails on the server. This must come after the
        // save above, which would otherwise fail for the wrong reason.
        sharedColumn("DROP TABLE patients CASCADE");
        QVERIFY(errorText([&] { service.getAll(); }).startsWith("Error when getting patient list: "));
        QVERIFY(errorText([&] { service.search(1, "x", QDate()); }).startsWith("Error when getting patient: "));
        QVERIFY(errorText([&] { service.getLastAutoNumbered(); }).startsWith("Error when getting patient (patient_nr): "));
        QVERIFY(errorText([&] { service.remove(1); }).startsWith("Error when deleting patient: "));
        QVERIFY(errorText([&] { service.incrementDocumentationCount(1); })
                    .startsWith("Error when update patient nr_of_documentations: "));
    }

    // The server ends the session under an open patient dialog: the save
    // then fails and stores nothing, and saving again with the same service
    // (the dialog stays open) stores the patient.
    void endedSessionComesBackAtTheNextSave_data()
    {
        // The statement that ends the session, run from another connection. Empty selects the idle
        // timeout instead, which a session can only set for itself.
        QTest::addColumn<QString>("ending");
        // Ends every session on this database except the one asking, and waits up to 5000 ms for
        // each to be gone.
        QTest::newRow("administrator") << "SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity WHERE datname "
                                          "= current_database() AND pid <> pg_backend_pid()";
        // Ended by the server for being idle too long.
        QTest::newRow("idle session") << "";
    }

    void endedSessionComesBackAtTheNextSave()
    {
        QFETCH(QString, ending);
        PatientService service;
        service.save(patient(1, "Vorher"));
        const QString othersSessions = "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                                       "AND pid <> pg_backend_pid() AND backend_type = 'client backend'";
        // Exactly one other client session, the program's own. Filtering on the backend type
        // leaves out the server's background processes.
        QCOMPARE(testenv::practiceColumn(othersSessions), QVariantList{1});
        if (ending.isEmpty())
            sharedColumn("SET idle_session_timeout = '50ms'");
        else
            testenv::practiceColumn(ending);
        // The session ends with a delay, and a save before that would still succeed. Asking over
        // the separate connection does not touch the idle session, so its 50 ms can run out.
        QTRY_COMPARE(testenv::practiceColumn(othersSessions), QVariantList{0});

        // The ended session is noticed only when the save uses it. The save has to fail openly
        // here and not be repeated unseen.
        const QString failure = errorText([&] { service.save(patient(2, "Nachher")); });
        QVERIFY2(failure.startsWith("Error when saving patient: Der Datenbankserver hat die Verbindung von Tarv beendet"),
                 qPrintable(failure));
        QVERIFY2(failure.contains("Bitte versuchen Sie es noch einmal."), qPrintable(failure));
        // The server is running and merely ended the session, so the message must not claim that
        // it cannot be reached.
        QVERIFY2(!failure.contains("nicht mehr erreichbar"), qPrintable(failure));
        QCOMPARE(testenv::practiceColumn("SELECT count(*) FROM patients WHERE familienname = 'Nachher'"),
                 QVariantList{0});

        // The same service object is used again: it has to work on the new session without being
        // rebuilt.
        service.save(patient(2, "Nachher"));
        QCOMPARE(testenv::practiceColumn("SELECT patient_nr FROM patients WHERE familienname = 'Nachher'"),
                 QVariantList{2});
        // A session of its own again: the time limit set on the ended one is gone.
        QCOMPARE(sharedColumn("SHOW idle_session_timeout"), QVariantList{"0"});
        // Settings belong to a session. PostgreSQL's default for lock_timeout is 0, so 30s shows
        // that the program set up the new session as it did the first.
        QCOMPARE(sharedColumn("SHOW lock_timeout"), QVariantList{"30s"});
        QCOMPARE(sharedColumn("SELECT current_setting('TimeZone')"),
                 QVariantList{QString::fromUtf8(QTimeZone::systemTimeZoneId())});
    }

    // The connection to the server breaks while a new patient is saved (a
    // proxy in between loses a message to the server or the server's
    // answer, then cuts the connection): the user is told what the server
    // holds, and saving again stores the patient once.
    void brokenSaveIsToldAsItEnded_data()
    {
        using Lost = testenv::TcpProxy::Lost;
        // The bytes in the traffic at which the proxy strikes, so each row can pick one step of
        // the save.
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<Lost>("lost");
        QTest::addColumn<bool>("stored");
        // The commit arrived and only its answer is missing, so the patient is stored and no error
        // may be shown. In the other two rows no commit reaches the server, which rolls the open
        // transaction back when the connection drops.
        QTest::newRow("answer to the commit lost") << QByteArray("COMMIT") << Lost::Answer << true;
        QTest::newRow("commit lost") << QByteArray("COMMIT") << Lost::Request << false;
        // The patient's name is sent with the statement that stores it.
        QTest::newRow("answer to the insert lost") << QByteArray("Antwortlos") << Lost::Answer << false;
    }

    void brokenSaveIsToldAsItEnded()
    {
        QFETCH(QByteArray, pattern);
        QFETCH(testenv::TcpProxy::Lost, lost);
        QFETCH(bool, stored);
        testenv::TcpProxy proxy(testenv::pg().host, quint16(testenv::pg().port));
        // Sends the shared connection through the proxy for as long as back lives. Declared after
        // proxy, back is destroyed first, while the proxy still exists.
        const auto back = testenv::sharedConnectionThrough(practice.name, proxy.port());
        const QString count = "SELECT count(*) FROM patients WHERE familienname = 'Antwortlos'";
        PatientService service;

        // Taken after the switch to the proxy, so that a later change of the pid can only come
        // from the cut.
        const int before = sessionOfProgram();

        // Armed directly before the save, so that the pattern meets this save's messages and no
        // earlier ones.
        proxy.loseAt(pattern, lost, testenv::TcpProxy::Then::Cut);
        const QString failure = errorText([&] { service.save(patient(7, "Antwortlos")); });
        // The connection did break: the program works on a new session.
        QVERIFY(sessionOfProgram() != before);
        QCOMPARE(testenv::practiceColumn(count), QVariantList{stored ? 1 : 0});
        if (stored) {
            // An empty text means that the save returned without an error, although its answer was
            // lost.
            QCOMPARE(failure, QString());
            return;
        }
        QVERIFY2(failure.startsWith("Error when saving patient: "), qPrintable(failure));
        // Either wording will do, as the save can break at the insert or at the commit; both tell
        // the user that nothing was stored.
        QVERIFY2(failure.contains("nicht gespeichert") || failure.contains("nicht ausgeführt"), qPrintable(failure));
        QVERIFY2(failure.contains("Bitte versuchen Sie es noch einmal."), qPrintable(failure));
        // Repeating the save must give one row: the broken attempt left nothing behind, neither a
        // second patient nor a taken number 7.
        service.save(patient(7, "Antwortlos"));
        QCOMPARE(testenv::practiceColumn(count), QVariantList{1});
    }
};

// Supplies main. The moc file has to be included below it because a class with Q_OBJECT is
// declared in this .cpp file.
TARV_TEST_MAIN(TestPatientData)
#include "tst_patientdata.moc"

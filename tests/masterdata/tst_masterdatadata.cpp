/*
 * Runs the institution service and the four staff services against a practice database and
 * compares their answers with rows read by plain SQL. The staff families keep the same rules, so
 * one template checks them all, given the service, the model and the table name. Other tests
 * provoke failures: a renamed table, a trigger that refuses the delete, a connection cut at the
 * commit. errorText turns a thrown error into a text, which is empty when the call succeeds. Each
 * test function and data row gets its own start and finish of the database and begins without a
 * hook.
 */
#include "databaseconnection.h"
#include "hooks.h"
#include "institutionservice.h"
#include "modaldriver.h"
#include "sqlhelpers.h"
#include "staffservice.h"
#include "tcpproxy.h"
#include "testenv.h"

#include <QScopeGuard>

#include <stdexcept>

using testenv::errorText;
using testenv::practiceExec;
using testenv::practiceRows;
using testenv::practiceValue;

// Needed for Lost to be the type of a test data column. The macro has to stand outside any
// namespace and before the first use of the type.
Q_DECLARE_METATYPE(testenv::TcpProxy::Lost)

// The server's process of the program's shared session.
static int sessionOfProgram()
{
    // Two calls that give different numbers show that the session was replaced in between. 0 means
    // that the query gave no row.
    QSqlQuery pid = execDirect("SELECT pg_backend_pid()", QString());
    return pid.next() ? pid.value(0).toInt() : 0;
}

namespace {

// Fills the name, the address and the creation time. The contact columns stay unset, which
// institutionNewestAndOldest uses to read an empty email.
InstitutionModel institution(const QString &name, const QString &street, const QString &zipcode,
                             const QString &city, const QString &land)
{
    InstitutionModel record;
    record.setInstitutionName(name);
    record.setStrasseNr(street);
    record.setZipcode(zipcode);
    record.setCity(city);
    record.setLand(land);
    record.setSysCreated(QDateTime::currentDateTime());
    return record;
}

int newInstitutionId(const QString &name)
{
    // The name is placed in the SQL text as it is, so pass one without a single quote. MAX(id)
    // finds the new row because ids rise and nothing else inserts meanwhile.
    practiceExec(QString("INSERT INTO institutions (institution_name, sys_created) VALUES ('%1', NOW())").arg(name));
    return practiceValue("SELECT MAX(id) FROM institutions").toInt();
}

// The checks every staff family must pass, whatever its table.
template<typename Service, typename Model>
void staffRoundTrip(const QString &table)
{
    // One person has all fields filled and one almost none, and the steps build on each other:
    // what is saved first is later updated, loses its institution and is removed. The institution
    // comes first because the full record needs its id.
    Service service;
    const int institutionId = newInstitutionId("Praxis Mitte");

    Model full;
    // The apostrophe would break a statement put together as text, so reading the name back
    // unchanged shows that it was passed as a value.
    full.setFamilienname("O'Neill");
    full.setVorname("Anna");
    full.setTitel("Dr.");
    full.setGeschlecht(2);
    full.setInstitutionId(institutionId);
    full.setSysCreated(QDateTime::currentDateTime());
    service.save(full);

    Model bare; // no gender, no institution
    bare.setFamilienname("Bauer");
    // Both -1 here and 0 in the later update mean no institution and are stored as NULL.
    bare.setInstitutionId(-1);
    bare.setSysCreated(QDateTime::currentDateTime());
    service.save(bare);

    // Ordered by family name, every value bound unchanged.
    const QList<Model> all = service.getAll();
    // Bauer was saved second but has to come first, so the order cannot be that of saving. The ids
    // of both people are taken from this list for the rest of the test.
    QCOMPARE(all.size(), 2);
    QCOMPARE(all.at(0).familienname(), QString("Bauer"));
    QCOMPARE(all.at(1).familienname(), QString("O'Neill"));
    const Model read = service.getById(all.at(1).id());
    QCOMPARE(read.vorname(), QString("Anna"));
    QCOMPARE(read.titel(), QString("Dr."));
    QCOMPARE(int(read.geschlecht()), 2);
    QCOMPARE(read.institutionId(), institutionId);
    // The service does not hand out the times, although sys_created is stored. A record that is
    // read, changed and sent back therefore carries a null creation time, which update must not
    // write over the stored one.
    QVERIFY(read.sysCreated().isNull());
    QVERIFY(read.sysUpdated().isNull());

    // Without a gender 0 is stored; without an institution NULL, read as 0.
    QCOMPARE(practiceRows(QString("SELECT geschlecht, institution_id IS NULL FROM %1 WHERE familienname = 'Bauer'")
                              .arg(table)),
             (QList<QVariantList>{{0, true}}));
    const Model bareRead = service.getById(all.at(0).id());
    QCOMPARE(int(bareRead.geschlecht()), 0);
    QCOMPARE(bareRead.institutionId(), 0);

    // A code the forms never write comes back as its low eight bits.
    practiceExec(QString("UPDATE %1 SET geschlecht = 258 WHERE familienname = 'Bauer'").arg(table));
    // 258 is 256 + 2, so the low eight bits leave 2.
    QCOMPARE(int(service.getById(all.at(0).id()).geschlecht()), 2);

    // An update writes sys_updated and leaves sys_created as stored.
    const QDateTime created = practiceValue(QString("SELECT sys_created FROM %1 WHERE id = %2").arg(table).arg(read.id()))
                                  .toDateTime();
    // Starting from the record as read is what a form does on editing: its id selects the row, and
    // its creation time is null.
    Model changed = read;
    changed.setVorname("Anne");
    changed.setInstitutionId(0);
    changed.setSysUpdated(QDateTime::currentDateTime());
    service.update(changed);
    QCOMPARE(practiceRows(QString("SELECT vorname, institution_id IS NULL, sys_updated IS NOT NULL FROM %1 WHERE id = %2")
                              .arg(table)
                              .arg(read.id())),
             (QList<QVariantList>{{"Anne", true, true}}));
    QCOMPARE(practiceValue(QString("SELECT sys_created FROM %1 WHERE id = %2").arg(table).arg(read.id())).toDateTime(),
             created);

    // Deleting the institution leaves the person without one.
    changed.setInstitutionId(institutionId);
    // The update before set the institution to NULL. It has to be set again here, or the check
    // after the delete would pass without showing anything.
    service.update(changed);
    practiceExec(QString("DELETE FROM institutions WHERE id = %1").arg(institutionId));
    QCOMPARE(service.getById(read.id()).institutionId(), 0);

    // Missing ids: a default record, and updates and deletes that change nothing.
    const Model missing = service.getById(99999);
    QCOMPARE(missing.id(), 0);
    QCOMPARE(missing.familienname(), QString());
    Model ghost;
    // No row has this id, so the update must neither fail nor insert one; the count at the end
    // would show an extra row.
    ghost.setId(99999);
    ghost.setSysUpdated(QDateTime::currentDateTime());
    service.update(ghost);
    service.remove(read.id());
    service.remove(read.id());
    // Two people were saved and one was removed, the second time without effect, so Bauer alone is
    // left.
    QCOMPARE(practiceValue(QString("SELECT COUNT(*) FROM %1").arg(table)).toInt(), 1);
}

// What getAll, save, getById and remove report when their table is gone.
template<typename Service>
QStringList staffErrors()
{
    Service service;
    // The order of these four calls must match the prefixes in staffErrorTexts_data, as the two
    // lists are compared by index. A braced list runs its entries from left to right.
    return {errorText([&] { service.getAll(); }), errorText([&] { service.save({}); }),
            errorText([&] { service.getById(1); }), errorText([&] { service.remove(1); })};
}

} // namespace

class TestMasterdataData : public QObject
{
    Q_OBJECT

    ModalDriver modals; // a box here is always a failure
    testenv::PracticeDatabase practice;

private slots:
    void init()
    {
        practice.start();
        // The hook lives outside the test object, so starting a new database does not clear it.
        hooks().afterPsychotherapistDeleted = nullptr;
    }

    void cleanup()
    {
        // A hook may hold references to the locals of the test that set it, as in
        // psychotherapistDeleteRunsHook. It has to go even when a check fails and leaves the test
        // early; QtTest calls cleanup in that case too.
        hooks().afterPsychotherapistDeleted = nullptr;
        practice.finish();
    }

    void institutionEmptyTable()
    {
        // No institution is a normal state and not an error: single records come back with id 0,
        // lists and texts come back empty.
        InstitutionService service;
        QVERIFY(service.getAll().isEmpty());
        QCOMPARE(service.getLatest().id(), 0);
        QCOMPARE(service.getById(1).id(), 0);
        QCOMPARE(service.getById(1).institutionName(), QString());
        QCOMPARE(service.getFieldValue("bsnr"), QString());
        QCOMPARE(service.getAddress(), QString());
    }

    void institutionRoundTrip()
    {
        InstitutionService service;
        // Each field gets a value of its own, so two columns swapped in the save or in the read
        // would show up.
        InstitutionModel record = institution("Praxis Süd", "Hauptstr. 1", "10115", "Berlin", "DE");
        record.setTelefon("030 1");
        record.setFax("030 2");
        record.setEmail("a@b.de");
        record.setRegistrationNr("R1");
        record.setBsnr("123456789");
        record.setNbsnr("987654321");
        record.setContactPerson("Frau Meier");
        record.setAbbreviation(3);
        service.save(record);
        service.save(record); // saving twice makes two rows

        const QList<InstitutionModel> all = service.getAll();
        QCOMPARE(all.size(), 2);
        // The list leaves the contact columns out; a single row carries them.
        QCOMPARE(all.first().telefon(), QString());
        QCOMPARE(all.first().email(), QString());
        QCOMPARE(all.first().bsnr(), QString("123456789"));
        QCOMPARE(all.first().abbreviation(), 3);
        const InstitutionModel read = service.getById(all.first().id());
        QCOMPARE(read.institutionName(), QString("Praxis Süd"));
        QCOMPARE(read.telefon(), QString("030 1"));
        QCOMPARE(read.fax(), QString("030 2"));
        QCOMPARE(read.email(), QString("a@b.de"));
        QCOMPARE(read.strasseNr(), QString("Hauptstr. 1"));
        QCOMPARE(read.zipcode(), QString("10115"));
        QCOMPARE(read.city(), QString("Berlin"));
        QCOMPARE(read.land(), QString("DE"));
        QCOMPARE(read.registrationNr(), QString("R1"));
        QCOMPARE(read.nbsnr(), QString("987654321"));
        QCOMPARE(read.contactPerson(), QString("Frau Meier"));
        // As with staff, the stored creation time is not handed out, so the check after the update
        // reads it by SQL.
        QVERIFY(read.sysCreated().isNull());

        // An update rewrites the entered columns and sys_updated only.
        const QString createdBefore =
            practiceValue(QString("SELECT sys_created::text FROM institutions WHERE id = %1").arg(read.id())).toString();
        InstitutionModel changed = read;
        changed.setInstitutionName("Praxis Nord");
        changed.setAbbreviation(0);
        changed.setSysUpdated(QDateTime::currentDateTime());
        service.update(changed);
        // Taken as text, sys_created keeps digits finer than a millisecond, which QDateTime would
        // drop, so even a slight change is noticed.
        QCOMPARE(practiceRows(QString("SELECT institution_name, abbreviation, sys_updated IS NOT NULL, sys_created::text "
                                      "FROM institutions WHERE id = %1")
                                  .arg(read.id())),
                 (QList<QVariantList>{{"Praxis Nord", 0, true, createdBefore}}));

        // Ids without a row change nothing and report nothing.
        changed.setId(99999);
        service.update(changed);
        service.remove(99999);
        service.remove(read.id());
        // Two rows were saved and one removed. The update and the delete with id 99999 must leave
        // this count alone.
        QCOMPARE(practiceValue("SELECT COUNT(*) FROM institutions").toInt(), 1);
    }

    void institutionNewestAndOldest()
    {
        InstitutionService service;
        // Names and order of saving run against each other: B is saved first, A second. An answer
        // of B therefore cannot come from sorting by name, and getLatest must give A.
        InstitutionModel first = institution("B erste", "Weg 1", "11111", "Ulm", "DE");
        first.setAbbreviation(3);
        service.save(first);
        service.save(institution("A zweite", "Weg 2", "22222", "Kiel", "AT"));

        QCOMPARE(service.getLatest().institutionName(), QString("A zweite"));
        QCOMPARE(service.getFieldValue("institution_name"), QString("B erste"));
        // The value comes back as text whatever the type of the column, so the number 3 reads "3".
        QCOMPARE(service.getFieldValue("abbreviation"), QString("3"));
        QCOMPARE(service.getFieldValue("email"), QString()); // NULL column
        // The address belongs to the institution saved first, like the field values, and leaves
        // out its city, Ulm.
        QCOMPARE(service.getAddress(), QString("Weg 1, 11111 - DE"));
        QCOMPARE(service.getAll().first().institutionName(), QString("A zweite"));
    }

    void institutionUnknownColumn()
    {
        InstitutionService service;
        service.save(institution("Praxis", "", "", "", ""));
        // A column that does not exist must raise an error. An empty text would look the same as a
        // column that holds NULL.
        const QString error = errorText([&] { service.getFieldValue("no_such_column"); });
        QVERIFY2(error.startsWith("Error when getting institution: "), qPrintable(error));
        QVERIFY2(error.contains("no_such_column"), qPrintable(error));

        // A name that tries to smuggle in more SQL stays one unknown column.
        const QString smuggled = errorText([&] { service.getFieldValue("id FROM institutions; DROP TABLE doctors; --"); });
        QVERIFY(smuggled.startsWith("Error when getting institution: "));
        QCOMPARE(practiceValue("SELECT COUNT(*) FROM doctors").toInt(), 0);
        // The double quote would end a quoted column name early, a case that the text before it
        // does not cover.
        const QString quoted = errorText([&] { service.getFieldValue("id\" FROM institutions; DROP TABLE doctors; --"); });
        QVERIFY(quoted.startsWith("Error when getting institution: "));
        QCOMPARE(practiceValue("SELECT COUNT(*) FROM doctors").toInt(), 0);
    }

    // Each separator belongs to the part that follows it: a zipcode brings ", " and a country " -
    // ". A zipcode alone therefore gives ", 12345" with the comma in front, and three empty parts
    // give an empty text.
    void institutionAddress_data()
    {
        QTest::addColumn<QString>("street");
        QTest::addColumn<QString>("zipcode");
        QTest::addColumn<QString>("land");
        QTest::addColumn<QString>("expected");
        QTest::newRow("all three") << "Weg 1" << "12345" << "DE" << "Weg 1, 12345 - DE";
        QTest::newRow("no zipcode") << "Weg 1" << "" << "DE" << "Weg 1 - DE";
        QTest::newRow("no land") << "Weg 1" << "12345" << "" << "Weg 1, 12345";
        QTest::newRow("only zipcode") << "" << "12345" << "" << ", 12345";
        QTest::newRow("nothing") << "" << "" << "" << "";
    }

    void institutionAddress()
    {
        QFETCH(QString, street);
        QFETCH(QString, zipcode);
        QFETCH(QString, land);
        QFETCH(QString, expected);
        InstitutionService service;
        // The city is filled in every data row and appears in none of the expected texts.
        service.save(institution("Praxis", street, zipcode, "Stadt", land));
        QCOMPARE(service.getAddress(), expected);
    }

    // The connection breaks while a new psychotherapist is saved (a proxy in
    // between loses the commit or the server's answer to it, then cuts the
    // connection): what the server holds is told, and saving again stores
    // the row once.
    void brokenSaveIsToldAsItEnded_data()
    {
        using Lost = testenv::TcpProxy::Lost;
        QTest::addColumn<Lost>("lost");
        QTest::addColumn<bool>("stored");
        // If only the answer is lost, the server has already committed and the row exists. If the
        // commit itself is lost, the server sees the connection end inside an open transaction and
        // rolls it back, so no row remains.
        QTest::newRow("answer lost") << Lost::Answer << true;
        QTest::newRow("commit lost") << Lost::Request << false;
    }

    void brokenSaveIsToldAsItEnded()
    {
        QFETCH(testenv::TcpProxy::Lost, lost);
        QFETCH(bool, stored);
        testenv::TcpProxy proxy(testenv::pg().host, quint16(testenv::pg().port));
        // Keep this below the proxy: locals are destroyed in reverse order, so back goes while the
        // proxy still exists.
        const auto back = testenv::sharedConnectionThrough(practice.name, proxy.port());
        DoctorService doctors;
        DoctorModel doctor;
        doctor.setFamilienname("Antwortlos");
        doctor.setInstitutionId(-1);
        doctor.setSysCreated(QDateTime::currentDateTime());

        // This query uses the program's own connection, so it has to run before the proxy is told
        // to cut it.
        const int before = sessionOfProgram();

        // Set right before the save, so that the COMMIT it waits for is the one that ends this
        // save.
        proxy.loseAt("COMMIT", lost, testenv::TcpProxy::Then::Cut);
        const QString failure = errorText([&] { doctors.save(doctor); });
        // The connection did break: the program works on a new session.
        QVERIFY(sessionOfProgram() != before);
        const QString count = "SELECT count(*) FROM doctors WHERE familienname = 'Antwortlos'";
        QCOMPARE(practiceValue(count).toInt(), stored ? 1 : 0);
        if (stored) {
            // The row is in place, so save must return without an error although the answer never
            // arrived. Reporting a failure would lead the user to enter the same person twice.
            QCOMPARE(failure, QString());
            return;
        }
        QVERIFY2(failure.contains("Die Änderung wurde nicht gespeichert. Bitte versuchen Sie es noch einmal."),
                 qPrintable(failure));
        // The same record is sent again over the new session. A count of 1 shows that the failed
        // attempt left nothing behind.
        doctors.save(doctor);
        QCOMPARE(practiceValue(count).toInt(), 1);
    }

    void staffRoundTrips()
    {
        // Each run makes and deletes its own institution and works on its own table, so all four
        // can share one database. A failed check leaves only the template function, so the
        // families after it are still tested.
        staffRoundTrip<DoctorService, DoctorModel>("doctors");
        staffRoundTrip<AssistanceService, AssistanceModel>("assistances");
        staffRoundTrip<EmployeeService, EmployeeModel>("employees");
        staffRoundTrip<MonitoringService, MonitoringModel>("monitorings");
    }

    void doctorColumns()
    {
        DoctorService doctors;
        DoctorModel doctor;
        doctor.setFamilienname("Krause");
        doctor.setVorname("Eva");
        doctor.setArztnr("123456700");
        doctor.setProfile(2);
        doctor.setSysCreated(QDateTime::currentDateTime());
        doctors.save(doctor);
        const DoctorModel read = doctors.getAll().first();
        QCOMPARE(read.arztnr(), QString("123456700"));
        QCOMPARE(read.profile(), 2);
        QCOMPARE(read.fullName(), QString("Eva Krause"));
        DoctorModel unnamed;
        // Without a first name the blank between the names stays, which gives " Krause".
        unnamed.setFamilienname("Krause");
        QCOMPARE(unnamed.fullName(), QString(" Krause"));

        // The other tables have an arztnr column too, which they leave NULL.
        AssistanceService assistances;
        AssistanceModel assistant;
        assistant.setFamilienname("Lang");
        assistant.setSysCreated(QDateTime::currentDateTime());
        assistances.save(assistant);
        QCOMPARE(practiceValue("SELECT arztnr IS NULL FROM assistances").toBool(), true);
    }

    // The wording changes even within one family, such as Psychotherapeut for the list and doctor
    // for a single record. The prefixes are therefore written out in full and not built from the
    // table name.
    void staffErrorTexts_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("prefixes"); // getAll, save, getById, remove
        QTest::newRow("doctors") << "doctors"
                                 << QStringList{"Error when getting Psychotherapeut list: ",
                                                "Error when saving Psychotherapeut: ", "Error when getting doctor: ",
                                                "Error when deleting doctor: "};
        QTest::newRow("assistances") << "assistances"
                                     << QStringList{"Error when getting assistenz list: ",
                                                    "Error when saving assistenz: ", "Error when getting assistance: ",
                                                    "Error when deleting assistance: "};
        QTest::newRow("employees") << "employees"
                                   << QStringList{"Error when getting employee list: ", "Error when saving employee: ",
                                                  "Error when getting employee: ", "Error when deleting employee: "};
        QTest::newRow("monitorings") << "monitorings"
                                     << QStringList{"Error when getting monitoring list: ",
                                                    "Error when saving monitoring: ", "Error when getting monitoring: ",
                                                    "Error when deleting monitoring: "};
    }

    void staffErrorTexts()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, prefixes);
        // Both places of %1 are filled by the one arg(), so doctors becomes doctors_away and
        // statements that name doctors fail at the server.
        practiceExec(QString("ALTER TABLE %1 RENAME TO %1_away").arg(table));
        const QStringList errors = table == "doctors"       ? staffErrors<DoctorService>()
                                   : table == "assistances" ? staffErrors<AssistanceService>()
                                   : table == "employees"   ? staffErrors<EmployeeService>()
                                                            : staffErrors<MonitoringService>();
        for (int i = 0; i < prefixes.size(); ++i) {
            // The index ties each error to its call: 0 is getAll, 1 save, 2 getById and 3 remove.
            const QString &error = errors.at(i);
            QVERIFY2(error.startsWith(prefixes.at(i)), qPrintable(error));
            // The closing quote is part of the search, as the server quotes the name of the table
            // it cannot find; doctors_away would not match.
            QVERIFY2(error.contains(table + "\""), qPrintable(error)); // the server's own text follows
        }
    }

    void psychotherapistDeleteRunsHook()
    {
        DoctorService doctors;
        DoctorModel doctor;
        doctor.setFamilienname("Krause");
        doctor.setSysCreated(QDateTime::currentDateTime());
        doctors.save(doctor);
        const int id = doctors.getAll().first().id();

        int calls = 0;
        // No count can be -1, so this value would show that the hook never ran.
        int rowsWhenCalled = -1;
        hooks().afterPsychotherapistDeleted = [&] {
            ++calls;
            rowsWhenCalled = practiceValue("SELECT COUNT(*) FROM doctors").toInt();
        };

        // A delete the server refuses runs nothing afterwards.
        practiceExec("CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'gesperrt'; END $$ "
                     "LANGUAGE plpgsql");
        // An exception in a BEFORE trigger makes the server reject the whole delete. The row
        // stays, so the same id can be removed once the trigger is dropped.
        practiceExec("CREATE TRIGGER refuse_delete BEFORE DELETE ON doctors FOR EACH ROW EXECUTE FUNCTION refuse()");
        QVERIFY(errorText([&] { doctors.remove(id); }).startsWith("Error when deleting doctor: "));
        QCOMPARE(calls, 0);

        practiceExec("DROP TRIGGER refuse_delete ON doctors");
        doctors.remove(id);
        QCOMPARE(calls, 1);
        QCOMPARE(rowsWhenCalled, 0); // after the row was gone

        // The other families never call it.
        AssistanceService assistances;
        AssistanceModel assistant;
        assistant.setFamilienname("Lang");
        assistant.setSysCreated(QDateTime::currentDateTime());
        assistances.save(assistant);
        // This delete succeeds, so the unchanged count of calls is due to the family and not to a
        // failed delete.
        assistances.remove(assistances.getAll().first().id());
        QCOMPARE(calls, 1);

        // Its failure reaches the caller; the row stays deleted.
        doctors.save(doctor);
        // The doctor was saved again just before, since the first delete took the only row. This
        // hook replaces the counting one.
        hooks().afterPsychotherapistDeleted = [] { throw std::runtime_error("Error when set completed documentation: x"); };
        // The text arrives exactly as thrown, without the prefix "Error when deleting doctor: "
        // that a refused delete gets, so the caller can tell the two apart.
        QCOMPARE(errorText([&] { doctors.remove(doctors.getAll().first().id()); }),
                 QString("Error when set completed documentation: x"));
        // The error comes after the delete is done and must not undo it.
        QCOMPARE(practiceValue("SELECT COUNT(*) FROM doctors").toInt(), 0);
    }
};

TARV_TEST_MAIN(TestMasterdataData)
#include "tst_masterdatadata.moc"

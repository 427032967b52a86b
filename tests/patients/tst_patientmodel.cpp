/*
 * Checks PatientModel on its own, without a database: the values of a new patient, the two texts
 * that show a patient to the user, and copying. The display texts are driven by a table in which
 * parts such as birth date, gender or number are missing, since the punctuation around them
 * depends on what is there.
 */
#include "patientmodel.h"
#include "testenv.h"

class TestPatientModel : public QObject
{
    Q_OBJECT

private slots:
    void defaults()
    {
        // Being const, it also shows that the getters and display texts can be called on a patient
        // that may not be changed.
        const PatientModel patient;
        QCOMPARE(patient.id(), 0);
        QCOMPARE(patient.patientNr(), 0);
        // isNull is stricter than isEmpty: the text was never set, not set to "".
        QVERIFY(patient.familienname().isNull());
        QVERIFY(patient.vorname().isNull());
        QVERIFY(patient.versichertenNr().isNull());
        QCOMPARE(int(patient.geschlecht()), 0);
        QVERIFY(patient.geburtsdatum().isNull());
        QCOMPARE(patient.status(), 0);
        QVERIFY(!patient.patientNrAuto());
        QVERIFY(!patient.privatPatient());
        QVERIFY(!patient.selektivVertrag());
        QCOMPARE(patient.insuranceId(), 0);
        QCOMPARE(patient.zuweisungId(), 0);
        QCOMPARE(patient.nrOfDocumentations(), 0);
        // With neither name given, the comma between them is dropped too.
        QCOMPARE(patient.displayNameWithNumber(), QString());
        QCOMPARE(patient.displayTitle(), QString());
    }

    // withNumber leaves out the gender and writes "Patient.nr:" before the number; title shows the
    // gender and the bare number.
    void displayTexts_data()
    {
        QTest::addColumn<QString>("familienname");
        QTest::addColumn<QString>("vorname");
        QTest::addColumn<QDate>("birth");
        QTest::addColumn<int>("geschlecht");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("withNumber");
        QTest::addColumn<QString>("title");
        QTest::newRow("everything") << "Berger" << "Lena" << QDate(1985, 4, 3) << 2 << 12
                                    << "Berger, Lena (*03.04.1985): Patient.nr: 12"
                                    << "Berger, Lena (*03.04.1985, Weiblich): 12";
        // In the title a gender alone is enough to open the brackets, and the comma before it
        // stays: "(, Weiblich)".
        QTest::newRow("no birth date") << "Berger" << "Lena" << QDate() << 2 << 12 << "Berger, Lena: Patient.nr: 12"
                                       << "Berger, Lena (, Weiblich): 12";
        // Gender 0 counts as not given, so with no birth date either the brackets disappear.
        QTest::newRow("no birth date, no gender") << "Berger" << "Lena" << QDate() << 0 << 12
                                                  << "Berger, Lena: Patient.nr: 12" << "Berger, Lena: 12";
        // 5 has no name, yet it is not 0, so the comma stays with nothing after it. Compare 9
        // below, which is shown as "Unbekannt".
        QTest::newRow("unknown gender") << "Berger" << "Lena" << QDate(1985, 4, 3) << 5 << 12
                                        << "Berger, Lena (*03.04.1985): Patient.nr: 12"
                                        << "Berger, Lena (*03.04.1985, ): 12";
        // One name is enough to keep the comma, and number 0 drops the colon and number.
        QTest::newRow("first name only") << "" << "Lena" << QDate() << 0 << 0 << ", Lena" << ", Lena";
        QTest::newRow("no number") << "Berger" << "Lena" << QDate(1985, 4, 3) << 9 << 0 << "Berger, Lena (*03.04.1985)"
                                   << "Berger, Lena (*03.04.1985, Unbekannt)";
    }

    void displayTexts()
    {
        QFETCH(QString, familienname);
        QFETCH(QString, vorname);
        QFETCH(QDate, birth);
        QFETCH(int, geschlecht);
        QFETCH(int, number);
        QFETCH(QString, withNumber);
        QFETCH(QString, title);
        PatientModel patient;
        patient.setFamilienname(familienname);
        patient.setVorname(vorname);
        // Without a valid date the field is left untouched, so the row tests a patient whose birth
        // date was never set.
        if (birth.isValid())
            patient.setGeburtsdatum(QDateTime(birth, QTime(0, 0), QTimeZone::utc()));
        patient.setGeschlecht(geschlecht);
        patient.setPatientNr(number);
        QCOMPARE(patient.displayNameWithNumber(), withNumber);
        QCOMPARE(patient.displayTitle(), title);
    }

    // Changing a copy must not reach the original, while fields not changed stay equal in both.
    void copiesAreIndependent()
    {
        PatientModel original;
        original.setFamilienname("Berger");
        original.setSysCreated(QDateTime(QDate(2025, 1, 2), QTime(8, 0)));
        PatientModel copy = original;
        copy.setFamilienname("Keller");
        QCOMPARE(original.familienname(), QString("Berger"));
        QCOMPARE(copy.sysCreated(), original.sysCreated());
        // Travels through queued signals and QVariant.
        QCOMPARE(QVariant::fromValue(original).value<PatientModel>().familienname(), QString("Berger"));
    }
};

TARV_TEST_MAIN(TestPatientModel)
#include "tst_patientmodel.moc"

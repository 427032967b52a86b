#pragma once

// What the user is told of a save whose commit met a server that went (a
// restart, a failover), and what the server holds of it.
#include "patientservice.h"
#include "testenv.h"

#include <functional>

namespace savetold {

inline PatientModel patient(const QString &familienname)
{
    PatientModel p;
    p.setPatientNr(7);
    p.setFamilienname(familienname);
    p.setVorname("Lena");
    p.setSysCreated(QDateTime::currentDateTime());
    return p;
}

enum class Told { Stored, NotStored, InDoubt };

// Once the program's own connections are gone: the save of the patient
// "Neustart" is told as it ended. Stored, it is told as done; not stored, it
// is told so, and saved again it is stored once; where the server could not
// tell it apart from another's, the user is asked to look in the list.
// column reads the practice database on the server the program works with.
inline void verifyToldAsItEnded(PatientService &service, const QString &failure, bool stored, Told told,
                                const std::function<QVariantList(const QString &)> &column = testenv::practiceColumn)
{
    const QString count = "SELECT count(*) FROM patients WHERE familienname = 'Neustart'";
    QCOMPARE(column(count), QVariantList{stored ? 1 : 0});
    if (told == Told::Stored) {
        QCOMPARE(failure, QString());
        QCOMPARE(service.getAll().size(), 1);
        return;
    }
    QVERIFY2(failure.startsWith("Error when saving patient: "), qPrintable(failure));
    if (told == Told::InDoubt) {
        QVERIFY2(failure.contains("Tarv konnte nicht feststellen, ob die Änderung gespeichert wurde"),
                 qPrintable(failure));
        return;
    }
    QVERIFY2(failure.contains("Die Änderung wurde nicht gespeichert. Bitte versuchen Sie es noch einmal."),
             qPrintable(failure));
    service.save(patient("Neustart"));
    QCOMPARE(column(count), QVariantList{1});
}

} // namespace savetold

Q_DECLARE_METATYPE(savetold::Told)

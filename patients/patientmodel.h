/*
 * Carries one patient between the dialog, the service and the repository as plain values. The
 * setters store what they are given without checking it; limits on length or digits are applied by
 * the form's inputs. A default-constructed record also serves as the answer of a lookup that found
 * nothing, so the id has to be compared with 0 before the rest is used.
 */
#pragma once

#include "basemodel.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <cstdint>

// One patient of the practice database (table patients).
class PatientModel : public BaseModel
{
public:
    int id() const { return m_id; }
    void setId(int value) { m_id = value; }

    int patientNr() const { return m_patientNr; }
    void setPatientNr(int value) { m_patientNr = value; }

    QString namenszusatz() const { return m_namenszusatz; }
    void setNamenszusatz(const QString &value) { m_namenszusatz = value; }

    QString namensvorsatz() const { return m_namensvorsatz; }
    void setNamensvorsatz(const QString &value) { m_namensvorsatz = value; }

    QString familienname() const { return m_familienname; }
    void setFamilienname(const QString &value) { m_familienname = value; }

    QString vorname() const { return m_vorname; }
    void setVorname(const QString &value) { m_vorname = value; }

    QString titel() const { return m_titel; }
    void setTitel(const QString &value) { m_titel = value; }

    // One byte wide: the repository widens it to int for binding, and the service keeps only the
    // low 8 bits on reading, so a stored 257 would arrive as 1.
    std::uint8_t geschlecht() const { return m_geschlecht; }
    void setGeschlecht(std::uint8_t value) { m_geschlecht = value; }

    // Only the day counts: the form sets the time to midnight. Test isNull before formatting or
    // comparing it.
    QDateTime geburtsdatum() const { return m_geburtsdatum; }
    void setGeburtsdatum(const QDateTime &value) { m_geburtsdatum = value; }

    QString telefon() const { return m_telefon; }
    void setTelefon(const QString &value) { m_telefon = value; }

    QString fax() const { return m_fax; }
    void setFax(const QString &value) { m_fax = value; }

    QString email() const { return m_email; }
    void setEmail(const QString &value) { m_email = value; }

    QString strasse() const { return m_strasse; }
    void setStrasse(const QString &value) { m_strasse = value; }

    // Kept as text, so a code such as 01067 does not lose its leading zero.
    QString plz() const { return m_plz; }
    void setPlz(const QString &value) { m_plz = value; }

    QString stadt() const { return m_stadt; }
    void setStadt(const QString &value) { m_stadt = value; }

    QString land() const { return m_land; }
    void setLand(const QString &value) { m_land = value; }

    QString versichertenNr() const { return m_versichertenNr; }
    void setVersichertenNr(const QString &value) { m_versichertenNr = value; }

    int status() const { return m_status; }
    void setStatus(int value) { m_status = value; }

    // Marks the rows getLastAutoNumbered considers. It is written on insert, and a later update
    // leaves the stored value alone.
    bool patientNrAuto() const { return m_patientNrAuto; }
    void setPatientNrAuto(bool value) { m_patientNrAuto = value; }

    bool privatPatient() const { return m_privatPatient; }
    void setPrivatPatient(bool value) { m_privatPatient = value; }

    bool selektivVertrag() const { return m_selektivVertrag; }
    void setSelektivVertrag(bool value) { m_selektivVertrag = value; }

    // Written through idOrNull; a NULL column reads back as 0.
    int insuranceId() const { return m_insuranceId; }
    void setInsuranceId(int value) { m_insuranceId = value; }

    int zuweisungId() const { return m_zuweisungId; }
    void setZuweisungId(int value) { m_zuweisungId = value; }

    // Filled when a full row is read. Setting it does not change the stored count, since neither
    // insert nor update writes that column.
    int nrOfDocumentations() const { return m_nrOfDocumentations; }
    void setNrOfDocumentations(int value) { m_nrOfDocumentations = value; }

    // "Berger, Lena (*03.04.1985): Patient.nr: 12"
    QString displayNameWithNumber() const;
    // "Berger, Lena (*03.04.1985, Weiblich): 12"
    QString displayTitle() const;

private:
    int m_id = 0;        // 0: not a stored row
    int m_patientNr = 0; // 0: none
    QString m_namenszusatz;
    QString m_namensvorsatz;
    QString m_familienname;
    QString m_vorname;
    QString m_titel;
    std::uint8_t m_geschlecht = 0; // a GenderCode; 0: none
    QDateTime m_geburtsdatum;      // null: none
    QString m_telefon;
    QString m_fax;
    QString m_email;
    QString m_strasse;
    QString m_plz;
    QString m_stadt;
    QString m_land;
    QString m_versichertenNr;
    // 0 is an entry of the catalog, the default group, and not a missing value.
    int m_status = 0; // special person group code
    bool m_patientNrAuto = false;
    bool m_privatPatient = false;
    bool m_selektivVertrag = false;
    int m_insuranceId = 0; // 0 or less: none
    int m_zuweisungId = 0;
    int m_nrOfDocumentations = 0;
};

// Lets a PatientModel be stored in a QVariant. It has to follow the complete class and stand
// outside any namespace.
Q_DECLARE_METATYPE(PatientModel)

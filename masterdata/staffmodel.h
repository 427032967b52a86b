#pragma once

#include "basemodel.h"

#include <QString>
#include <QtGlobal>

// What every kind of staff record carries: one row of doctors, assistances,
// employees or monitorings.
class StaffModel : public BaseModel
{
public:
    int id() const { return m_id; }
    void setId(int value) { m_id = value; }
    // 0 or less: no institution (stored as NULL).
    int institutionId() const { return m_institutionId; }
    void setInstitutionId(int value) { m_institutionId = value; }
    QString familienname() const { return m_familienname; }
    void setFamilienname(const QString &value) { m_familienname = value; }
    QString vorname() const { return m_vorname; }
    void setVorname(const QString &value) { m_vorname = value; }
    QString titel() const { return m_titel; }
    void setTitel(const QString &value) { m_titel = value; }
    // A GenderCode; 0 when none was chosen.
    quint8 geschlecht() const { return m_geschlecht; }
    void setGeschlecht(quint8 value) { m_geschlecht = value; }

private:
    int m_id = 0;
    int m_institutionId = 0;
    QString m_familienname;
    QString m_vorname;
    QString m_titel;
    quint8 m_geschlecht = 0;
};

// A psychotherapist.
class DoctorModel : public StaffModel
{
public:
    // The lifelong doctor number, free text.
    QString arztnr() const { return m_arztnr; }
    void setArztnr(const QString &value) { m_arztnr = value; }
    // 1 medical, 2 psychological psychotherapist; 0 when none was chosen.
    int profile() const { return m_profile; }
    void setProfile(int value) { m_profile = value; }

    QString fullName() const { return vorname() + " " + familienname(); }

private:
    QString m_arztnr;
    int m_profile = 0;
};

class AssistanceModel : public StaffModel
{
};

class EmployeeModel : public StaffModel
{
};

class MonitoringModel : public StaffModel
{
};

/*
 * Plain value that carries an insurer between query rows, dialog and statements, with defaults
 * that mark a record not yet filled from a row.
 */
#pragma once

#include "basemodel.h"

#include <QString>

// One health insurer of the practice database (table insurances).
class InsuranceModel : public BaseModel
{
public:
    int id() const { return m_id; }
    void setId(int value) { m_id = value; }

    QString kassenNr() const { return m_kassenNr; }
    void setKassenNr(const QString &value) { m_kassenNr = value; }

    QString krankenkasse() const { return m_krankenkasse; }
    void setKrankenkasse(const QString &value) { m_krankenkasse = value; }

    QString vknr() const { return m_vknr; }
    void setVknr(const QString &value) { m_vknr = value; }

    bool system() const { return m_system; }
    void setSystem(bool value) { m_system = value; }

private:
    int m_id = 0; // 0: not a stored row
    QString m_kassenNr;
    QString m_krankenkasse;
    QString m_vknr; // never stored
    // InsuranceService::getAll fills this from the row; its single-row lookups leave it false.
    bool m_system = false;
};

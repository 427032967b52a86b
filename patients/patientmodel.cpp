/*
 * Composes the one-line texts that identify a patient; both display methods start from the same
 * name and date helpers and leave out the birth date when it is null and the number when it is 0.
 */
#include "patientmodel.h"

#include "gendercodes.h"

namespace {

QString nameText(const PatientModel &patient)
{
    QString text;
    if (!patient.familienname().isEmpty())
        text += patient.familienname();
    if (!patient.vorname().isEmpty())
        text += ", " + patient.vorname();
    return text;
}

QString birthText(const PatientModel &patient)
{
    return patient.geburtsdatum().toString("dd.MM.yyyy");
}

} // namespace

QString PatientModel::displayNameWithNumber() const
{
    QString text = nameText(*this);
    if (!m_geburtsdatum.isNull())
        text += " (*" + birthText(*this) + ")";
    if (m_patientNr != 0)
        text += ": Patient.nr: " + QString::number(m_patientNr);
    return text;
}

QString PatientModel::displayTitle() const
{
    QString text = nameText(*this);
    const bool hasBirth = !m_geburtsdatum.isNull();
    // Birth date or gender alone is enough to need brackets, so the same condition guards the
    // opening and the closing one.
    if (hasBirth || m_geschlecht != 0)
        text += " (";
    if (hasBirth)
        text += "*" + birthText(*this);
    if (m_geschlecht != 0)
        text += ", " + genderLabel(m_geschlecht);
    if (hasBirth || m_geschlecht != 0)
        text += ")";
    if (m_patientNr != 0)
        text += ": " + QString::number(m_patientNr);
    return text;
}

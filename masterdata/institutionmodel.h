/*
 * Carries the values of one institution between the dialog, the service and the SQL statements.
 * InstitutionForm fills the entered fields, InstitutionRepository binds them, and
 * InstitutionService rebuilds a record from a query row. The setters store what they get without
 * checking it. Which fields are filled depends on where a record comes from, so an empty field
 * does not prove an empty column.
 */
#pragma once

#include <QDateTime>
#include <QString>

// One row of table institutions: the practice itself. A plain value record.
class InstitutionModel
{
public:
    // 0 in a record that was not read from a row, such as fresh form input or the result of a
    // lookup without a match.
    int id() const { return m_id; }
    void setId(int value) { m_id = value; }
    int instituteType() const { return m_instituteType; }
    void setInstituteType(int value) { m_instituteType = value; }
    QString institutionName() const { return m_institutionName; }
    void setInstitutionName(const QString &value) { m_institutionName = value; }
    // Empty, like fax and email, in records from InstitutionService::getAll, whatever the row
    // holds.
    QString telefon() const { return m_telefon; }
    void setTelefon(const QString &value) { m_telefon = value; }
    QString fax() const { return m_fax; }
    void setFax(const QString &value) { m_fax = value; }
    QString email() const { return m_email; }
    void setEmail(const QString &value) { m_email = value; }
    QString strasseNr() const { return m_strasseNr; }
    void setStrasseNr(const QString &value) { m_strasseNr = value; }
    QString zipcode() const { return m_zipcode; }
    void setZipcode(const QString &value) { m_zipcode = value; }
    QString city() const { return m_city; }
    void setCity(const QString &value) { m_city = value; }
    QString land() const { return m_land; }
    void setLand(const QString &value) { m_land = value; }
    QString registrationNr() const { return m_registrationNr; }
    void setRegistrationNr(const QString &value) { m_registrationNr = value; }
    QString bsnr() const { return m_bsnr; }
    void setBsnr(const QString &value) { m_bsnr = value; }
    QString nbsnr() const { return m_nbsnr; }
    void setNbsnr(const QString &value) { m_nbsnr = value; }
    QString contactPerson() const { return m_contactPerson; }
    void setContactPerson(const QString &value) { m_contactPerson = value; }
    // The type of place of service: 1, 2, 3 or 8; 0 when none was chosen.
    int abbreviation() const { return m_abbreviation; }
    void setAbbreviation(int value) { m_abbreviation = value; }
    // Written by insert only. InstitutionService does not read either time stamp back, so both are
    // invalid in the records it returns.
    QDateTime sysCreated() const { return m_sysCreated; }
    void setSysCreated(const QDateTime &value) { m_sysCreated = value; }
    // Written by update only; a newly inserted row gets no value for it from the repository.
    QDateTime sysUpdated() const { return m_sysUpdated; }
    void setSysUpdated(const QDateTime &value) { m_sysUpdated = value; }

private:
    int m_id = 0;
    int m_instituteType = 0; // never stored or read
    QString m_institutionName;
    QString m_telefon;
    QString m_fax;
    QString m_email;
    QString m_strasseNr;
    QString m_zipcode;
    QString m_city;
    QString m_land;
    QString m_registrationNr;
    QString m_bsnr;
    QString m_nbsnr;
    QString m_contactPerson;
    int m_abbreviation = 0;
    QDateTime m_sysCreated;
    QDateTime m_sysUpdated;
};

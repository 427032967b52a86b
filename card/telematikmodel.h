#pragma once

#include <QString>

// The connector settings: one row of the table telematik. The password is
// always held in clear here; the store protects it on disk. When the stored
// password cannot be read back (the installation key changed, or the value
// was altered), the record holds an empty password and says so, and the user
// has to enter it again.
class TelematikModel
{
public:
    int id() const { return m_id; }
    void setId(int value) { m_id = value; }
    QString certificatPath() const { return m_certificatPath; }
    void setCertificatPath(const QString &value) { m_certificatPath = value; }
    QString dienstverzeichnis() const { return m_dienstverzeichnis; }
    void setDienstverzeichnis(const QString &value) { m_dienstverzeichnis = value; }
    QString mandantenId() const { return m_mandantenId; }
    void setMandantenId(const QString &value) { m_mandantenId = value; }
    QString clientId() const { return m_clientId; }
    void setClientId(const QString &value) { m_clientId = value; }
    QString arbeitsplatz() const { return m_arbeitsplatz; }
    void setArbeitsplatz(const QString &value) { m_arbeitsplatz = value; }
    QString ipaddress() const { return m_ipaddress; }
    void setIpaddress(const QString &value) { m_ipaddress = value; }
    QString certificatPassword() const { return m_certificatPassword; }
    void setCertificatPassword(const QString &value) { m_certificatPassword = value; }
    bool eccEncryptionAlgorithm() const { return m_eccEncryptionAlgorithm; }
    void setEccEncryptionAlgorithm(bool value) { m_eccEncryptionAlgorithm = value; }
    bool certificatPasswordUnreadable() const { return m_certificatPasswordUnreadable; }
    void setCertificatPasswordUnreadable(bool value) { m_certificatPasswordUnreadable = value; }

private:
    int m_id = 0;
    QString m_certificatPath;
    QString m_dienstverzeichnis;
    QString m_mandantenId;
    QString m_clientId;
    QString m_arbeitsplatz;
    QString m_ipaddress;
    QString m_certificatPassword;
    bool m_eccEncryptionAlgorithm = false;
    bool m_certificatPasswordUnreadable = false;  // not stored
};

#pragma once

#include <QString>

// The newest row of table users. Holds the password and the three recovery
// answers only in their stored (protected) form, never in clear.
class UserModel
{
public:
    int id() const { return m_id; }
    void setId(int value) { m_id = value; }

    QString password() const { return m_password; }
    void setPassword(const QString &value) { m_password = value; }

    QString geburtsdatumMutter() const { return m_geburtsdatumMutter; }
    void setGeburtsdatumMutter(const QString &value) { m_geburtsdatumMutter = value; }

    QString vornameGrossvaters() const { return m_vornameGrossvaters; }
    void setVornameGrossvaters(const QString &value) { m_vornameGrossvaters = value; }

    QString passnummerZiffern() const { return m_passnummerZiffern; }
    void setPassnummerZiffern(const QString &value) { m_passnummerZiffern = value; }

private:
    int m_id = 0;
    QString m_password;
    QString m_geburtsdatumMutter;
    QString m_vornameGrossvaters;
    QString m_passnummerZiffern;
};

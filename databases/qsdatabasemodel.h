#pragma once

#include <QString>

// One row of the registry table qs_databases.
class QsDatabaseModel
{
public:
    int id() const { return m_id; }
    void setId(int value) { m_id = value; }
    QString bezeichnung() const { return m_bezeichnung; }
    void setBezeichnung(const QString &value) { m_bezeichnung = value; }
    QString paket() const { return m_paket; }
    void setPaket(const QString &value) { m_paket = value; }
    QString modul() const { return m_modul; }
    void setModul(const QString &value) { m_modul = value; }
    QString databaseName() const { return m_databaseName; }
    void setDatabaseName(const QString &value) { m_databaseName = value; }

    QString toString() const;

    // Records count as the same database when their display names match.
    bool operator==(const QsDatabaseModel &other) const { return m_bezeichnung == other.m_bezeichnung; }

private:
    int m_id = 0;
    QString m_bezeichnung;
    QString m_paket;
    QString m_modul;
    QString m_databaseName;
};

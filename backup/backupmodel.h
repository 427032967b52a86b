#pragma once

#include <QDate>
#include <QString>

// The backup settings: how often a backup is due, where it goes and when the
// next automatic one is due. id 0 means that no row was read.
class BackupModel
{
public:
    int id() const { return m_id; }
    void setId(int value) { m_id = value; }
    int dauer() const { return m_dauer; }
    void setDauer(int value) { m_dauer = value; }
    QString verzeichnis() const { return m_verzeichnis; }
    void setVerzeichnis(const QString &value) { m_verzeichnis = value; }
    // A null date means unset.
    QDate nachstesBackupDate() const { return m_nachstesBackupDate; }
    void setNachstesBackupDate(const QDate &value) { m_nachstesBackupDate = value; }

private:
    int m_id = 0;
    int m_dauer = 0;
    QString m_verzeichnis;
    QDate m_nachstesBackupDate;
};

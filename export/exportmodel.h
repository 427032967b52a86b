#pragma once

#include <QString>

// The one row of table export: the version counter and GUID of the latest run.
class ExportModel
{
public:
    int id() const { return m_id; }
    void setId(int id) { m_id = id; }
    QString vorgangVersion() const { return m_vorgangVersion; }
    void setVorgangVersion(const QString &vorgangVersion) { m_vorgangVersion = vorgangVersion; }
    QString guid() const { return m_guid; }
    void setGuid(const QString &guid) { m_guid = guid; }

private:
    int m_id = 0;
    QString m_vorgangVersion;
    QString m_guid;
};

#pragma once

#include <QMetaType>
#include <QString>

// One row of tarv_settings. id 0 means the record is not stored.
class SettingModel
{
public:
    int id() const { return m_id; }
    void setId(int value) { m_id = value; }
    QString mkey() const { return m_mkey; }
    void setMkey(const QString &value) { m_mkey = value; }
    QString mvalue() const { return m_mvalue; }
    void setMvalue(const QString &value) { m_mvalue = value; }

private:
    int m_id = 0;
    QString m_mkey = QStringLiteral("");
    QString m_mvalue = QStringLiteral("");
};

Q_DECLARE_METATYPE(SettingModel)

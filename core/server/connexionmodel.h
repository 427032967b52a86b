#pragma once

#include "basemodel.h"

#include <QMetaType>
#include <QString>

// A stored network database server. The record always holds the plain
// password; the service seals it on the way into the table.
class ConnexionModel : public BaseModel
{
public:
    int id() const { return m_id; }
    void setId(int value) { m_id = value; }
    QString host() const { return m_host; }
    void setHost(const QString &value) { m_host = value; }
    int port() const { return m_port; }
    void setPort(int value) { m_port = value; }
    QString username() const { return m_username; }
    void setUsername(const QString &value) { m_username = value; }
    QString password() const { return m_password; }
    void setPassword(const QString &value) { m_password = value; }
    bool remoteAsDefaultDatabase() const { return m_remoteAsDefaultDatabase; }
    void setRemoteAsDefaultDatabase(bool value) { m_remoteAsDefaultDatabase = value; }

private:
    int m_id = 0;
    QString m_host = QStringLiteral("");
    int m_port = 0;
    QString m_username;
    QString m_password;
    bool m_remoteAsDefaultDatabase = false;
};

Q_DECLARE_METATYPE(ConnexionModel)

#pragma once

#include <QSqlDatabase>
#include <QString>

// One table of the local settings file "tarv_system_settings.db", on a named
// connection that every holder of the table shares.
class SettingsFile
{
public:
    // Opens the file, taking the connection over when it is registered
    // already, and runs the statement that creates the table when it is
    // missing. Throws std::runtime_error "Unable to open the database: ..." or
    // "Unable to create the table: ..." on failure.
    SettingsFile(const QString &connectionName, const QString &createTable);
    // Closes the connection, for the other holders as well.
    ~SettingsFile();
    SettingsFile(const SettingsFile &) = delete;
    SettingsFile &operator=(const SettingsFile &) = delete;

    // The open connection. When another holder was destroyed it closed the
    // connection for everybody, and a restore removes it from the registry
    // altogether: then it is opened again first, failing as above.
    QSqlDatabase connection();

private:
    void open();

    // No handle of the connection is kept: one that is held makes its
    // removal from the registry leave it half done.
    QString connectionName;
    QString createTable;
};

#pragma once

#include "settingmodel.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

// Opens the local settings file "tarv_system_settings.db" on the named
// connection, taking the connection over when it is registered already, and
// runs the statement that creates the holder's table when it is missing.
// Throws std::runtime_error "Unable to open the database: ..." or "Unable to
// create the table: ..." on failure.
QSqlDatabase openSettingsFile(const QString &connectionName, const QString &createTable);

// Holders share a connection by name: when another holder was destroyed it
// closed the connection for everybody, so it is opened again before use.
// Throws std::runtime_error "Unable to open the database: ..." on failure.
void reopenSettingsFile(QSqlDatabase &db);

// Key/value rows of tarv_settings in the local settings file, on the named
// connection "sqlite_settings".
class SettingRepository
{
public:
    SettingRepository();

    void openDatabase();
    void insert(const SettingModel &model);
    void update(const SettingModel &model);
    // The executed query, positioned before its first row.
    QSqlQuery getByKey(const QString &key);
    void close();

private:
    QString connectionName;
    QSqlDatabase db;
};

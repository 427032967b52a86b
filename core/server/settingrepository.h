#pragma once

#include "settingmodel.h"
#include "settingsfile.h"

#include <QSqlQuery>
#include <QString>

// Key/value rows of tarv_settings in the local settings file, on the named
// connection "sqlite_settings".
class SettingRepository
{
public:
    SettingRepository();

    void insert(const SettingModel &model);
    void update(const SettingModel &model);
    // The executed query, positioned before its first row.
    QSqlQuery getByKey(const QString &key);

private:
    SettingsFile file;
};

/*
 * Keeps key/value settings in a SQLite table, binding each value by name. Each statement asks the
 * settings file for its connection just before it runs, so one that was closed meanwhile is opened
 * again first.
 */
#include "settingrepository.h"

#include "sqlhelpers.h"

SettingRepository::SettingRepository()
    : file(QStringLiteral("sqlite_settings"), "CREATE TABLE IF NOT EXISTS tarv_settings ("
                                              "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                              "mkey TEXT, "
                                              "mvalue TEXT)")
{
}

void SettingRepository::insert(const SettingModel &model)
{
    execPrepared("INSERT INTO tarv_settings (mkey, mvalue) VALUES (:mkey, :mvalue)",
                 {{":mkey", model.mkey()}, {":mvalue", model.mvalue()}}, "Error when saving setting: ",
                 file.connection());
}

// The row is found by id alone. A model with id 0 was not read from the table and matches no row,
// since SQLite numbers these rows from 1.
void SettingRepository::update(const SettingModel &model)
{
    execPrepared("UPDATE tarv_settings SET mkey = :mkey, mvalue = :mvalue WHERE id = :id",
                 {{":id", model.id()}, {":mkey", model.mkey()}, {":mvalue", model.mvalue()}},
                 "Error when saving setting: ", file.connection());
}

QSqlQuery SettingRepository::getByKey(const QString &key)
{
    return execPrepared("SELECT * FROM tarv_settings WHERE mkey = :mkey LIMIT 1", {{":mkey", key}},
                        "Error when getting setting: ", file.connection());
}

/*
 * Passes settings on to the repository and turns the row it finds into a model.
 */
#include "settingservice.h"

#include <QSqlQuery>

SettingService::SettingService() = default;

void SettingService::save(const SettingModel &model)
{
    repository.insert(model);
}

void SettingService::update(const SettingModel &model)
{
    repository.update(model);
}

SettingModel SettingService::getByKey(const QString &key)
{
    QSqlQuery query = repository.getByKey(key);
    // Its id stays 0 when no row is found, which tells a missing key from an empty value.
    SettingModel model;
    if (query.next()) {
        model.setId(query.value("id").toInt());
        model.setMkey(query.value("mkey").toString());
        model.setMvalue(query.value("mvalue").toString());
    }
    return model;
}

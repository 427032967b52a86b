#pragma once

#include "settingmodel.h"
#include "settingrepository.h"

#include <QString>

// The settings of the local settings file. Every method throws
// std::runtime_error with the repository's text on failure.
class SettingService
{
public:
    SettingService();

    void save(const SettingModel &model);
    void update(const SettingModel &model);
    // The first row with that key, or a record with id 0 when there is none.
    SettingModel getByKey(const QString &key);

private:
    SettingRepository repository;
};

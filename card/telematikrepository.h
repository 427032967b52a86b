#pragma once

#include "settingsfile.h"
#include "telematikmodel.h"

#include <QSqlQuery>

// The table telematik of the local settings file, on the named connection
// "sqlite_telematik". Every method throws std::runtime_error on failure.
class TelematikRepository
{
public:
    TelematikRepository();

    void insert(const TelematikModel &model);
    void update(const TelematikModel &model);
    // The newest row; the executed query, positioned before its first row.
    QSqlQuery getLatest();

private:
    SettingsFile file;
};

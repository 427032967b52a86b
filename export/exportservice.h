#pragma once

#include "exportmodel.h"
#include "exportrepository.h"

#include <QString>

class ExportService
{
public:
    ExportModel getLatest();
    void save(const ExportModel &record);
    void update(const ExportModel &record);
    // Text of a column of the first row; empty for an unknown column or an empty table.
    QString getFieldValue(const QString &column);

private:
    ExportRepository repository;
};

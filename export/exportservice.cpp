/*
 * Turns the repository's queries into plain records and strings. A missing row shows only as a
 * default: getLatest() then gives a record with id 0 and empty texts, getFieldValue() an empty
 * string.
 */
#include "exportservice.h"

#include <QVariant>

ExportModel ExportService::getLatest()
{
    QSqlQuery query = repository.getLatest();
    ExportModel record;
    if (query.next()) {
        record.setId(query.value("id").toInt());
        record.setVorgangVersion(query.value("vorgang_version").toString());
        record.setGuid(query.value("guid").toString());
    }
    return record;
}

void ExportService::save(const ExportModel &record)
{
    repository.insert(record);
}

void ExportService::update(const ExportModel &record)
{
    repository.update(record);
}

QString ExportService::getFieldValue(const QString &column)
{
    QSqlQuery query = repository.selectColumn(column);
    return query.next() ? query.value(0).toString() : QString();
}

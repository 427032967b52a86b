#include "softwaredatarepository.h"

#include "practicedatabase.h"

#include <QDebug>

SoftwareDataRepository::SoftwareDataRepository()
{
    openSelectedPracticeDatabase();
}

const QStringList &SoftwareDataRepository::columns()
{
    static const QStringList names{"id", "software_name", "software_version", "software_release",
                                   "iqtig_spec_version"};
    return names;
}

QSqlQuery SoftwareDataRepository::selectColumn(const QString &column)
{
    qDebug() << column;
    return selectFirstRowColumn("software_data", columns(), column, "Error when getting software_data: ");
}

QString SoftwareDataRepository::getFieldValue(const QString &column)
{
    QSqlQuery query = selectColumn(column);
    return firstValueText(query);
}

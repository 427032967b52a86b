/*
 * Looks up each name once in the statement's record, so that callers can read values by number.
 */
#include "columnpositions.h"

#include <QSqlQuery>
#include <QSqlRecord>

QList<int> columnPositions(const QSqlQuery &query, const QStringList &names)
{
    const QSqlRecord row = query.record();
    QList<int> positions;
    positions.reserve(names.size());
    for (const QString &name : names)
        positions.append(row.indexOf(name));
    return positions;
}

#pragma once

#include <QList>
#include <QStringList>

class QSqlQuery;

// Where the named columns stand in the rows of an executed statement, in the
// order of the names; -1 for a name the statement does not select. Called
// once per statement, before its rows are read: QSqlQuery::record() builds a
// field for every column and QSqlRecord::indexOf compares the names one by
// one, which done for every value cost more than reading the rows.
QList<int> columnPositions(const QSqlQuery &query, const QStringList &names);

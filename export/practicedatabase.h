#pragma once

#include <QSqlQuery>
#include <QString>
#include <QStringList>

// Points the shared connection at the practice database of database_selected.
void openSelectedPracticeDatabase();

// Throws std::runtime_error: the prefix followed by the driver's error text.
[[noreturn]] void throwQueryError(const QSqlQuery &query, const char *prefix);

// "SELECT <column> FROM <table> ORDER BY id LIMIT 1", executed. A name that is
// not one of the table's columns never reaches the statement: the query is
// then left unexecuted and yields no row.
QSqlQuery selectFirstRowColumn(const QString &table, const QStringList &columns, const QString &column,
                               const char *errorPrefix);

// Text of the first column of the query's first row; empty when there is none.
QString firstValueText(QSqlQuery &query);

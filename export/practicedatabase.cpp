/*
 * Opens the practice database and reads the first row's value of one column from it, with failed
 * statements surfacing as exceptions rather than as empty results.
 */
#include "practicedatabase.h"

#include "appsettings.h"
#include "databaseconnection.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QVariant>

#include <stdexcept>

void openSelectedPracticeDatabase()
{
    DatabaseConnection::instance().openDatabase(AppSettings::value("database_selected").toString(), QString());
}

void throwQueryError(const QSqlQuery &query, const char *prefix)
{
    throw std::runtime_error(prefix + query.lastError().text().toStdString());
}

QSqlQuery selectFirstRowColumn(const QString &table, const QStringList &columns, const QString &column,
                               const char *errorPrefix)
{
    QSqlQuery query(QSqlDatabase::database());
    // Column names cannot be bound as parameters, so the name is checked against the list before
    // it is joined into the SQL text.
    if (!columns.contains(column))
        return query;
    query.prepare("SELECT " + column + " FROM " + table + " ORDER BY id LIMIT 1");
    if (!query.exec())
        throwQueryError(query, errorPrefix);
    return query;
}

QString firstValueText(QSqlQuery &query)
{
    return query.next() ? query.value(0).toString() : QString();
}

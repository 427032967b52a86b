#pragma once

#include "testenv.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

// Helpers shared by the backup tests.
namespace backuptest {

// Runs a statement and reads the first column of its rows, on a connection of
// its own, closed again at once so that it never keeps a database from being
// dropped or restored.
inline QStringList column(const QString &sql, const QString &database)
{
    QStringList values;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "check");
        db.setHostName(testenv::pg().host);
        db.setPort(testenv::pg().port);
        db.setUserName("postgres");
        db.setPassword(testenv::pg().password);
        db.setDatabaseName(database);
        if (!db.open())
            qFatal("check connection: %s", qPrintable(db.lastError().text()));
        QSqlQuery query(db);
        if (!query.exec(sql))
            qFatal("check query: %s", qPrintable(query.lastError().text()));
        while (query.next())
            values.append(query.value(0).toString());
        db.close();
    }
    QSqlDatabase::removeDatabase("check");
    return values;
}

// Adds a row to the registry of practice databases.
inline void registerDatabase(const QString &bezeichnung, const QString &databaseName)
{
    column(QString("INSERT INTO qs_databases (bezeichnung, paket, modul, database_name) "
                   "VALUES ('%1', 'QS', 'PT', '%2')")
               .arg(bezeichnung, databaseName),
           "qs_revuv_system");
}

} // namespace backuptest

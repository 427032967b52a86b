/*
 * Runs plain SQL for tests against whichever database the setting database_selected names at the
 * time of the call. Queries share one named connection that stays open between calls, while
 * practiceExec hands its statement to testenv::execAdmin. A failed open or query ends the test
 * program through qFatal, so a broken check cannot pass for an empty result.
 */
#pragma once

#include "appsettings.h"
#include "testenv.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariantList>

// Reads the selected practice database on a connection of its own, as
// another program would, so checks never go through the code under test.
inline QList<QVariantList> practiceRows(const QString &sql)
{
    const QString name = "masterdata_check";
    QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                   : QSqlDatabase::addDatabase("QPSQL", name);
    const QString database = AppSettings::value("database_selected").toString();
    // The setting may name another database than at the last call. Qt applies new parameters only
    // on the next open, so the old session is closed first.
    if (db.databaseName() != database || !db.isOpen()) {
        db.close();
        db.setHostName(testenv::pg().host);
        db.setPort(testenv::pg().port);
        db.setUserName("postgres");
        db.setPassword(testenv::pg().password);
        db.setDatabaseName(database);
        if (!db.open())
            qFatal("check connection: %s", qPrintable(db.lastError().text()));
    }
    QSqlQuery query(db);
    if (!query.exec(sql))
        qFatal("check query: %s", qPrintable(query.lastError().text()));
    QList<QVariantList> result;
    while (query.next()) {
        QVariantList row;
        for (int i = 0; i < query.record().count(); ++i)
            row.append(query.value(i));
        result.append(row);
    }
    return result;
}

inline QVariant practiceValue(const QString &sql)
{
    // Without a row the QVariant is invalid, which toInt() turns into 0, the same as for a stored
    // 0.
    const QList<QVariantList> rows = practiceRows(sql);
    return rows.isEmpty() ? QVariant() : rows.first().value(0);
}

inline void practiceExec(const QString &sql)
{
    testenv::execAdmin(sql, AppSettings::value("database_selected").toString());
}

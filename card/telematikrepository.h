#pragma once

#include "telematikmodel.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

// The table telematik of the local settings file, on the named connection
// "sqlite_telematik". Every method throws std::runtime_error on failure.
class TelematikRepository
{
public:
    TelematikRepository();
    ~TelematikRepository();

    void openDatabase();
    // Adds the column when the table lacks it; logs instead of throwing.
    static void ensureColumn(QSqlDatabase db, const QString &table, const QString &column, const QString &type);

    void insert(const TelematikModel &model);
    void update(const TelematikModel &model);
    // The newest row; the executed query, positioned before its first row.
    QSqlQuery getLatest();
    void close();

private:
    QString connectionName;
    QSqlDatabase db;
};

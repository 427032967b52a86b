#pragma once

#include "insurancemodel.h"

#include <QSqlQuery>
#include <QString>

// Statements on table insurances of the selected practice database. Reading
// functions return the executed query, positioned before its first row.
class InsuranceRepository
{
public:
    // Points the shared connection at the selected practice database; throws
    // when it cannot be opened.
    InsuranceRepository();

    QSqlQuery getAll();
    void insert(const InsuranceModel &insurance);
    // Update and remove return the number of rows changed: 0 when no row
    // has the id (any more).
    int update(const InsuranceModel &insurance);
    QSqlQuery getById(int id);
    QSqlQuery getByName(const QString &name);
    int remove(int id);
};

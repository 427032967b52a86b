#pragma once

#include "institutionmodel.h"

#include <QSqlQuery>
#include <QString>

// Statements on table institutions of the selected practice database.
// Reading functions return the executed query, positioned before its first row.
class InstitutionRepository
{
public:
    // Opens the selected practice database; throws when it cannot.
    InstitutionRepository();

    QSqlQuery getAll();
    void insert(const InstitutionModel &record);
    // Update and remove return the number of rows changed: 0 when no row
    // has the id (any more).
    int update(const InstitutionModel &record);
    QSqlQuery getById(int id);
    QSqlQuery getLatest();
    int remove(int id);
    // Both read the row with the lowest id.
    QSqlQuery selectAddress();
    QSqlQuery selectColumn(const QString &column);
};

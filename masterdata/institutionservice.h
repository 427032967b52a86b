#pragma once

#include "institutionmodel.h"
#include "institutionrepository.h"

#include <QList>
#include <QString>

// The one way to the institutions of the selected practice database.
// Failures arrive as std::runtime_error with the repository's text.
class InstitutionService
{
public:
    // Opens the selected practice database (throws when it cannot).
    InstitutionService() = default;

    void save(const InstitutionModel &record);
    // Update and remove: false when no row has the id (removed meanwhile);
    // nothing is then stored.
    bool update(const InstitutionModel &record);
    bool remove(int id);
    // A record with id 0 when no row matches.
    InstitutionModel getById(int id);
    // The row with the highest id.
    InstitutionModel getLatest();
    // One column of the row with the lowest id as text; empty without rows.
    QString getFieldValue(const QString &dbField);
    // Street, ", " postcode, " - " country of the row with the lowest id.
    QString getAddress();
    // By name; telefon, fax and email are not read.
    QList<InstitutionModel> getAll();

private:
    InstitutionRepository repository;
};

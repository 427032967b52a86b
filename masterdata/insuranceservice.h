#pragma once

#include "insurancemodel.h"
#include "insurancerepository.h"

#include <QList>
#include <QString>

// The one way to the insurers of the selected practice database. Failures
// arrive as std::runtime_error with the repository's text.
class InsuranceService
{
public:
    // Opens the selected practice database (throws when it cannot).
    InsuranceService() = default;

    void save(const InsuranceModel &insurance);
    // Update and remove: false when no row has the id (removed meanwhile);
    // nothing is then stored.
    bool update(const InsuranceModel &insurance);
    bool remove(int id);
    // A record with id 0 when no row matches.
    InsuranceModel getByName(const QString &name);
    InsuranceModel getById(int id);
    // Ordered by name.
    QList<InsuranceModel> getAll();

private:
    InsuranceRepository repository;
};

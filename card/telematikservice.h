#pragma once

#include "telematikmodel.h"
#include "telematikrepository.h"

#include <QString>

// The connector settings. Constructing the service opens the store; every
// method throws std::runtime_error with the store's text on failure. The
// certificate password is kept on disk only in sealed form; a password in
// clear text (written by an older installation) reads as it is.
class TelematikService
{
public:
    TelematikService();

    // Inserts a new row; the record's id is ignored.
    void save(TelematikModel model);
    // Overwrites the row with the record's id.
    void update(TelematikModel model);
    // The newest row, or a record with id 0 when there is none.
    TelematikModel getLatest();

private:
    TelematikRepository repository;
};

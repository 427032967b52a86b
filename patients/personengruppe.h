#pragma once

#include <QMap>
#include <QString>

// Special person groups (Besondere Personengruppe): the codes stored in
// patients.status with their texts.
using BesonderePersonengruppeCatalog = QMap<int, QString>;

BesonderePersonengruppeCatalog getBesonderePersonengruppeCatalog();
// Null for a code outside the catalog.
QString getBesonderePersonengruppeLabel(int code);

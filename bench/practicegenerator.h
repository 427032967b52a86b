#pragma once

#include <QString>
#include <QtGlobal>

// Makes a practice database on the server and fills it as a practice would
// over two years: an institution, four psychotherapists, n patients and one
// complete documentation case per patient (all seven steps filled). The same
// seed gives the same data. Everything goes through the program's own data
// layer (services and repositories), so the rows are exactly what the program
// stores. The database is registered in qs_revuv_system when `registered`
// is set, and is selected (database_selected) afterwards.
void createFilledPractice(const QString &databaseName, int n, quint64 seed, bool registered);

#pragma once

#include "databaseintake.h"

// What the migration script makes of a practice database: what a practice
// database taken in from outside (an SQL file, a backup) must and may hold.
const DatabaseKind &practiceDatabaseKind();

// The migration script that makes a practice database.
QByteArray practiceDatabaseScript();

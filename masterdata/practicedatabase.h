#pragma once

#include "sqlhelpers.h"

// Shared steps of the repositories on the selected practice database.

// Points the shared connection at the practice database chosen on the start
// screen (database_selected) and opens it. On failure the connection has
// shown its warning and this throws "Verbindungsfehler: ...".
void openPracticeDatabase();

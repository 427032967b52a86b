#pragma once

// Registers the start screen (0) and the opened-database hub (1) with the
// screen factory.
void registerDatabaseScreens();

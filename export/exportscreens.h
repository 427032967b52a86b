#pragma once

// Registers the export screen (4) and the hub's return-protocol tile.
void registerExportScreens();

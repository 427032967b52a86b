#pragma once

// Registers the master-data administration frame (screen 3) with the screen
// factory.
void registerMasterdataScreens();

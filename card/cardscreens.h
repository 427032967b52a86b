#pragma once

// Hands the health-card screens and actions to the areas that show them.
void registerCardScreens();

// A run that ended while a reading was under way leaves the folder with the
// certificate key and insurance data behind; the start removes it.
void removeLeftoverCardFiles();

#pragma once

// Hands the health-card screens and actions to the areas that show them, and
// removes a card work folder left behind by an earlier run.
void registerCardScreens();

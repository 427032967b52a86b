#pragma once

// Registers the screens of the application core (settings hub, About) with
// the screen factory. Called once from main.
void registerCoreScreens();

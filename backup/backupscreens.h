#pragma once

class MainWindow;

// Registers screen 6 and the automatic backup when the main window closes.
void registerBackupScreens();

// The backup that runs when the main window closes, when one is due. A
// failed backup leaves the next due date as it is, so it stays due.
void runAutomaticBackup(MainWindow &window);

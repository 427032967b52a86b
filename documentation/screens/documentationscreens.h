#pragma once

// Makes screen 2, the documentation area, available to the main window.
void registerDocumentationScreens();

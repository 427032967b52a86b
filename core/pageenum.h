#pragma once

// Screen numbers understood by IMainWindow::renderPage.
enum PageEnum {
    Datenbank = 0,
    DatenbankOffnen = 1,
    DocumentationLayout = 2,
    DatenbankVerwaltung = 3,
    DatenExport = 4,
    Connexion = 5,
    Backup = 6,
    Login = 11,
    Register = 12,
    Resetting = 13,
    PasswordReset = 14,
    Help = 15,
    Telematik = 16,
};

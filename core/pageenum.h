#pragma once

// Screen numbers understood by IMainWindow::renderPage. The numbers live in a
// namespace of their own, because several of them carry the name of their
// screen's class.
namespace PageEnum {
enum Page : int {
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
}

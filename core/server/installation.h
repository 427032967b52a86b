#pragma once

#include <QString>

// The application directory: the folder of the running program, or the folder
// named by TARV_APP_DIR (used by the tests). Forward slashes, no trailing slash.
QString appDir();

// Values the installer writes into <application directory>/installation.ini.
// The file is private to its owner and is never logged.
struct InstallationSettings
{
    QString databasePassword;
    QString scrambleKey;
    QString driveRoot;
    int localPort = 5432;
    // PEM file with the certificate authorities trusted for the Telematik
    // connector (optional; empty: the system's authorities).
    QString connectorCaFile;
};

// Reads installation.ini once. Returns false and a German explanation when the
// file is missing, unreadable or incomplete.
bool loadInstallation(QString *errorText);

// The loaded settings. Loads them on first use and throws std::runtime_error
// with the German explanation when that fails.
const InstallationSettings &installation();

// Forgets what was loaded, so the next call reads the file again (tests).
void resetInstallation();

/*
 * Finds the application directory and reads the settings in its installation.ini, keeping them for
 * the life of the process. A load fills a local struct, checks it and stores it only when every
 * check has passed, so callers of installation() never see half-valid values. A failed load stores
 * nothing, and the next call reads the file again.
 */
#include "installation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <optional>
#include <stdexcept>

namespace {

std::optional<InstallationSettings> &cached()
{
    static std::optional<InstallationSettings> settings;
    return settings;
}

bool isPrintableAscii(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    }
    return true;
}

} // namespace

QString appDir()
{
    const QString fromEnv = qEnvironmentVariable("TARV_APP_DIR");
    QString dir = fromEnv.isEmpty() ? QCoreApplication::applicationDirPath() : fromEnv;
    dir = QDir::fromNativeSeparators(dir);
    // A lone "/" survives: "/opt/app//" becomes "/opt/app", but "/" stays.
    while (dir.size() > 1 && dir.endsWith('/'))
        dir.chop(1);
    return dir;
}

bool loadInstallation(QString *errorText)
{
    // A later change to the file or to TARV_APP_DIR has no effect until resetInstallation().
    if (cached())
        return true;

    const QString path = appDir() + "/installation.ini";
    auto fail = [&](const QString &reason) {
        if (errorText)
            *errorText = QString("Die Installationseinstellungen konnten nicht gelesen werden (%1):\n%2\n\n"
                                 "Bitte führen Sie die Installation erneut aus.")
                             .arg(path, reason);
        return false;
    };

    // Checked first because QSettings reports no error for a missing file.
    const QFileInfo info(path);
    if (!info.exists())
        return fail("Die Datei fehlt.");
    if (!info.isReadable())
        return fail("Die Datei ist nicht lesbar.");

    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        return fail("Die Datei ist beschädigt.");

    InstallationSettings s;
    s.databasePassword = ini.value("database_password").toString();
    s.scrambleKey = ini.value("scramble_key").toString();
    s.driveRoot = QDir::fromNativeSeparators(ini.value("drive_root").toString());
    while (s.driveRoot.size() > 1 && s.driveRoot.endsWith('/'))
        s.driveRoot.chop(1);
    // A missing port gives 5432; text such as "abc" clears portOk.
    bool portOk = true;
    const QVariant port = ini.value("local_port", 5432);
    s.localPort = port.toInt(&portOk);
    s.connectorCaFile = ini.value("connector_ca_file").toString();

    if (s.databasePassword.isEmpty())
        return fail("Das Datenbank-Passwort fehlt.");
    // With ASCII only, 32 characters are also 32 bytes in UTF-8.
    if (s.scrambleKey.size() != 32 || !isPrintableAscii(s.scrambleKey))
        return fail("Der Schlüssel muss aus genau 32 druckbaren ASCII-Zeichen bestehen.");
    if (s.driveRoot.isEmpty())
        return fail("Das Stammverzeichnis (drive_root) fehlt.");
    if (!portOk || s.localPort <= 0 || s.localPort > 65535)
        return fail("Der Port des lokalen Servers ist ungültig.");

    cached() = s;
    return true;
}

const InstallationSettings &installation()
{
    QString error;
    if (!loadInstallation(&error))
        throw std::runtime_error(error.toStdString());
    return *cached();
}

// References handed out by installation() dangle after this.
void resetInstallation()
{
    cached().reset();
}

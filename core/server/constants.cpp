/*
 * Derives paths and database values from the installation settings at each call; a driveRoot of
 * "/mnt/c" gives "/mnt/c/Tarv_Export_Files/" for exports.
 */
#include "constants.h"

#include "installation.h"

QString DATABASE_PASSWORD()
{
    return installation().databasePassword;
}

QString DRIVE_ROOT()
{
    return installation().driveRoot + "/";
}

QString EXPORT_DIR()
{
    return DRIVE_ROOT() + "Tarv_Export_Files/";
}

QString CARD_READER_DIR()
{
    return DRIVE_ROOT() + "ProgramData/Cherry";
}

int LOCAL_SERVER_PORT()
{
    return installation().localPort;
}

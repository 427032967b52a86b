#pragma once

#include <QString>

// Product name: main window title and the installation folder under the drive root.
inline const QString APP_NAME = QStringLiteral("Tarv");

// Values that depend on the installation (installation.ini) and so are read at
// run time rather than compiled in.
QString DATABASE_PASSWORD();  // password of the PostgreSQL user "postgres"
QString DRIVE_ROOT();         // stands for the root of drive C, with a trailing "/"
QString EXPORT_DIR();         // DRIVE_ROOT + "Tarv_Export_Files/"
QString CARD_READER_DIR();    // DRIVE_ROOT + "ProgramData/Cherry"
int LOCAL_SERVER_PORT();      // port of the local PostgreSQL server

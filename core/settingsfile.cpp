#include "settingsfile.h"

#include "installation.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

#include <stdexcept>

SettingsFile::SettingsFile(const QString &connectionName, const QString &createTable)
    : connectionName(connectionName), createTable(createTable)
{
    open();
}

SettingsFile::~SettingsFile()
{
    if (db.isOpen())
        db.close();
}

QSqlDatabase SettingsFile::connection()
{
    // A connection removed from the registry leaves this handle closed too.
    if (!db.isOpen())
        open();
    return db;
}

void SettingsFile::open()
{
    if (QSqlDatabase::contains(connectionName))
        db = QSqlDatabase::database(connectionName, false);
    else
        db = QSqlDatabase::addDatabase("QSQLITE", connectionName);

    // The file holds the server and connector settings: private to its owner,
    // from its creation on (SQLite gives its journals the same rights).
    const QString path = appDir() + "/tarv_system_settings.db";
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!QFile::exists(path)) {
        QFile file(path);
        file.open(QIODevice::WriteOnly, ownerOnly);
    } else if (QFile::permissions(path) & ~(ownerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser)) {
        QFile::setPermissions(path, ownerOnly);
    }
    db.setDatabaseName(path);
    if (!db.open())
        throw std::runtime_error("Unable to open the database: " + db.lastError().text().toStdString());

    QSqlQuery query(db);
    if (!query.exec(createTable))
        throw std::runtime_error("Unable to create the table: " + query.lastError().text().toStdString());
}

/*
 * Opens one SQLite file under a named Qt connection and makes sure its table exists. The
 * connection is looked up by name at each use, so holders of the same name share its open or
 * closed state.
 */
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
    // The false keeps Qt from opening a closed connection just to close it.
    QSqlDatabase::database(connectionName, false).close();
}

QSqlDatabase SettingsFile::connection()
{
    if (!QSqlDatabase::database(connectionName, false).isOpen())
        open();
    return QSqlDatabase::database(connectionName, false);
}

void SettingsFile::open()
{
    QSqlDatabase db = QSqlDatabase::contains(connectionName) ? QSqlDatabase::database(connectionName, false)
                                                             : QSqlDatabase::addDatabase("QSQLITE", connectionName);

    // The file holds the server and connector settings: private to its owner,
    // from its creation on (SQLite gives its journals the same rights).
    const QString path = appDir() + "/tarv_system_settings.db";
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // Created before SQLite opens it, because SQLite would apply its own default rights; it takes
    // the empty file as a new database.
    if (!QFile::exists(path)) {
        QFile file(path);
        file.open(QIODevice::WriteOnly, ownerOnly);
    } else if (QFile::permissions(path) & ~(ownerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser)) {
        // Reached when group or others have any right, or when the owner may execute.
        QFile::setPermissions(path, ownerOnly);
    }
    db.setDatabaseName(path);
    if (!db.open())
        throw std::runtime_error("Unable to open the database: " + db.lastError().text().toStdString());

    QSqlQuery query(db);
    if (!query.exec(createTable))
        throw std::runtime_error("Unable to create the table: " + query.lastError().text().toStdString());
}

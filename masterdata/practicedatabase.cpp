/*
 * Looks up the chosen database at each call, so a changed choice applies from the next call on.
 */
#include "practicedatabase.h"

#include "appsettings.h"
#include "databaseconnection.h"

void openPracticeDatabase()
{
    DatabaseConnection::instance().openDatabase(AppSettings::value("database_selected").toString(), QString());
}

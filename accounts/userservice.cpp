/*
 * Sits between the account screens and table users: it turns a query row into a UserModel, makes a
 * password update that changed no row an error, and rewrites values of the older form. Screens
 * start with readLatestUser, which hands them the service for later use, and call
 * upgradeAfterCheck once the typed input has matched. The upgrade does not need the typed text; it
 * works from the stored values alone and leaves hashed ones as they are.
 */
#include "userservice.h"

#include "busy.h"
#include "messagebox.h"
#include "scramble.h"
#include "uservalue.h"

#include <QDate>
#include <QDebug>
#include <QSqlRecord>

#include <stdexcept>

namespace {

QString dateText(const QVariant &value)
{
    // Rows of the older form may still come from a date column.
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    return value.toString();
}

// An empty older value stays empty: there is nothing to protect.
QString upgradedText(const QString &stored)
{
    if (isCurrentUserValue(stored) || stored.isEmpty())
        return stored;
    // Hash the clear text, not the scrambled one: later checks hash what the user types.
    return protectUserValue(unscrambleText(stored, userScrambleKey()));
}

// Older dates are not scrambled, so they are hashed as they stand; matchesUserDate later hashes
// the typed date as yyyy-MM-dd text.
QString upgradedDate(const QString &stored)
{
    if (isCurrentUserValue(stored) || stored.isEmpty())
        return stored;
    return protectUserValue(stored);
}

} // namespace

UserService::UserService() = default;

void UserService::save(const UserModel &user)
{
    repository.insert(user);
}

void UserService::updatePassword(const UserModel &user)
{
    const int changed = repository.updatePassword(user);
    if (changed < 1)
        throw std::runtime_error("Error when registration: no stored password was found to replace");
}

UserModel UserService::getLatest()
{
    QSqlQuery query = repository.getLatest();
    UserModel user;
    // next() moves onto the first row; without one, the default user with id 0 tells the caller
    // that the table is empty.
    if (!query.next())
        return user;
    const QSqlRecord record = query.record();
    user.setId(query.value(record.indexOf("id")).toInt());
    user.setPassword(query.value(record.indexOf("password")).toString());
    user.setVornameGrossvaters(query.value(record.indexOf("vorname_grossvaters")).toString());
    user.setPassnummerZiffern(query.value(record.indexOf("passnummer_ziffern")).toString());
    user.setGeburtsdatumMutter(dateText(query.value(record.indexOf("geburtsdatum_mutter"))));
    return user;
}

UserModel UserService::upgradeStoredValues(const UserModel &user)
{
    UserModel upgraded = user;
    upgraded.setPassword(upgradedText(user.password()));
    upgraded.setVornameGrossvaters(upgradedText(user.vornameGrossvaters()));
    upgraded.setPassnummerZiffern(upgradedText(user.passnummerZiffern()));
    upgraded.setGeburtsdatumMutter(upgradedDate(user.geburtsdatumMutter()));
    // A row whose values are all hashed or empty comes out equal, so it causes no write.
    const bool changed = upgraded.password() != user.password()
        || upgraded.vornameGrossvaters() != user.vornameGrossvaters()
        || upgraded.passnummerZiffern() != user.passnummerZiffern()
        || upgraded.geburtsdatumMutter() != user.geburtsdatumMutter();
    if (changed)
        repository.updateStoredValues(upgraded);
    return upgraded;
}

LatestUser readLatestUser()
{
    LatestUser latest;
    try {
        // When only the read throws, service is already set while user keeps id 0 and error tells
        // why.
        latest.service = std::make_unique<UserService>();
        latest.user = latest.service->getLatest();
    } catch (const std::exception &e) {
        latest.error = errorText(e);
    }
    return latest;
}

UserModel upgradeAfterCheck(UserService &service, const UserModel &user)
{
    BusyCursor busy;
    try {
        return service.upgradeStoredValues(user);
    } catch (const std::runtime_error &e) {
        qWarning() << "Could not upgrade the stored sign-in values:" << errorText(e);
        return user;
    }
}

#pragma once

#include "usermodel.h"
#include "userrepository.h"

#include <QString>

#include <memory>

// What the account screens use of table users.
class UserService
{
public:
    UserService();

    void save(const UserModel &user);
    // Throws when no row was changed, so a caller never reports a new
    // password that was not stored.
    void updatePassword(const UserModel &user);
    // The newest row; id 0 when the table is empty.
    UserModel getLatest();
    // Rewrites values still in the older scrambled form as hashes.
    UserModel upgradeStoredValues(const UserModel &user);

private:
    UserRepository repository;
};

// What an account screen reads when it is built.
struct LatestUser
{
    std::unique_ptr<UserService> service; // null when the system database could not be opened
    UserModel user;                       // the newest row; id 0 when there is none or it could not be read
    QString error;                        // the failure's text; empty when both steps worked
};

// Opens the system database and reads the newest row. A failure is returned
// as text, so the screen can show it and go on with the default record.
LatestUser readLatestUser();

// After a successful check: rewrites values still in the older form. A
// failure is only logged; the check stands and the next one tries again.
UserModel upgradeAfterCheck(UserService &service, const UserModel &user);

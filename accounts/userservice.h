#pragma once

#include "usermodel.h"
#include "userrepository.h"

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

// True when any of the four values is still in the older form.
bool hasOlderUserValues(const UserModel &user);

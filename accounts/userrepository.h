#pragma once

#include "usermodel.h"

#include <QSqlQuery>

// Table users of the system database, on the shared connection.
class UserRepository
{
public:
    // Points the shared connection at qs_revuv_system; throws when it cannot
    // be opened.
    UserRepository();

    void insert(const UserModel &user);
    // Returns the number of rows changed.
    int updatePassword(const UserModel &user);
    int updateStoredValues(const UserModel &user);
    // The newest row, positioned before it.
    QSqlQuery getLatest();
};

/*
 * Declares the page that takes a new password twice and writes it to the users row read at
 * construction.
 */
#pragma once

#include "messagebox.h"
#include "usermodel.h"

#include <QWidget>

#include <memory>
#include <vector>

class IMainWindow;
class UserService;

namespace Ui {
class PasswordReset;
}

// Stores a new practice password after the recovery answers were right.
class PasswordReset : public QWidget
{
    Q_OBJECT

public:
    explicit PasswordReset(QWidget *parent = nullptr);
    ~PasswordReset() override;

    void resetPassword();

private:
    void request();

    std::vector<RequiredFieldRule> rules;
    std::unique_ptr<Ui::PasswordReset> ui;
    IMainWindow *mainWindow = nullptr;
    std::unique_ptr<UserService> service;
    UserModel user;
    // Text of a failed read at construction; while it is not empty, resetPassword refuses to
    // write.
    QString readError;
};

#pragma once

#include "messagebox.h"
#include "usermodel.h"

#include <QWidget>

#include <memory>
#include <vector>

class IMainWindow;
class UserService;

namespace Ui {
class Login;
}

// Sign-in with the practice password (the newest row of table users).
class Login : public QWidget
{
    Q_OBJECT

public:
    explicit Login(QWidget *parent = nullptr);
    ~Login() override;

    void checkPassword();

private:
    void signIn();

    std::vector<RequiredFieldRule> rules;
    std::unique_ptr<Ui::Login> ui;
    IMainWindow *mainWindow = nullptr;
    std::unique_ptr<UserService> service;
    UserModel user;
    // Set when the table could not be read: then nobody may sign in or
    // register from this screen.
    bool readFailed = false;
};

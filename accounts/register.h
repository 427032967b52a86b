/*
 * Declares the page that stores the first password and its three recovery answers as one new users
 * row.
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
class Register;
}

// Sets the practice password and the three recovery answers.
class Register : public QWidget
{
    Q_OBJECT

public:
    explicit Register(QWidget *parent = nullptr);
    ~Register() override;

    UserModel buildUser();
    void saveUser();

private:
    void signUp();

    std::vector<RequiredFieldRule> rules;
    std::unique_ptr<Ui::Register> ui;
    IMainWindow *mainWindow = nullptr;
    // Null after construction when the database could not be opened; saveUser then tries again.
    std::unique_ptr<UserService> service;
};

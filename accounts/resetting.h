#pragma once

#include "messagebox.h"
#include "usermodel.h"

#include <QWidget>

#include <memory>
#include <vector>

class IMainWindow;
class UserService;

namespace Ui {
class Resetting;
}

// Asks the three recovery answers before a new password may be set.
class Resetting : public QWidget
{
    Q_OBJECT

public:
    explicit Resetting(QWidget *parent = nullptr);
    ~Resetting() override;

    void checkAnswers();

private:
    void request();

    std::vector<RequiredFieldRule> rules;
    std::unique_ptr<Ui::Resetting> ui;
    IMainWindow *mainWindow = nullptr;
    std::unique_ptr<UserService> service;
    UserModel user;
};

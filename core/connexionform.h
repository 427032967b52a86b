#pragma once

#include "connexionmodel.h"
#include "messagebox.h"

#include <QDialog>

#include <vector>
#include <memory>

namespace Ui {
class ConnexionForm;
}

// Dialog for the network database server: host, port and whether the program
// starts on it by default. The caller checks and stores what it returns.
class ConnexionForm : public QDialog
{
    Q_OBJECT

public:
    explicit ConnexionForm(QWidget *parent = nullptr);
    ~ConnexionForm() override;

    void setFormData(ConnexionModel connexion);
    ConnexionModel getFormData();
    // The messages of every missing or invalid input (the required host, a
    // port from 1 to 65535), each followed by "\n"; empty when all is well.
    QString checkInput();

    std::vector<RequiredFieldRule> requiredFields;

signals:
    void dialogCompleted(DialogBottonEnum dialog_enum);

private:
    std::unique_ptr<Ui::ConnexionForm> ui;
};

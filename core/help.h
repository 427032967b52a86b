#pragma once

#include <QDialog>

namespace Ui {
class Help;
}

// The About dialog: product, version, maker and the use of Qt under the LGPL.
class Help : public QDialog
{
    Q_OBJECT

public:
    explicit Help(QWidget *parent = nullptr);
    ~Help() override;

private:
    Ui::Help *ui;
};

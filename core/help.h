#pragma once

#include <QDialog>

#include <memory>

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
    std::unique_ptr<Ui::Help> ui;
};

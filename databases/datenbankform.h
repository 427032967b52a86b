#pragma once

#include "qsdatabasemodel.h"

#include <QDialog>

#include <memory>

namespace Ui {
class DatenbankForm;
}

// Small modal dialog for the display name of a practice database, used both
// to create and to rename one. It checks nothing itself.
class DatenbankForm : public QDialog
{
    Q_OBJECT

public:
    explicit DatenbankForm(QWidget *parent = nullptr);
    ~DatenbankForm() override;

    QsDatabaseModel getFormData() const;
    void setFormData(const QsDatabaseModel &record);
    void clearFormData();

protected:
    // Each opening starts in the name field: the dialog is reused, and the
    // focus would otherwise stay on the button pressed last time.
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::DatenbankForm> ui;
};

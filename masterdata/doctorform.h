#pragma once

#include "staffform.h"

#include <QMap>

#include <memory>

namespace Ui {
class DoctorForm;
}

// Dialog of one psychotherapist: the person, the lifelong doctor number and
// the profile.
class DoctorForm : public StaffForm
{
    Q_OBJECT

public:
    explicit DoctorForm(QWidget *parent = nullptr);
    ~DoctorForm() override;

    void setFormData(DoctorModel record);
    DoctorModel getFormData() const;

    static const QMap<int, QString> &profileLabels();
    // Empty for a code without a profile.
    static QString profileLabel(int code);
    void fillProfileCombo(DoctorModel record);

private:
    std::unique_ptr<Ui::DoctorForm> ui;
};

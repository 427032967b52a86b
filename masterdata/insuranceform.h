#pragma once

#include "insurancemodel.h"
#include "masterdataform.h"

#include <memory>

namespace Ui {
class InsuranceForm;
}

// Dialog of one health insurer: its nine-digit IK and its name.
class InsuranceForm : public MasterDataForm
{
    Q_OBJECT

public:
    explicit InsuranceForm(QWidget *parent = nullptr);
    ~InsuranceForm() override;

    void setFormData(InsuranceModel record);
    InsuranceModel getFormData() const;

private:
    std::unique_ptr<Ui::InsuranceForm> ui;
};

#pragma once

#include "institutionmodel.h"
#include "masterdataform.h"

#include <QMap>

#include <memory>

namespace Ui {
class InstitutionForm;
}

// Dialog of one institution: contact data, address, registration numbers and
// the type of place of service. Name and BSNR are required.
class InstitutionForm : public MasterDataForm
{
    Q_OBJECT

public:
    explicit InstitutionForm(QWidget *parent = nullptr);
    ~InstitutionForm() override;

    void setFormData(InstitutionModel record);
    InstitutionModel getFormData() const;

    static const QMap<int, QString> &institutionTypeLabels();
    // Empty for a code without a type.
    static QString institutionTypeLabel(int code);
    void fillInstitutionTypeCombo(InstitutionModel record);

private:
    std::unique_ptr<Ui::InstitutionForm> ui;
};

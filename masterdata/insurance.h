#pragma once

#include "insuranceform.h"
#include "insuranceservice.h"
#include "masterdatalist.h"

// List pane of the health insurers: name, IK and whether it came with the
// database. Seed rows can be edited and deleted like any other.
class Insurance : public RecordList<InsuranceForm, InsuranceService>
{
    Q_OBJECT

public:
    explicit Insurance(QWidget *parent = nullptr);

public slots:
    void manageInsuranceDialog();
    void manageDeleteInsurance();
    void manageEditInsurance();

protected:
    QList<Row> readRows() override;
    // The IK must be nine digits.
    bool acceptInput(MasterDataForm *form) override;
};

/*
 * Builds the institutions pane on RecordList directly instead of StaffList, and so brings its own
 * readRows to turn records into table rows.
 */
#pragma once

#include "institutionform.h"
#include "institutionservice.h"
#include "masterdatalist.h"

// List pane of the institutions: name and address.
class Institution : public RecordList<InstitutionForm, InstitutionService>
{
    Q_OBJECT

public:
    explicit Institution(QWidget *parent = nullptr);

public slots:
    void manageInstitutionDialog();
    void manageDeleteInstitution();
    void manageEditInstitution();

protected:
    QList<Row> readRows() override;
};

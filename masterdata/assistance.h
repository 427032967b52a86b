/*
 * Binds AssistanceForm and AssistanceService into the StaffList template, so the pane itself
 * declares only a constructor and three slots.
 */
#pragma once

#include "personform.h"
#include "stafflist.h"
#include "staffservice.h"

// List pane of the assistants.
class Assistance : public StaffList<AssistanceForm, AssistanceService>
{
    Q_OBJECT

public:
    explicit Assistance(QWidget *parent = nullptr);

public slots:
    void manageAssistanceDialog();
    void manageDeleteAssistance();
    void manageEditAssistance();
};

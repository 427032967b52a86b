/*
 * Declares a pane that adds only its constructor and slots to StaffList, which is bound here to
 * the matching dialog and service.
 */
#pragma once

#include "personform.h"
#include "stafflist.h"
#include "staffservice.h"

// List pane of the monitoring staff.
class Monitoring : public StaffList<MonitoringForm, MonitoringService>
{
    Q_OBJECT

public:
    explicit Monitoring(QWidget *parent = nullptr);

public slots:
    void manageMonitoringDialog();
    void manageDeleteMonitoring();
    void manageEditMonitoring();
};

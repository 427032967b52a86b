/*
 * Plugs DoctorForm and DoctorService into StaffList and adds slots that forward to the entry
 * actions inherited from it.
 */
#pragma once

#include "doctorform.h"
#include "stafflist.h"
#include "staffservice.h"

// List pane of the psychotherapists.
class Doctor : public StaffList<DoctorForm, DoctorService>
{
    Q_OBJECT

public:
    explicit Doctor(QWidget *parent = nullptr);

public slots:
    void manageDoctorDialog();
    void manageDeleteDoctor();
    void manageEditDoctor();
};

/*
 * Plugs EmployeeForm and EmployeeService into StaffList and adds slots that forward to the entry
 * actions inherited from it.
 */
#pragma once

#include "personform.h"
#include "stafflist.h"
#include "staffservice.h"

// List pane of the employees.
class Employee : public StaffList<EmployeeForm, EmployeeService>
{
    Q_OBJECT

public:
    explicit Employee(QWidget *parent = nullptr);

public slots:
    void manageEmployeeDialog();
    void manageDeleteEmployee();
    void manageEditEmployee();
};

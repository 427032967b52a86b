#pragma once

#include "staffform.h"

#include <memory>

namespace Ui {
class PersonForm;
}

// The one layout of the assistant, employee and monitoring-staff dialogs.
class PersonForm : public StaffForm
{
    Q_OBJECT

public:
    ~PersonForm() override;

protected:
    PersonForm(QWidget *parent, const char *className);

private:
    std::unique_ptr<Ui::PersonForm> ui;
};

// A person dialog bound to its record type.
template<typename Model>
class PersonFormOf : public PersonForm
{
public:
    void setFormData(Model record)
    {
        fillPerson(record);
        fillInstitutions(record.institutionId());
    }

    Model getFormData() const
    {
        Model record;
        readPerson(record);
        return record;
    }

protected:
    using PersonForm::PersonForm;
};

// Dialog of one assistant.
class AssistanceForm : public PersonFormOf<AssistanceModel>
{
    Q_OBJECT

public:
    explicit AssistanceForm(QWidget *parent = nullptr) : PersonFormOf(parent, "AssistanceForm") {}
};

// Dialog of one employee.
class EmployeeForm : public PersonFormOf<EmployeeModel>
{
    Q_OBJECT

public:
    explicit EmployeeForm(QWidget *parent = nullptr) : PersonFormOf(parent, "EmployeeForm") {}
};

// Dialog of one member of the monitoring staff.
class MonitoringForm : public PersonFormOf<MonitoringModel>
{
    Q_OBJECT

public:
    explicit MonitoringForm(QWidget *parent = nullptr) : PersonFormOf(parent, "MonitoringForm") {}
};

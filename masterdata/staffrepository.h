#pragma once

#include "staffmodel.h"

#include <QSqlQuery>

// Statements on one staff table (doctors, assistances, employees or
// monitorings) of the selected practice database. Reading functions return
// the executed query, positioned before its first row.
template<typename Model>
class StaffRepository
{
public:
    // Opens the selected practice database; throws when it cannot.
    StaffRepository();

    QSqlQuery getAll();
    void insert(const Model &record);
    // Update and remove return the number of rows changed: 0 when no row
    // has the id (any more).
    int update(const Model &record);
    QSqlQuery getById(int id);
    // For psychotherapists the documentations left without one are then
    // marked incomplete (the hook of the documentation area); its failure is
    // reported like a failed delete, though the row stays deleted.
    int remove(int id);
};

class DoctorRepository : public StaffRepository<DoctorModel>
{
};

class AssistanceRepository : public StaffRepository<AssistanceModel>
{
};

class EmployeeRepository : public StaffRepository<EmployeeModel>
{
};

class MonitoringRepository : public StaffRepository<MonitoringModel>
{
};

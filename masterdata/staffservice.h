#pragma once

#include "staffmodel.h"
#include "staffrepository.h"

#include <QList>

// The one way to one kind of staff of the selected practice database.
// Failures arrive as std::runtime_error with the repository's text.
template<typename Model>
class StaffService
{
public:
    void save(const Model &record);
    // Update and remove: false when no row has the id (removed meanwhile);
    // nothing is then stored.
    bool update(const Model &record);
    bool remove(int id);
    // A default record (id 0) when no row has the id.
    Model getById(int id);
    // Ordered by family name.
    QList<Model> getAll();

private:
    // Constructed with the service: opens the selected practice database.
    StaffRepository<Model> repository;
};

class DoctorService : public StaffService<DoctorModel>
{
};

class AssistanceService : public StaffService<AssistanceModel>
{
};

class EmployeeService : public StaffService<EmployeeModel>
{
};

class MonitoringService : public StaffService<MonitoringModel>
{
};

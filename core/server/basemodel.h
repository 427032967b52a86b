#pragma once

#include <QDateTime>

// Base of the database records: the two audit timestamps every insert and
// update writes. Records read back from the database carry both null.
class BaseModel
{
public:
    BaseModel() = default;
    BaseModel(const BaseModel &) = default;
    BaseModel(BaseModel &&) = default;
    BaseModel &operator=(const BaseModel &) = default;
    BaseModel &operator=(BaseModel &&) = default;
    virtual ~BaseModel() = default;

    QDateTime sysCreated() const { return sys_created; }
    void setSysCreated(const QDateTime &value) { sys_created = value; }
    QDateTime sysUpdated() const { return sys_updated; }
    void setSysUpdated(const QDateTime &value) { sys_updated = value; }

private:
    QDateTime sys_created;
    QDateTime sys_updated;
};

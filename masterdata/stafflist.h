#pragma once

#include "masterdatalist.h"

// A staff list: family name, first name and title, by family name.
template<typename Form, typename Service>
class StaffList : public RecordList<Form, Service>
{
protected:
    using RecordList<Form, Service>::RecordList;

    QList<MasterDataList::Row> readRows() override
    {
        QList<MasterDataList::Row> rows;
        for (const auto &record : this->service.getAll())
            rows.append({record.id(), {record.familienname(), record.vorname(), record.titel()}});
        return rows;
    }
};

// Most boxes of a staff list are titled with the entity's label.
inline MasterDataListSpec titledWith(MasterDataListSpec spec, const QString &label)
{
    spec.headers = QStringList{"Name", "Vorname", "Titel"};
    spec.tableAlignedTop = true;
    spec.requiredTitleNew = spec.requiredTitleEdit = label;
    spec.newErrorTitle = spec.editErrorTitle = spec.deleteErrorTitle = label;
    spec.noRowTitle = spec.questionTitle = spec.successTitle = label;
    return spec;
}

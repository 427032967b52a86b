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
inline ListTexts titledWith(ListTexts texts, const QString &label)
{
    texts.headers = QStringList{"Name", "Vorname", "Titel"};
    texts.tableAlignedTop = true;
    texts.requiredTitleNew = texts.requiredTitleEdit = label;
    texts.newErrorTitle = texts.editErrorTitle = texts.deleteErrorTitle = label;
    texts.noRowTitle = texts.questionTitle = texts.successTitle = label;
    return texts;
}

#pragma once

#include "masterdataform.h"

#include <QDateTime>
#include <QSize>
#include <QSizePolicy>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class MasterDataList;
}

class QStandardItemModel;

// The texts and columns of one master-data list pane, with the few sizes in
// which the panes differ. Titles left empty become "Alert" in the boxes.
struct ListTexts
{
    const char *className;
    QSize designSize;
    QString heading = {};
    QString description = {};
    QSizePolicy::Policy tableVerticalPolicy;
    int tableMaxHeight; // QWIDGETSIZE_MAX: no limit
    bool tableAlignedTop = false;
    QStringList headers = {};

    QString listErrorTitle = {};
    QString newDialogTitle = {};
    QString editDialogTitle = {}; // also the title when the record to edit cannot be read
    QString requiredTitleNew = {};
    QString requiredTitleEdit = {};
    QString newErrorTitle = {}; // failures of the new-entry action, also of its save
    QString editErrorTitle = {};
    QString deleteErrorTitle = {};
    QString noRowText = {};
    QString noRowTitle = {};
    QString questionText = {};
    QString questionTitle = {};
    QString createdText = {};
    QString editedText = {};
    QString deletedText = {};
    QString successTitle = {};
    // The entry when it is no longer stored, e.g. "Die gewählte Institution".
    QString goneEntry = {};
};

// A list pane of the administration frame: the table of one entity with new,
// edit and delete. The list is loaded anew after every action, also a
// cancelled one, which leaves no row selected. An entry removed elsewhere
// meanwhile is told as such, also when it goes while its dialog is open.
class MasterDataList : public QWidget
{
    Q_OBJECT

public:
    ~MasterDataList() override;

public slots:
    void handleDoubleClick();

protected:
    struct Row
    {
        int id;
        QStringList cells;
    };

    MasterDataList(QWidget *parent, const ListTexts &texts);
    // Called by the concrete screen once its service exists.
    void start();

    // The actions behind the three buttons (each screen's own slots call them).
    void newEntry();
    void editEntry();
    void deleteEntry();

    virtual QList<Row> readRows() = 0;
    virtual MasterDataForm *createForm() = 0;
    // Fills the dialog from a new record (id 0) or the stored one; false when
    // the stored record could not be read (already reported), EntryGone when
    // it is no longer stored.
    virtual bool fillForm(MasterDataForm *form, int id) = 0;
    // Checks beyond the required fields; reports a refusal itself.
    virtual bool acceptInput(MasterDataForm *form);
    // Saves (id 0) or updates the record the dialog holds; false when the
    // record to update is no longer stored.
    virtual bool store(MasterDataForm *form, int id) = 0;
    // false when no row has the id any more.
    virtual bool removeRecord(int id) = 0;

    // Runs the read of a record to edit, which gives the id of the record
    // read: 0 when no row has it any more, which throws EntryGone. A failure
    // is shown titled with the edit dialog's title (false).
    bool readForEdit(const std::function<int()> &read);

private:
    void loadTable();
    void runAction(const std::function<void()> &action, bool needsRow, const QString &errorTitle);
    void runForm(int id);
    // gone: the record to update was no longer stored (the dialog is closed).
    void accept(MasterDataForm *form, int id, bool &gone);
    bool hasSelectedRow() const;
    int selectedId() const;

    std::unique_ptr<Ui::MasterDataList> ui;
    const ListTexts &texts;
    QStandardItemModel *model = nullptr;
};

// The list pane of one entity with its dialog and service: records are
// read, filled in and stored the same way for all of them.
template<typename Form, typename Service>
class RecordList : public MasterDataList
{
protected:
    RecordList(QWidget *parent, const ListTexts &texts) : MasterDataList(parent, texts) {}

    MasterDataForm *createForm() override { return new Form(this); }

    bool fillForm(MasterDataForm *form, int id) override
    {
        decltype(service.getById(0)) record;
        if (id != 0 && !readForEdit([&] {
                record = service.getById(id);
                return record.id();
            }))
            return false;
        static_cast<Form *>(form)->setFormData(record);
        return true;
    }

    bool store(MasterDataForm *form, int id) override
    {
        auto record = static_cast<Form *>(form)->getFormData();
        if (id == 0) {
            record.setSysCreated(QDateTime::currentDateTime());
            service.save(record);
            return true;
        }
        record.setId(id);
        record.setSysUpdated(QDateTime::currentDateTime());
        return service.update(record);
    }

    bool removeRecord(int id) override { return service.remove(id); }

    // Constructed with the screen: opens the selected practice database.
    Service service;
};

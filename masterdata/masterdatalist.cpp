/*
 * Runs the table, the buttons and the dialog of a list pane, leaving the entity's own reads and
 * writes to virtual methods. A button click goes through runAction to newEntry, editEntry or
 * deleteEntry; the first two share runForm, where the dialog's save signal leads to accept and
 * from there to store. Id 0 stands for a new entry all along this path. An entry that has vanished
 * is raised as EntryGone and travels up to runOnListEntry.
 */
#include "masterdatalist.h"
#include "ui_masterdatalist.h"

#include "appearance.h"
#include "listtables.h"

#include <QScopeGuard>
#include <QStandardItemModel>

// Only a reference to the texts is kept, so the object passed in must outlive the pane.
MasterDataList::MasterDataList(QWidget *parent, const ListTexts &texts)
    : QWidget(parent), ui(new Ui::MasterDataList), texts(texts)
{
    setObjectName(texts.className);
    ui->setupUi(this);
    resize(texts.designSize);
    ui->label->setText(texts.heading);
    ui->label_2->setText(texts.description);
    // The form description cannot carry font weights.
    setFontWeight({ui->label, ui->btn_neu, ui->btn_delete}, QFont::DemiBold);
    QSizePolicy policy(QSizePolicy::Expanding, texts.tableVerticalPolicy);
    ui->table_data->setSizePolicy(policy);
    ui->table_data->setMaximumSize(QWIDGETSIZE_MAX, texts.tableMaxHeight);
    if (texts.tableAlignedTop)
        ui->verticalLayout_18->setAlignment(ui->table_data, Qt::AlignTop);
}

MasterDataList::~MasterDataList() = default;

// Cannot be part of the constructor: loadTable calls the pure virtual readRows, which needs the
// derived object and its service.
void MasterDataList::start()
{
    loadTable();
    connect(ui->table_data, &QTableView::doubleClicked, this, &MasterDataList::handleDoubleClick);
    connect(ui->btn_neu, &QPushButton::clicked, this,
            [this] { runAction([this] { newEntry(); }, false, texts.newErrorTitle); });
    connect(ui->btn_delete, &QPushButton::clicked, this,
            [this] { runAction([this] { deleteEntry(); }, true, texts.deleteErrorTitle); });
    connect(ui->btn_edit, &QPushButton::clicked, this,
            [this] { runAction([this] { editEntry(); }, true, texts.editErrorTitle); });
}

bool MasterDataList::hasSelectedRow() const
{
    return selectedRow(ui->table_data).isValid();
}

int MasterDataList::selectedId() const
{
    // Without a valid index this gives 0, which runForm would take for a new entry, so runAction
    // checks for a row first.
    return selectedRow(ui->table_data).data(Qt::UserRole).toInt();
}

void MasterDataList::loadTable()
{
    // The rows are read before any model is built, so a failed read leaves the table as it was.
    QList<Row> rows;
    if (!runShowingFailure(texts.listErrorTitle, [&] { rows = readRows(); }))
        return;

    auto *newModel = new QStandardItemModel(int(rows.size()), int(texts.headers.size()), this);
    newModel->setHorizontalHeaderLabels(texts.headers);
    for (int row = 0; row < rows.size(); ++row) {
        const QStringList &cells = rows.at(row).cells;
        for (int column = 0; column < cells.size(); ++column)
            newModel->setItem(row, column, new QStandardItem(cells.at(column)));
        // The id travels with the first cell, so each row must have at least one cell; without it
        // item() would return null.
        newModel->item(row, 0)->setData(rows.at(row).id, Qt::UserRole);
    }

    replaceListModel(ui->table_data, model, newModel);
}

void MasterDataList::handleDoubleClick()
{
    // Going through the button gives a double click the same row check and error title as a click
    // on edit.
    ui->btn_edit->click();
}

void MasterDataList::runAction(const std::function<void()> &action, bool needsRow, const QString &errorTitle)
{
    if (needsRow && !hasSelectedRow()) {
        showBox(QMessageBox::Warning, texts.noRowText, texts.noRowTitle);
        return;
    }
    if (runOnListEntry(errorTitle, action, [this] { loadTable(); }))
        loadTable();
}

void MasterDataList::newEntry()
{
    runForm(0);
}

void MasterDataList::editEntry()
{
    runForm(selectedId());
}

void MasterDataList::deleteEntry()
{
    // Taken before the question is shown, so the answer applies to the row that was selected when
    // the deletion was asked for.
    const int id = selectedId();
    // Enter must not delete by accident.
    if (showBox(QMessageBox::Question, texts.questionText, texts.questionTitle, QMessageBox::Yes | QMessageBox::Cancel,
                QMessageBox::Cancel)
        != QMessageBox::Yes)
        return;
    if (!removeRecord(id))
        throw EntryGone(texts.goneEntry);
    showBox(QMessageBox::Information, texts.deletedText, texts.successTitle);
}

bool MasterDataList::acceptInput(MasterDataForm *)
{
    return true;
}

bool MasterDataList::readForEdit(const std::function<int()> &read)
{
    // A failed read returns before the check for 0, otherwise it would also be told as a removed
    // entry. For example, id 7 without a row reads as 0 and throws, while a stored row reads as 7
    // and returns true.
    int readId = 0;
    if (!runShowingFailure(texts.editDialogTitle, [&] { readId = read(); }))
        return false;
    // The services answer an id without a row with an empty record.
    if (readId == 0)
        throw EntryGone(texts.goneEntry);
    return true;
}

void MasterDataList::runForm(int id)
{
    // The list is the form's parent; the form goes once this click is handled.
    MasterDataForm *form = createForm();
    // The guard covers each way out, including the early return and exceptions from fillForm.
    const auto cleanup = qScopeGuard([form] { form->deleteLater(); });
    form->setWindowTitle(id == 0 ? texts.newDialogTitle : texts.editDialogTitle);
    if (!fillForm(form, id))
        return;
    // Set by accept through the reference captured below, because an exception should not be
    // thrown through the dialog's event loop.
    bool gone = false;
    const QMetaObject::Connection completed =
        connect(form, &MasterDataForm::dialogCompleted, this, [this, dialog = form, id, &gone](DialogBottonEnum value) {
            if (value == DialogBottonEnum::Save)
                accept(dialog, id, gone);
        });
    form->exec();
    // The form lives on until its deferred deletion, but the lambda refers to the local gone, so
    // the connection must end before this method does.
    disconnect(completed);
    // Told once the dialog has gone, over the list loaded anew.
    if (gone)
        throw EntryGone(texts.goneEntry);
}

// The checks run from cheap to final: required fields, the screen's own check, then the store. A
// return before close() leaves the dialog open with its input.
void MasterDataList::accept(MasterDataForm *form, int id, bool &gone)
{
    const QString missing = validateRequiredFields(form, form->requiredFields);
    if (!missing.isEmpty()) {
        showBox(QMessageBox::Critical, missing, id == 0 ? texts.requiredTitleNew : texts.requiredTitleEdit);
        return;
    }
    if (!acceptInput(form))
        return;
    // This runs inside the dialog's event loop, so a failed store is reported
    // here; the dialog stays open with the input for another try.
    bool stored = false;
    // stored stays false on a failure too, so the result of the call must be checked first; only
    // then does false mean that the row was gone.
    if (!runShowingFailure(id == 0 ? texts.newErrorTitle : texts.editErrorTitle, [&] { stored = store(form, id); }))
        return;
    // exec() returns only after this slot has finished, so gone is set in time for runForm and the
    // success box appears before the list is reloaded.
    form->close();
    // The entry was removed while its dialog was open: there is nothing left
    // to store the input in.
    if (!stored) {
        gone = true;
        return;
    }
    showBox(QMessageBox::Information, id == 0 ? texts.createdText : texts.editedText, texts.successTitle);
}

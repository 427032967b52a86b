#include "listtables.h"

#include "messagebox.h"

#include <QDebug>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStandardItemModel>
#include <QTableView>

void setupListTable(QTableView *table)
{
    table->verticalHeader()->hide();
    table->horizontalHeader()->setHighlightSections(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // No column gets narrower than the widest heading: a narrow window
    // scrolls the list sideways instead of cutting its headings off.
    int widestHeading = 0;
    for (int section = 0; section < table->horizontalHeader()->count(); ++section)
        widestHeading = qMax(widestHeading, table->horizontalHeader()->sectionSizeHint(section));
    if (widestHeading > 0)
        table->horizontalHeader()->setMinimumSectionSize(widestHeading);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setShowGrid(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Every action takes one row: the one shown selected.
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Only a selected row is filled. The cell that keeps the keyboard focus
    // without being selected (after a reload, after Ctrl+click) would be
    // filled by the platform's style in a blue close to the selection's and
    // look chosen: it gets a thin dotted frame instead.
    table->setStyleSheet("QTableView { outline: 1px dotted #707070; }"
                         " QTableView::item:focus { background-color: transparent; }"
                         " QTableView::item:selected { background-color: #dfe6ff; color: black; }");
}

QModelIndex selectedRow(const QTableView *table)
{
    const QItemSelectionModel *selection = table->selectionModel();
    if (!selection)
        return {};
    const QModelIndexList rows = selection->selectedRows(0);
    return rows.size() == 1 ? rows.first() : QModelIndex();
}

void replaceListModel(QTableView *table, QStandardItemModel *&model, QStandardItemModel *newModel)
{
    QItemSelectionModel *oldSelection = table->selectionModel();
    table->setModel(newModel);
    // Later: a click on the old table may still be on its way up the stack.
    if (oldSelection)
        oldSelection->deleteLater();
    if (model)
        model->deleteLater();
    model = newModel;
    setupListTable(table);
}

EntryGone::EntryGone(const QString &what)
    : EntryGone(what
                    + " ist nicht mehr vorhanden: Der Eintrag wurde inzwischen gelöscht, vermutlich an einem anderen "
                      "Arbeitsplatz. Es wurde nichts gespeichert.",
                false)
{
}

EntryGone::EntryGone(const QString &text, bool ownWords) : std::runtime_error(text.toStdString()), ownWords(ownWords)
{
}

EntryGone EntryGone::inOwnWords(const QString &text)
{
    return EntryGone(text, true);
}

bool runOnListEntry(const QString &title, const std::function<void()> &action, const std::function<void()> &reload)
{
    try {
        action();
        return true;
    } catch (const EntryGone &gone) {
        qInfo() << "A list action found its entry removed meanwhile; the list is loaded anew";
        // The user reads the message over the list as it is now.
        reload();
        if (gone.toldInOwnWords())
            showFailure(gone, title);
        else
            showBox(QMessageBox::Warning, errorText(gone) + " Die Liste wurde neu geladen.", title);
        return false;
    } catch (const std::exception &e) {
        showFailure(e, title);
        return false;
    }
}

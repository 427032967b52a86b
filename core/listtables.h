#pragma once

#include <QModelIndex>
#include <QString>

#include <functional>
#include <stdexcept>

class QStandardItemModel;
class QTableView;

// The look and behaviour of the program's list tables: one whole row is
// selected at a time, nothing is edited in place, the columns share the width.
void setupListTable(QTableView *table);

// The row the table shows selected, as the index of its first column (which
// holds the record's id); invalid when none is. The actions on a list take
// this row however the user reached it (mouse, arrow keys, typing), never
// one remembered from an earlier click.
QModelIndex selectedRow(const QTableView *table);

// Shows a freshly filled model in a list table with the list look above. The
// table's previous model (held in model, which then holds the new one) and
// its selection model are freed.
void replaceListModel(QTableView *table, QStandardItemModel *&model, QStandardItemModel *newModel);

// The entry a list action took is no longer stored: it was removed, as a rule
// at another workstation, after the list was loaded. what names the entry as
// the subject of a sentence, e.g. "Die gewählte Institution".
class EntryGone : public std::runtime_error
{
public:
    explicit EntryGone(const QString &what);
    // Told in the list's own words, where it has always said so itself
    // (e.g. "Die ausgewählte Datenbank existiert nicht!").
    static EntryGone inOwnWords(const QString &text);
    bool toldInOwnWords() const { return ownWords; }

private:
    EntryGone(const QString &text, bool ownWords);
    bool ownWords = false;
};

// Runs an action of a list on one of its entries. An entry found gone
// (EntryGone) has the list loaded anew by reload, and then the user is told
// so under the title (in the list's own words as a failure is shown); any
// other failure is shown under the title as runShowingFailure does. true
// when the action ran through.
bool runOnListEntry(const QString &title, const std::function<void()> &action, const std::function<void()> &reload);

#pragma once

#include <QModelIndex>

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

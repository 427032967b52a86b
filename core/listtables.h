#pragma once

class QStandardItemModel;
class QTableView;

// The look and behaviour of the program's list tables: whole rows are
// selected, nothing is edited in place, the columns share the width.
void setupListTable(QTableView *table);

// Shows a freshly filled model in a list table with the list look above. The
// table's previous model (held in model, which then holds the new one) and
// its selection model are freed.
void replaceListModel(QTableView *table, QStandardItemModel *&model, QStandardItemModel *newModel);

#pragma once

#include <QStyledItemDelegate>

// Paints the rows of the review tree through a ControlTreeView: a book and
// a status dot for a case, a person for its patient.
class CompositeItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

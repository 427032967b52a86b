/*
 * Draws a tree row by filling a fresh ControlTreeView from the index and rendering it into the
 * cell. An index with a parent is drawn as a patient, one without as a case.
 */
#include "compositeitemdelegate.h"

#include "controltreeview.h"
#include "fontawesome.h"

#include <QPainter>

void CompositeItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    painter->save();
    ControlTreeView row;
    row.setLabel(index.data(Qt::DisplayRole).toString(), option.state.testFlag(QStyle::State_Selected));
    if (index.parent().isValid()) {
        row.setGlyph(FontAwesome::icon(QString(QChar(0xF007)))); // a person
        row.hideStatus();
    } else {
        row.setGlyph(FontAwesome::icon(QString(QChar(0xF02D)))); // a book
    }
    const QVariant data = index.data(Qt::UserRole);
    if (data.canConvert<QVariantMap>()) {
        const QVariantMap map = data.toMap();
        // A map without "complete", such as that of a patient row, leaves the status colour alone.
        if (map.contains("complete"))
            row.setStatusColor(map.value("complete").toBool() ? "#008000" : "#E1A624");
    }
    row.resize(option.rect.size());
    // The row is rendered at the painter's origin, so the origin moves to the cell first;
    // restore() takes it back.
    painter->translate(option.rect.topLeft());
    row.render(painter, QPoint(0, 0), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    painter->restore();
}

QSize CompositeItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Every row has the same height, whatever it shows.
    return QSize(option.rect.width(), 30);
}

#include "clickablewidget.h"

#include <QMouseEvent>

ClickableWidget::ClickableWidget(QWidget *parent)
    : QWidget(parent)
{
    // Tiles are coloured by style sheets; a plain QWidget subclass would not paint them.
    setAttribute(Qt::WA_StyledBackground, true);
}

void ClickableWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit clicked();
}

/*
 * Fills and styles the widgets of one tree row from what the caller passes in, and keeps no state
 * beyond those widgets.
 */
#include "controltreeview.h"
#include "ui_controltreeview.h"

#include "fontawesome.h"

ControlTreeView::ControlTreeView(QWidget *parent) : QWidget(parent), ui(new Ui::ControlTreeView)
{
    ui->setupUi(this);
}

ControlTreeView::~ControlTreeView() = default;

void ControlTreeView::setLabel(const QString &text, bool selected)
{
    ui->tree_view_label->setText(text);
    // Both cases set a colour, so a row filled again as unselected loses its highlight.
    ui->control_tree_view_container->setStyleSheet(selected ? "background-color: #dfe6ff;"
                                                             : "background-color: transparent;");
}

void ControlTreeView::setGlyph(const QString &glyph)
{
    ui->icon_line->setFont(FontAwesome::font(9));
    ui->icon_line->setText(glyph);
}

void ControlTreeView::setStatusColor(const QString &color)
{
    ui->round_fill->setStyleSheet("background-color: " + color + ";");
}

void ControlTreeView::hideStatus()
{
    ui->round_fill->hide();
}

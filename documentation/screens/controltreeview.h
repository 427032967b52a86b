#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace Ui {
class ControlTreeView;
}

// The look of one row of the review tree: glyph, status dot and text. The
// tree's delegate fills one for each cell it paints.
class ControlTreeView : public QWidget
{
    Q_OBJECT

public:
    explicit ControlTreeView(QWidget *parent = nullptr);
    ~ControlTreeView() override;

    void setLabel(const QString &text, bool selected);
    void setGlyph(const QString &glyph);
    void setStatusColor(const QString &color);
    void hideStatus();

private:
    std::unique_ptr<Ui::ControlTreeView> ui;
};

#pragma once

#include <QWidget>

class QMouseEvent;

// A plain widget that reports a left mouse press as clicked().
class ClickableWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ClickableWidget(QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

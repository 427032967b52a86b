#pragma once

#include <QObject>
#include <QString>

// Colours the named caption label of a tile while the mouse is over the tile
// and gives it leaveStyleSheet when the mouse leaves.
class HoverEventFilter : public QObject
{
    Q_OBJECT

public:
    HoverEventFilter(const QString &childName, const QString &hoverColor,
                     const QString &leaveStyleSheet, QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString childName;
    QString hoverColor;
    QString leaveStyleSheet;
};

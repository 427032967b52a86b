#pragma once

#include <QComboBox>

class QStyleOptionComboBox;

// A choice list whose entries are longer than the room a narrow window has
// for it: it asks for room for its longest entry, and where it gets less it
// shows the cut, its text ending in "…", with the whole text as its tool tip.
// Cut plainly, "Verhaltenstherapie, Kurzzeittherapie" would not tell the
// first short-term therapy from the second.
class ElidingComboBox : public QComboBox
{
public:
    explicit ElidingComboBox(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString shownText(const QStyleOptionComboBox &option) const;
    void updateToolTip();
};

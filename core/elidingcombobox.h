#pragma once

#include <QComboBox>

class QStyleOptionComboBox;

// A choice list whose entries are longer than the room a narrow window has
// for it: it asks for room for its longest entry, and where it gets less it
// shows the cut, its text ending in "…", with the whole text as its tool tip.
// Cut plainly, "Verhaltenstherapie, Kurzzeittherapie" would not tell the
// first short-term therapy from the second. An entry of several lines shows
// on one.
class ElidingComboBox : public QComboBox
{
public:
    explicit ElidingComboBox(QWidget *parent = nullptr);

    // However narrow its window, it keeps room for this text whole (the
    // entry it shows most often).
    void keepRoomFor(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Its size with room for a text this wide.
    QSize sizeFor(int textWidth) const;
    QString shownText(const QStyleOptionComboBox &option) const;
    void updateToolTip();
    void entriesChanged();

    // The width of the longest entry; -1 until measured again.
    mutable int widest = -1;
    QString keptWhole;
};

/*
 * Keeps two widths for the combo box: the widest entry, measured once and used for the preferred
 * size, and one chosen text that sets the minimum size. Changes to the entries, font or style
 * discard the measured width and ask the layout to query the sizes again. Painting and the tool
 * tip both take their text from shownText, so the tip appears exactly when the drawn text differs
 * from the entry.
 */
#include "elidingcombobox.h"

#include <QEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>

namespace {

// An entry as one line.
QString oneLine(QString text)
{
    return text.replace(QLatin1Char('\n'), QLatin1Char(' '));
}

} // namespace

ElidingComboBox::ElidingComboBox(QWidget *parent) : QComboBox(parent)
{
    connect(this, &QComboBox::currentTextChanged, this, &ElidingComboBox::updateToolTip);
    // The room asked for follows the entries.
    for (auto changed : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model(), changed, this, &ElidingComboBox::entriesChanged);
    connect(model(), &QAbstractItemModel::dataChanged, this, &ElidingComboBox::entriesChanged);
    connect(model(), &QAbstractItemModel::modelReset, this, &ElidingComboBox::entriesChanged);
}

QSize ElidingComboBox::sizeHint() const
{
    // Measured once per change: a diagnosis list has hundreds of entries.
    if (widest < 0) {
        // Starting from 0 also marks an empty list as measured, so it isn't taken for -1 again.
        widest = 0;
        for (int i = 0; i < count(); ++i)
            widest = std::max(widest, fontMetrics().horizontalAdvance(oneLine(itemText(i))));
    }
    // The height of 0 leaves the base class's height in force; only the width can grow.
    return QComboBox::sizeHint().expandedTo({sizeFor(widest).width(), 0});
}

void ElidingComboBox::keepRoomFor(const QString &text)
{
    keptWhole = oneLine(text);
    updateGeometry();
}

QSize ElidingComboBox::minimumSizeHint() const
{
    const QSize least = QComboBox::minimumSizeHint();
    if (keptWhole.isEmpty())
        return least;
    return least.expandedTo({sizeFor(fontMetrics().horizontalAdvance(keptWhole)).width(), 0});
}

QSize ElidingComboBox::sizeFor(int textWidth) const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The label is drawn a pixel in from each side.
    return style()->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(textWidth + 2, fontMetrics().height()), this);
}

void ElidingComboBox::changeEvent(QEvent *event)
{
    // The stored width is in pixels of the old font, so it can't outlive a font change.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        entriesChanged();
    QComboBox::changeEvent(event);
}

void ElidingComboBox::entriesChanged()
{
    widest = -1;
    updateGeometry();
}

void ElidingComboBox::paintEvent(QPaintEvent *)
{
    // As QComboBox paints itself, with the text cut to its room.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText = shownText(option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void ElidingComboBox::resizeEvent(QResizeEvent *event)
{
    QComboBox::resizeEvent(event);
    updateToolTip();
}

QString ElidingComboBox::shownText(const QStyleOptionComboBox &option) const
{
    QRect room = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // An icon takes its width and a gap of 4 from the text: with a 100 pixel field and a 16 pixel
    // icon, 80 remain, and the text is cut to 78.
    if (!option.currentIcon.isNull())
        room.setLeft(room.left() + option.iconSize.width() + 4);
    // The label is drawn a pixel in from each side.
    return fontMetrics().elidedText(oneLine(option.currentText), Qt::ElideRight, room.width() - 2);
}

void ElidingComboBox::updateToolTip()
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Both sides are compared as one line, so an entry with line breaks that fits gets no tip; a
    // cut entry's tip keeps its breaks.
    setToolTip(shownText(option) == oneLine(option.currentText) ? QString() : option.currentText);
}

/*
 * Sizes a label by its unwrapped text, so that a layout with room gives it the whole line and word
 * wrap sets in when the label gets less.
 */
#include "wrappinglabel.h"

WrappingLabel::WrappingLabel(QWidget *parent) : WrappingLabel(QString(), parent) {}

WrappingLabel::WrappingLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setWordWrap(true);
}

QSize WrappingLabel::sizeHint() const
{
    // A wrapping QLabel asks for a few lines even where one would fit.
    ensurePolished();
    // Without a wrap flag, only the text's own line breaks count here.
    const QRect lines = fontMetrics().boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX),
                                                   int(alignment()) | Qt::TextExpandTabs, text());
    const QMargins margins = contentsMargins();
    const int width = lines.width() + margins.left() + margins.right() + 2 * margin();
    return {width, heightForWidth(width)};
}

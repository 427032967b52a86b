#pragma once

#include <QLabel>

// A label that keeps to its lines where it has room for them and wraps where
// it has not: the inputs beside it stay in view, and it shows its whole text
// also where a form is narrow.
class WrappingLabel : public QLabel
{
public:
    explicit WrappingLabel(QWidget *parent = nullptr);
    WrappingLabel(const QString &text, QWidget *parent);

    QSize sizeHint() const override;
};

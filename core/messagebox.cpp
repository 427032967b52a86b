#include "messagebox.h"

#include "appearance.h"
#include "databaseconnection.h"
#include "workbeside.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDebug>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>

#include <algorithm>

namespace {

// A box grows with its text, past the screen and its buttons out of reach:
// a failure may carry megabytes of a server's output, or thousands of short
// lines. So a box shows at most this many characters, in lines that fill at
// most half the height of the screen's free area.
constexpr qsizetype longestBoxText = 3000;

// Where a text is cut to hold at most `limit` characters: at the end of a
// line, else at a blank, else right there (never inside a character).
qsizetype cutPosition(const QString &text, qsizetype limit)
{
    qsizetype end = text.lastIndexOf('\n', limit);
    if (end < limit / 2)
        end = text.lastIndexOf(' ', limit);
    if (end < limit / 2)
        end = text[limit - 1].isHighSurrogate() ? limit - 1 : limit;
    return end;
}

// A word (a path, a hash, a server's line) wider than the screen leaves a box
// it cannot wrap in, and runs off its edge unseen. Such a word gets places to
// break (zero-width spaces) in pieces of `room` width; shorter words, which a
// box can show by growing, stay as they are.
QString breakLongWords(const QString &text, const QFontMetrics &metrics, int widest, int room)
{
    QString broken;
    broken.reserve(text.size());
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && !text[end].isSpace())
            ++end;
        const QString word = text.mid(start, end - start);
        if (metrics.horizontalAdvance(word) <= widest) {
            broken += word;
        } else {
            int width = 0;
            for (qsizetype i = 0; i < word.size(); ++i) {
                const int step = metrics.horizontalAdvance(word[i]);
                // Never between the halves of a character.
                if (width + step > room && width > 0 && !word[i].isLowSurrogate()) {
                    broken += QChar(0x200B);
                    width = 0;
                }
                broken += word[i];
                width += step;
            }
        }
        while (end < text.size() && text[end].isSpace())
            broken += text[end++];
        start = end;
    }
    return broken;
}

// The text as the box shows it: a long one cut, with a note where the rest
// is. The whole text goes to the log.
QString boxText(const QString &whole, const QString &title, const QMessageBox &box)
{
    const QString note = "\n… (gekürzt; der ganze Text steht in der Protokolldatei)";
    // A box is about half as wide as the screen, 500 pixels at most; its
    // icon and margins take some of that from the text.
    const QRect available = box.screen()->availableGeometry();
    const QRect wrapped(0, 0, std::min(available.width() / 2, 500) - 100, QWIDGETSIZE_MAX);
    const int highest = available.height() / 2;
    auto height = [&box, &wrapped](const QString &shown) {
        return box.fontMetrics().boundingRect(wrapped, Qt::TextWordWrap, shown).height();
    };
    // Past twice the longest text shown the text is cut anyway: breaking
    // more of it would be wasted work.
    const int widest = available.width() - 150;
    const QString text = breakLongWords(whole.left(2 * longestBoxText), box.fontMetrics(), widest, wrapped.width())
                         + whole.mid(2 * longestBoxText);
    if (text.size() <= longestBoxText && height(text) <= highest)
        return text;
    qWarning().noquote() << QString("The box \"%1\" shows its text cut short; the whole text:\n%2").arg(title, whole);
    qsizetype end = text.size() <= longestBoxText ? text.size() : cutPosition(text, longestBoxText);
    // Fewer lines, in the measure the text stands too high.
    for (int shown = height(text.left(end) + note); end > 1 && shown > highest; shown = height(text.left(end) + note))
        end = cutPosition(text, std::max<qsizetype>(1, end * highest / shown - 1));
    return text.left(end) + note;
}

} // namespace

QMessageBox *createMessageBox(int icon, const QString &text, const QString &title)
{
    auto *box = new QMessageBox();
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setText(boxText(text, title, *box));
    box->setIcon(static_cast<QMessageBox::Icon>(icon));
    box->setWindowIcon(appWindowIcon());
    box->setWindowTitle(title.isEmpty() ? QStringLiteral("Alert") : title);
    return box;
}

int showBox(int icon, const QString &text, const QString &title, QMessageBox::StandardButtons buttons,
            QMessageBox::StandardButton defaultButton)
{
    QMessageBox *box = createMessageBox(icon, text, title);
    box->setStandardButtons(buttons);
    if (defaultButton != QMessageBox::NoButton)
        box->setDefaultButton(defaultButton);
    return box->exec();
}

void showConnectionWarningsInBoxes()
{
    // Work beside a window (see WorkBeside) opens the shared connection too;
    // its box is the window's thread's.
    warnOfUnopenedDatabases([](const QString &text, const QString &title) {
        onMainThread([&] { showBox(QMessageBox::Warning, text, title); });
    });
}

void showFailure(const std::exception &error, const QString &title, QMessageBox::Icon icon)
{
    showBox(icon, errorText(error), title);
}

bool runShowingFailure(const QString &title, const std::function<void()> &work, QMessageBox::Icon icon)
{
    try {
        work();
        return true;
    } catch (const std::exception &e) {
        showFailure(e, title, icon);
        return false;
    }
}

QMessageBox *CustomMesssageBox::createMessageBox(int icon, const QString &text, const QString &title)
{
    return ::createMessageBox(icon, text, title);
}

namespace {

bool isFilled(QWidget *form, const RequiredFieldRule &rule)
{
    switch (static_cast<FormFieldKind>(rule.kind)) {
    case FormFieldKind::LineEdit: {
        auto *edit = form->findChild<QLineEdit *>(rule.objectName);
        return edit && !edit->text().isEmpty();
    }
    case FormFieldKind::ComboBox: {
        auto *combo = form->findChild<QComboBox *>(rule.objectName);
        return combo && !combo->currentText().isEmpty();
    }
    case FormFieldKind::RadioChoice: {
        auto *container = form->findChild<QWidget *>(rule.objectName);
        if (!container)
            return true;
        const auto buttons = container->findChildren<QRadioButton *>();
        for (QRadioButton *button : buttons) {
            if (button->isChecked())
                return true;
        }
        return false;
    }
    case FormFieldKind::CheckBox: {
        auto *box = form->findChild<QCheckBox *>(rule.objectName);
        return box && box->isChecked();
    }
    case FormFieldKind::DateEdit: {
        // After a refused typed date the field shows the date it held: that
        // one counts, as every date shown does.
        auto *edit = form->findChild<QDateEdit *>(rule.objectName);
        return edit && edit->date().isValid();
    }
    }
    return true; // unknown kinds are skipped
}

} // namespace

QString validateRequiredFields(QWidget *form, const std::vector<RequiredFieldRule> &rules)
{
    QString result;
    for (const RequiredFieldRule &rule : rules) {
        if (!isFilled(form, rule))
            result += rule.message + "\n";
    }
    return result;
}

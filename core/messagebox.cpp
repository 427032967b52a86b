#include "messagebox.h"

#include "appearance.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDebug>
#include <QLineEdit>
#include <QRadioButton>

namespace {

// A box grows with its text, past the screen and its buttons out of reach:
// a failure may carry megabytes of a server's output.
constexpr qsizetype longestBoxText = 3000;

// The text as a box shows it: a long one cut at the end of a line, with a
// note where the rest is. The whole text goes to the log.
QString boxText(const QString &text, const QString &title)
{
    if (text.size() <= longestBoxText)
        return text;
    qWarning().noquote() << QString("The box \"%1\" shows its text cut short; the whole text:\n%2").arg(title, text);
    qsizetype end = text.lastIndexOf('\n', longestBoxText);
    if (end < longestBoxText / 2)
        end = text.lastIndexOf(' ', longestBoxText);
    if (end < longestBoxText / 2)
        end = text[longestBoxText - 1].isHighSurrogate() ? longestBoxText - 1 : longestBoxText;
    return text.left(end) + "\n… (gekürzt; der ganze Text steht in der Protokolldatei)";
}

} // namespace

QMessageBox *createMessageBox(int icon, const QString &text, const QString &title)
{
    auto *box = new QMessageBox();
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setText(boxText(text, title));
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

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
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

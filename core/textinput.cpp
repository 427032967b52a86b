#include "textinput.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDebug>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>

namespace {

const char *guardedProperty = "controlCharactersGuarded";

// Marks the widget; false when it was guarded before.
bool markGuarded(QWidget *widget)
{
    if (widget->property(guardedProperty).toBool())
        return false;
    widget->setProperty(guardedProperty, true);
    return true;
}

// Control characters, and the line and paragraph separators that would
// break a single line just as well.
bool breaksSingleLine(QChar c)
{
    return c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// A run of blanks, tabs, line breaks and the like that holds more than blanks
// is one blank between two words, so pasted words stay apart, and a blank
// beside a pasted line break does not make two; at either end of the text
// the run goes. Other control characters go. cursor, when given, is moved
// along.
QString singleLine(const QString &text, int *cursor = nullptr)
{
    auto inRun = [](QChar c) { return c.isSpace() || breaksSingleLine(c); };
    const qsizetype at = cursor ? *cursor : -1;
    qsizetype moved = at;
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (!inRun(text[i])) {
            if (i == at)
                moved = result.size();
            result.append(text[i++]);
            continue;
        }
        qsizetype end = i;
        bool breaks = false;
        bool blank = false;
        for (; end < text.size() && inRun(text[end]); ++end) {
            breaks = breaks || breaksSingleLine(text[end]);
            blank = blank || text[end].isSpace();
        }
        const qsizetype before = result.size();
        if (!breaks)
            result.append(QStringView(text).sliced(i, end - i));
        else if (blank && before > 0 && end < text.size())
            result.append(' ');
        if (at >= i && at <= end)
            moved = !breaks ? before + (at - i) : at == i ? before : result.size();
        i = end;
    }
    if (at >= text.size())
        moved = result.size();
    if (cursor)
        *cursor = int(moved);
    return result;
}

void guardLineEdit(QLineEdit *edit)
{
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString &text) {
        int cursor = edit->cursorPosition();
        const QString clean = singleLine(text, &cursor);
        if (clean == text)
            return;
        edit->setText(clean);
        edit->setCursorPosition(cursor);
    });
}

void guardPlainTextEdit(QPlainTextEdit *editor)
{
    // A tab would be dropped at once, so the Tab key moves on instead.
    editor->setTabChangesFocus(true);
    QTextDocument *document = editor->document();
    QObject::connect(document, &QTextDocument::contentsChanged, editor, [document] {
        // Line breaks separate the blocks; what a block holds is one line.
        static const QRegularExpression control(QStringLiteral("\\p{Cc}"));
        QTextCursor found = document->find(control);
        if (found.isNull())
            return;
        // One edit block: the document reports one change, once it is clean.
        QTextCursor block(document);
        block.beginEditBlock();
        while (!found.isNull()) {
            found.removeSelectedText();
            found = document->find(control, found);
        }
        block.endEditBlock();
    });
}

} // namespace

void guardTextInputs(QWidget *root)
{
    for (QLineEdit *edit : root->findChildren<QLineEdit *>()) {
        QWidget *owner = edit->parentWidget();
        if (qobject_cast<QAbstractSpinBox *>(owner) || qobject_cast<QComboBox *>(owner))
            continue;
        if (markGuarded(edit))
            guardLineEdit(edit);
    }
    for (QPlainTextEdit *editor : root->findChildren<QPlainTextEdit *>()) {
        if (markGuarded(editor))
            guardPlainTextEdit(editor);
    }
}

void limitToColumns(QWidget *form, const QList<ColumnInput> &inputs)
{
    for (const ColumnInput &input : inputs) {
        if (auto *edit = form->findChild<QLineEdit *>(input.objectName))
            edit->setMaxLength(input.length);
        else
            qWarning() << "No line edit" << input.objectName << "in" << form->objectName();
    }
}

void trimInput(QLineEdit *edit)
{
    const QString trimmed = edit->text().trimmed();
    if (trimmed != edit->text())
        edit->setText(trimmed);
}

void trimInputs(QWidget *form, const QList<ColumnInput> &inputs)
{
    for (const ColumnInput &input : inputs) {
        if (auto *edit = form->findChild<QLineEdit *>(input.objectName))
            trimInput(edit);
    }
}

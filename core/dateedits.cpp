#include "dateedits.h"

#include <QAction>
#include <QCalendarWidget>
#include <QClipboard>
#include <QDateTimeEdit>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QToolTip>
#include <QValidator>

#include <algorithm>
#include <utility>

QDate emptyDate()
{
    return baseDate.addDays(-1);
}

namespace {

// One number of a date edit's display format and what the user has typed
// into it. Only plain numbers ("d", "dd", "M", "MM", "yyyy") are taken over.
struct DatePart
{
    QChar kind;      // 'd', 'M' or 'y'
    int width = 0;   // as written in the format: 1, 2 or 4
    QString before;  // the separator in front of it
    QString text;    // the digits shown
    bool typed = false;

    int maxDigits() const { return kind == 'y' ? 4 : 2; }
    int largest() const { return kind == 'd' ? 31 : kind == 'M' ? 12 : 9999; }
    QDateTimeEdit::Section section() const
    {
        return kind == 'd' ? QDateTimeEdit::DaySection
            : kind == 'M'  ? QDateTimeEdit::MonthSection
                           : QDateTimeEdit::YearSection;
    }
    void showDate(const QDate &date)
    {
        const int number = kind == 'd' ? date.day() : kind == 'M' ? date.month() : date.year();
        text = QString::number(number).rightJustified(width, '0');
        typed = false;
    }
};

// The parts of a display format, and the text after the last one in trailer;
// empty for a format with anything but plain numbers.
QList<DatePart> dateParts(const QString &format, QString &trailer)
{
    QList<DatePart> parts;
    QString separator;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        // Quoted text counts as a letter, and is not taken over.
        if (!c.isLetter() && c != '\'') {
            separator += c;
            ++i;
            continue;
        }
        qsizetype run = 1;
        while (i + run < format.size() && format[i + run] == c)
            ++run;
        const bool plain = ((c == 'd' || c == 'M') && run <= 2) || (c == 'y' && run == 4);
        for (const DatePart &part : parts) {
            if (part.kind == c)
                return {};
        }
        if (!plain)
            return {};
        parts.append({c, int(run), separator, QString(), false});
        separator.clear();
        i += run;
    }
    trailer = separator;
    return parts;
}

// Qt's date edit types section by section into the date it holds, and as
// soon as the user moves on it quietly cuts a day its month lacks down to the
// month's last day: 31 typed over 15.06. becomes 30, 29.02.1992 typed over
// 01.01.2001 becomes 28.02.1992. So the digits are taken here: the edit shows
// them as typed, sections not typed keep what the edit held, and the date is
// judged when it is complete (its last section typed in full, or the user
// presses Enter or leaves the field). It is then held exactly as typed, or
// refused: the field goes back to the date it held (an empty one stays
// empty), is framed red and says why in its tool tip until a date is given
// again, the field is shown again (the user left its page and came back) or
// its date has been saved. A day or month that no year has is refused as
// soon as it is typed.
// After a click the digits are a whole date, day first, wherever the click
// was: users click into a field to type over it. A dot ends a part unless the
// part ended itself ("29.02."). Pasted text goes the same way, but must be a
// whole date.
// The calendar of an empty field opens on the current month instead of the
// empty marker's.
class DateTyping : public QObject
{
public:
    explicit DateTyping(QDateTimeEdit *edit)
        : QObject(edit), edit(edit), line(edit->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly))
    {
        setObjectName("dateTyping");
        edit->installEventFilter(this);
        line->installEventFilter(this);
        designedMinimum = edit->minimumWidth();
        keepDateWhole();
        connect(edit, &QDateTimeEdit::dateChanged, this, [this](const QDate &date) {
            // A date set from elsewhere ends the typing. The edit also
            // reports its date unchanged (on Enter): that gives none.
            typing = false;
            if (date != refusedDate)
                forgetRefusal();
        });
    }

    void reset()
    {
        typing = false;
        digitsToIgnore = 0;
        forgetRefusal();
        keepDateWhole();
    }

    QString refusal() const { return refused ? why : QString(); }

    void forgetRefusal()
    {
        if (!refused)
            return;
        refused = false;
        edit->setStyleSheet(sheetBefore);
        edit->setToolTip(toolTipBefore);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == line)
            return lineEvent(event);
        if (watched != edit) {
            if (event->type() == QEvent::Show && isEmpty()) {
                const QDate today = QDate::currentDate();
                static_cast<QCalendarWidget *>(watched)->setCurrentPage(today.year(), today.month());
            }
            return false;
        }
        switch (event->type()) {
        case QEvent::KeyPress:
            return keyPress(static_cast<QKeyEvent *>(event));
        case QEvent::Show:
            // Coming back to the page: the mark of a refusal before would
            // hang on a date the user may since have saved. The window
            // coming back from the task bar is no such return.
            if (!event->spontaneous())
                forgetRefusal();
            return false;
        case QEvent::FocusIn:
            // The edit shows its date again.
            typing = false;
            digitsToIgnore = 0;
            return false;
        case QEvent::FocusOut:
            digitsToIgnore = 0;
            judge();
            return false;
        case QEvent::Wheel:
            judge();
            return false;
        case QEvent::Polish:
        case QEvent::StyleChange:
        case QEvent::FontChange:
            // After the edit itself has taken the change in.
            QMetaObject::invokeMethod(this, &DateTyping::keepDateWhole, Qt::QueuedConnection);
            return false;
        case QEvent::MouseButtonPress:
            judge();
            if (QCalendarWidget *calendar = edit->calendarWidget()) {
                if (isEmpty())
                    calendar->installEventFilter(this);
                // A date chosen there is given, even the one held already.
                for (auto chosen : {&QCalendarWidget::clicked, &QCalendarWidget::activated})
                    connect(calendar, chosen, this, &DateTyping::forgetRefusal, Qt::UniqueConnection);
            }
            return false;
        default:
            return false;
        }
    }

private:
    bool isMarked() const { return !edit->specialValueText().isEmpty(); }
    bool isEmpty() const { return isMarked() && edit->date() == edit->minimumDate(); }

    bool lineEvent(QEvent *event)
    {
        switch (event->type()) {
        case QEvent::MouseButtonRelease: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            QClipboard *clipboard = QGuiApplication::clipboard();
            // The middle button pastes the selection where the system has one.
            if (mouse->button() == Qt::MiddleButton && clipboard->supportsSelection())
                return paste(clipboard->text(QClipboard::Selection));
            if (mouse->button() == Qt::LeftButton) {
                if (typing)
                    moveTo(0);
                else
                    fromDay = true;
            }
            return false;
        }
        case QEvent::ChildPolished:
            // The context menu's paste goes through paste() too. Qt connects
            // its entry by name.
            if (auto *menu = qobject_cast<QMenu *>(static_cast<QChildEvent *>(event)->child())) {
                for (QAction *action : menu->actions()) {
                    if (disconnect(action, SIGNAL(triggered()), line, SLOT(paste())))
                        connect(action, &QAction::triggered, this,
                                [this] { paste(QGuiApplication::clipboard()->text()); });
                }
            }
            return false;
        default:
            return false;
        }
    }

    bool keyPress(QKeyEvent *key)
    {
        if (edit->isReadOnly())
            return false;
        if (key->matches(QKeySequence::Paste))
            return paste(QGuiApplication::clipboard()->text());
        // Shift or Ctrl alone neither types nor ends anything.
        if (isModifier(key->key()))
            return false;
        const bool ended = std::exchange(partEnded, false);
        const QString text = key->text();
        if (text.size() == 1 && text[0] >= '0' && text[0] <= '9')
            return typeDigit(text[0]);
        const bool separator = text.size() == 1 && text[0].isPrint() && !text[0].isLetterOrNumber();
        // The dots of a refused date belong to it, as its digits do.
        if (separator && digitsToIgnore > 0)
            return true;
        digitsToIgnore = 0;
        // An empty field shows no parts for Tab to step through: Qt kept the
        // focus in it for ever. Tab leaves it, as it leaves any field, by
        // the key going on to the field's parent, which moves the focus.
        if (!typing && isEmpty() && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            && edit->parentWidget()) {
            QKeyEvent passed(key->type(), key->key(), key->modifiers(), key->text());
            QCoreApplication::sendEvent(edit->parentWidget(), &passed);
            return true;
        }
        if (!typing) {
            // Keys that choose another section do so for the next digits.
            fromDay = false;
            return false;
        }
        const int last = int(parts.size()) - 1;
        switch (key->key()) {
        case Qt::Key_Backspace:
            erase();
            return true;
        case Qt::Key_Left:
            moveTo(std::max(0, current - 1));
            return true;
        case Qt::Key_Right:
            moveTo(std::min(last, current + 1));
            return true;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: {
            const int next = current + (key->key() == Qt::Key_Tab ? 1 : -1);
            if (next >= 0 && next <= last) {
                moveTo(next);
                return true;
            }
            break;
        }
        default:
            // A separator ends the section ("3.4.1985"), unless it ended
            // when its last digit came ("29.02.2024").
            if (separator) {
                if (ended)
                    return true;
                if (current < last)
                    moveTo(current + 1);
                else
                    judge();
                return true;
            }
        }
        // Enter, leaving by Tab, stepping the date: judged first.
        judge();
        return false;
    }

    bool typeDigit(QChar digit)
    {
        // The rest of a refused date must not start another one.
        if (digitsToIgnore > 0) {
            --digitsToIgnore;
            return true;
        }
        if (!typing && !start())
            return false;
        DatePart &part = parts[current];
        if (fresh || !part.typed) {
            part.text.clear();
            part.typed = true;
            fresh = false;
        }
        part.text += digit;
        if (part.text.size() < part.maxDigits() && (part.text + '0').toInt() <= part.largest()) {
            show();
        } else if (current + 1 < parts.size()) {
            moveTo(current + 1);
            partEnded = true;
        } else {
            judge();
        }
        return true;
    }

    // Pasted text is taken when it is a whole date in the edit's
    // format and judged as if typed; anything else is refused, never read
    // as near as it goes.
    bool paste(const QString &pasted)
    {
        if (edit->isReadOnly())
            return true;
        digitsToIgnore = 0;
        partEnded = false;
        const QString text = pasted.trimmed();
        if (text.isEmpty())
            return true;
        if (!start())
            return false;
        QString pattern;
        for (const DatePart &part : std::as_const(parts))
            pattern += QRegularExpression::escape(part.before) + (part.kind == 'y' ? "([0-9]{4})" : "([0-9]{1,2})");
        pattern += QRegularExpression::escape(trailer);
        const QRegularExpressionMatch match =
            QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text);
        current = int(parts.size()) - 1;
        if (!match.hasMatch()) {
            QString shown = text.simplified();
            if (shown.size() > 20)
                shown = shown.left(20).trimmed() + "…";
            refuse(QString("„%1“ ist kein Datum.").arg(shown), 0);
            return true;
        }
        for (int i = 0; i < parts.size(); ++i) {
            parts[i].text = match.captured(i + 1).rightJustified(parts[i].width, '0');
            parts[i].typed = true;
        }
        judge();
        return true;
    }

    // The layout may squeeze a field down to its minimum width, which must
    // still show the whole date: "10.01.202" could be 2025 or 2026.
    void keepDateWhole()
    {
        edit->setMinimumWidth(std::max(designedMinimum, edit->sizeHint().width()));
    }

    static bool isModifier(int key)
    {
        return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_AltGr
            || key == Qt::Key_Meta;
    }

    bool start()
    {
        parts = dateParts(edit->displayFormat(), trailer);
        if (parts.isEmpty())
            return false;
        before = edit->date();
        // An empty field starts from January of a leap year, where every day
        // and month can be typed.
        shownFirst = isEmpty() ? std::max(baseDate, edit->minimumDate().addDays(1)) : before;
        current = 0;
        for (int i = 0; i < parts.size(); ++i) {
            parts[i].showDate(shownFirst);
            if (!isEmpty() && !fromDay && parts[i].section() == edit->currentSection())
                current = i;
        }
        fromDay = false;
        fresh = true;
        typing = true;
        return true;
    }

    void erase()
    {
        if (fresh && current > 0) {
            --current;
            fresh = false;
        }
        DatePart &part = parts[current];
        if (part.typed && !fresh) {
            part.text.chop(1);
            if (part.text.isEmpty()) {
                part.showDate(shownFirst);
                fresh = true;
            }
        } else {
            fresh = true;
        }
        show();
    }

    // Ends the section typed, which refuses a day or month no year has, and
    // goes on to the part given.
    void moveTo(int part)
    {
        if (!endPart())
            return;
        current = part;
        fresh = true;
        show();
    }

    bool endPart()
    {
        DatePart &part = parts[current];
        if (part.typed)
            part.text = part.text.rightJustified(part.width, '0');
        const int day = typedNumber('d'), month = typedNumber('M');
        // 2000 is a leap year: 29.02. may still come to exist.
        const bool dayFits = day < 0 || day <= (month < 1 ? 31 : QDate(2000, month, 1).daysInMonth());
        if (day != 0 && month != 0 && month <= 12 && dayFits)
            return true;
        int digitsLeft = 0;
        for (int i = current + 1; i < parts.size(); ++i)
            digitsLeft += parts[i].maxDigits();
        refuse(QString("Den %1 gibt es nicht.").arg(shownText(typedNumber('y') >= 0)), digitsLeft);
        return false;
    }

    // The number typed into the part of that kind; -1 when none is.
    int typedNumber(QChar kind) const
    {
        for (const DatePart &part : parts) {
            if (part.kind == kind && part.typed)
                return part.text.toInt();
        }
        return -1;
    }

    // The date as now typed is held, or refused.
    void judge()
    {
        if (!typing || !endPart())
            return;
        int day = shownFirst.day(), month = shownFirst.month(), year = shownFirst.year();
        for (const DatePart &part : std::as_const(parts))
            (part.kind == 'd' ? day : part.kind == 'M' ? month : year) = part.text.toInt();
        const QDate date(year, month, day);
        const bool inRange = date >= edit->minimumDate() && date <= edit->maximumDate()
            && !(isMarked() && date == edit->minimumDate());
        if (!date.isValid())
            refuse(QString("Den %1 gibt es nicht.").arg(shownText(typedNumber('y') >= 0)), 0);
        else if (!inRange)
            refuse(QString("Das Datum %1 kann hier nicht eingegeben werden.").arg(shownText(true)), 0);
        else
            accept(date);
    }

    void accept(const QDate &date)
    {
        typing = false;
        const QDateTimeEdit::Section section = parts[current].section();
        edit->setDate(date);
        forgetRefusal();
        if (edit->hasFocus())
            edit->setSelectedSection(section);
    }

    QString shownText(bool withYear) const
    {
        QString text;
        for (const DatePart &part : parts)
            text += part.before + (part.kind == 'y' && !withYear ? QString() : part.text);
        return text + trailer;
    }

    void show()
    {
        QString text;
        int from = 0, to = 0;
        for (int i = 0; i < parts.size(); ++i) {
            text += parts[i].before;
            if (i == current)
                from = int(text.size());
            text += parts[i].text;
            if (i == current)
                to = int(text.size());
        }
        text += trailer;
        // Past the edit and its validator: they would read the text as a
        // date and cut it down.
        const QSignalBlocker blocker(line);
        const QValidator *validator = line->validator();
        line->setValidator(nullptr);
        line->setText(text);
        line->setValidator(validator);
        if (fresh)
            line->setSelection(from, to - from);
        else
            line->setCursorPosition(to);
    }

    void refuse(const QString &reason, int digitsLeft)
    {
        why = reason;
        typing = false;
        digitsToIgnore = digitsLeft;
        refusedDate = before;
        edit->setDate(refusedDate);
        if (!refused) {
            sheetBefore = edit->styleSheet();
            toolTipBefore = edit->toolTip();
            refused = true;
        }
        edit->setStyleSheet(sheetBefore + "\nQDateTimeEdit { border: 2px solid #dc3545; }");
        edit->setToolTip(why);
        QToolTip::showText(edit->mapToGlobal(QPoint(0, edit->height())), why, edit);
    }

    QDateTimeEdit *edit;
    QLineEdit *line;
    QList<DatePart> parts;
    QString trailer;
    bool typing = false;
    bool fresh = false;   // the next digit starts the current part anew
    int current = 0;      // the part typed into
    bool partEnded = false; // the last digit filled its part, which moved on
    bool fromDay = false; // clicked: the next digits are a whole date
    int designedMinimum = 0; // the minimum width the form gave
    QDate before;         // held when the typing began
    QDate shownFirst;     // shown when the typing began
    int digitsToIgnore = 0;
    bool refused = false;
    QString why;       // the refusal's reason
    QDate refusedDate; // held after the refusal
    QString sheetBefore;
    QString toolTipBefore;
};

} // namespace

void takeDatesAsTyped(QDateTimeEdit *edit)
{
    if (auto *typing = edit->findChild<DateTyping *>("dateTyping", Qt::FindDirectChildrenOnly))
        typing->reset();
    else
        new DateTyping(edit);
}

QString typedDateRefusal(QDateTimeEdit *edit)
{
    auto *typing = edit->findChild<DateTyping *>("dateTyping", Qt::FindDirectChildrenOnly);
    return typing ? typing->refusal() : QString();
}

bool isTypedDateRefused(QDateTimeEdit *edit)
{
    return !typedDateRefusal(edit).isEmpty();
}

void forgetRefusedDates(QWidget *root)
{
    for (DateTyping *typing : root->findChildren<DateTyping *>("dateTyping"))
        typing->forgetRefusal();
}

void initEmptyDateEdit(QDateTimeEdit *edit)
{
    edit->setSpecialValueText("--/--/----");
    edit->setMinimumDate(emptyDate());
    edit->setDate(edit->minimumDate());
    takeDatesAsTyped(edit);
}

bool isDateEditEmpty(QDateTimeEdit *edit)
{
    return edit->date() == emptyDate();
}

bool hasDate(const QDate &date)
{
    return date.isValid() && date != emptyDate();
}

#include "utils.h"

#include "installation.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimeZone>
#include <QToolTip>
#include <QWidget>
#include <QTranslator>

#include <algorithm>
#include <stdexcept>

namespace {

const QString busyMarker = QStringLiteral("...");

QString withoutBusyMarker(QString text)
{
    if (text.endsWith(busyMarker))
        text.chop(busyMarker.size());
    return text;
}

} // namespace

QString genderLabel(int code)
{
    for (const GenderCode &gender : genderCodes) {
        if (gender.code == code)
            return gender.label;
    }
    return QString();
}

QDate emptyDate()
{
    return baseDate.addDays(-1);
}

namespace {

// The numbers of a date text, in the order of the edit's display format
// ("15.06.202" gives 15, 6 and 202 for "dd.MM.yyyy").
QStringList dateParts(const QString &text)
{
    return text.split(QRegularExpression("[^0-9]+"), Qt::SkipEmptyParts);
}

// A date text without its year, which the user has not typed yet when the
// day or the month refuses the date ("31.04.2024" gives "31.04.").
QString withoutYear(QString text, const QStringList &format)
{
    int part = 0;
    for (auto it = QRegularExpression("[0-9]+").globalMatch(text); it.hasNext(); ++part) {
        const QRegularExpressionMatch number = it.next();
        if (part < format.size() && format[part].startsWith('y'))
            return text.remove(number.capturedStart(), number.capturedLength());
    }
    return text;
}

// Why a date edit refuses the date typed when it shows another one instead;
// empty when it shows what was typed. The edit may write a section with a
// leading zero, but it must not change a number or drop a digit of it.
QString whyRefused(const QString &typed, const QString &shown, const QString &displayFormat, bool yearTyped)
{
    const QStringList format = displayFormat.split(QRegularExpression("[^dMy]+"), Qt::SkipEmptyParts);
    const QStringList wanted = dateParts(typed);
    const QStringList got = dateParts(shown);
    if (wanted.size() != format.size() || got.size() != format.size())
        return QString();
    bool complete = true;
    bool same = true;
    for (int i = 0; i < format.size(); ++i) {
        // A digit more than the section holds is merely ignored.
        if (wanted[i].size() > format[i].size())
            return QString();
        complete = complete && wanted[i].size() == format[i].size();
        same = same && wanted[i].toInt() == got[i].toInt() && got[i].size() >= wanted[i].size();
    }
    if (same)
        return QString();
    if (complete && !QDate::fromString(typed, displayFormat).isValid())
        return QString("Den %1 gibt es nicht.").arg(yearTyped ? typed : withoutYear(typed, format));
    return QString("Das Datum %1 kann hier nicht eingegeben werden.").arg(typed);
}

// Typing into a date edit goes section by section from the date it holds,
// and the edit quietly moves a day its month lacks to the month's last day
// (31.04 becomes 30.04, 29.02.2025 becomes 28.02.2025). So a date typed into
// an empty edit starts from a day on which every day and month can be typed,
// and a digit the edit does not take as typed refuses the date: the edit is
// empty again, marked, and says why. The calendar of an empty edit opens on
// the current month instead of the empty marker's.
class DateTyping : public QObject
{
public:
    explicit DateTyping(QDateTimeEdit *edit) : QObject(edit), edit(edit)
    {
        setObjectName("dateTyping");
        edit->installEventFilter(this);
        connect(edit, &QDateTimeEdit::dateChanged, this, [this](const QDate &date) {
            if (date != this->edit->minimumDate())
                forgetRefusal();
        });
    }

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
        if (watched != edit) {
            if (event->type() == QEvent::Show && isEmpty()) {
                const QDate today = QDate::currentDate();
                static_cast<QCalendarWidget *>(watched)->setCurrentPage(today.year(), today.month());
            }
            return false;
        }
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->text().size() == 1 && key->text().front().isDigit() && !edit->isReadOnly())
                return typeDigit(key);
            digitsToIgnore = 0;
            return false;
        }
        case QEvent::FocusIn:
            digitsTyped = 0;
            digitsToIgnore = 0;
            return false;
        case QEvent::FocusOut:
            digitsToIgnore = 0;
            return false;
        case QEvent::MouseButtonPress:
            if (isEmpty()) {
                if (QCalendarWidget *calendar = edit->calendarWidget())
                    calendar->installEventFilter(this);
            }
            return false;
        default:
            return false;
        }
    }

private:
    bool isEmpty() const { return !edit->specialValueText().isEmpty() && edit->date() == edit->minimumDate(); }

    bool typeDigit(QKeyEvent *key)
    {
        // The rest of a refused date must not start another one.
        if (digitsToIgnore > 0) {
            --digitsToIgnore;
            return true;
        }
        if (isEmpty()) {
            // January of a leap year has every day and month.
            edit->setDate(std::max(baseDate, edit->minimumDate().addDays(1)));
            edit->setSelectedSection(QDateTimeEdit::DaySection);
            digitsTyped = 0;
        }
        ++digitsTyped;

        // The text as typed: the digit in place of the selection or at the
        // cursor, as the edit's line puts it before the edit judges it.
        auto *line = edit->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
        QString typed = line->text();
        if (line->hasSelectedText())
            typed.replace(line->selectionStart(), line->selectedText().size(), key->text());
        else
            typed.insert(line->cursorPosition(), key->text());

        const bool yearTyped = edit->currentSection() == QDateTimeEdit::YearSection;
        static_cast<QObject *>(edit)->event(key);

        const QString why = whyRefused(typed, line->text(), edit->displayFormat(), yearTyped);
        if (!why.isEmpty())
            refuse(why);
        return true;
    }

    void refuse(const QString &why)
    {
        edit->setDate(edit->minimumDate());
        const int digitsPerDate = int(edit->displayFormat().count(QRegularExpression("[dMy]")));
        digitsToIgnore = std::max(0, digitsPerDate - digitsTyped);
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
    int digitsTyped = 0;
    int digitsToIgnore = 0;
    bool refused = false;
    QString sheetBefore;
    QString toolTipBefore;
};

} // namespace

void allowTypingIntoEmptyDate(QDateTimeEdit *edit)
{
    if (auto *typing = edit->findChild<DateTyping *>("dateTyping", Qt::FindDirectChildrenOnly))
        typing->forgetRefusal();
    else
        new DateTyping(edit);
}

void initEmptyDateEdit(QDateTimeEdit *edit)
{
    edit->setSpecialValueText("--/--/----");
    edit->setMinimumDate(emptyDate());
    edit->setDate(edit->minimumDate());
    allowTypingIntoEmptyDate(edit);
}

bool isDateEditEmpty(QDateTimeEdit *edit)
{
    return edit->date() == emptyDate();
}

bool hasDate(const QDate &date)
{
    return date.isValid() && date != emptyDate();
}

QIcon appWindowIcon()
{
    return QIcon(":/icons/assets/icons/idee-de-genie.png");
}

bool installGermanQtTexts()
{
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(QLocale::German, QLocale::Germany), "qtbase", "_",
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        qDebug() << "Qt's German texts were not found; its buttons stay English.";
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

QString defaultBackupDir()
{
    return appDir() + "/backup";
}

void setupListTable(QTableView *table)
{
    table->verticalHeader()->hide();
    table->horizontalHeader()->setHighlightSections(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // No column gets narrower than the widest heading: a narrow window
    // scrolls the list sideways instead of cutting its headings off.
    int widestHeading = 0;
    for (int section = 0; section < table->horizontalHeader()->count(); ++section)
        widestHeading = qMax(widestHeading, table->horizontalHeader()->sectionSizeHint(section));
    if (widestHeading > 0)
        table->horizontalHeader()->setMinimumSectionSize(widestHeading);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setShowGrid(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setStyleSheet("QTableView::item:selected { background-color: #dfe6ff; color: black; }");
}

void replaceListModel(QTableView *table, QStandardItemModel *&model, QStandardItemModel *newModel)
{
    QItemSelectionModel *oldSelection = table->selectionModel();
    table->setModel(newModel);
    // Later: a click on the old table may still be on its way up the stack.
    if (oldSelection)
        oldSelection->deleteLater();
    if (model)
        model->deleteLater();
    model = newModel;
    setupListTable(table);
}

void setButtonBusy(QAbstractButton *button)
{
    if (!button)
        return;
    button->setText(button->text() + busyMarker);
    button->setEnabled(false);
}

void resetButtonBusy(QAbstractButton *button)
{
    if (!button)
        return;
    button->setText(withoutBusyMarker(button->text()));
    button->setEnabled(true);
}

void setLabelBusy(QLabel *label)
{
    if (!label)
        return;
    label->setText(label->text() + busyMarker);
}

void resetLabelBusy(QLabel *label)
{
    if (!label)
        return;
    label->setText(withoutBusyMarker(label->text()));
}

BusyCursor::BusyCursor()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyCursor::~BusyCursor()
{
    QGuiApplication::restoreOverrideCursor();
}

bool removeFolder(const QString &path)
{
    QDir dir(path);
    if (!dir.exists())
        return true;
    if (dir.removeRecursively())
        return true;
    qDebug() << "Folder deletion failed. folder:" << path;
    return false;
}

bool recreateFolder(const QString &path)
{
    if (!removeFolder(path))
        return false;
    const bool created = QDir().mkpath(path);
    if (!created)
        qDebug() << "Failed to create the folder. folder:" << path;
    return created;
}

void copyFile(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error("Could not open temporary file for writing: " + in.errorString().toStdString());
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("Could not open temporary file for writing: " + out.errorString().toStdString());
    // A copy cut short (full disk) must not pass for a good one: the copied
    // SQL scripts and templates would then run half.
    const QByteArray data = in.readAll();
    if (out.write(data) != data.size() || !out.flush())
        throw std::runtime_error("Could not write file: " + out.errorString().toStdString());
}

QString copyFileToAppDir(const QString &source, const QString &relativeTarget)
{
    const QString target = appDir() + relativeTarget;
    copyFile(source, target);
    return target;
}

void setFontWeight(const QList<QWidget *> &widgets, QFont::Weight weight)
{
    for (QWidget *widget : widgets) {
        QFont font = widget->font();
        font.setWeight(weight);
        widget->setFont(font);
    }
}

QDateTime labelledUtc(const QVariant &value)
{
    QDateTime dateTime = value.toDateTime();
    if (dateTime.isValid())
        dateTime.setTimeZone(QTimeZone::utc());
    return dateTime;
}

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
#include <QLocale>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimeZone>
#include <QWidget>
#include <QTranslator>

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

// While a date edit shows its "--/--/----" marker, typed digits would only
// be appended to the marker and the calendar would open on the marker's
// month. A first digit starts a date at the day section instead, and the
// calendar opens on the current month.
class EmptyDateTyping : public QObject
{
public:
    explicit EmptyDateTyping(QDateTimeEdit *edit) : QObject(edit), edit(edit)
    {
        setObjectName("emptyDateTyping");
        edit->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const bool empty = !edit->specialValueText().isEmpty() && edit->date() == edit->minimumDate();
        if (!empty)
            return false;
        const QDate today = QDate::currentDate();
        if (watched == edit && event->type() == QEvent::MouseButtonPress) {
            if (QCalendarWidget *calendar = edit->calendarWidget())
                calendar->installEventFilter(this);
        } else if (watched == edit && event->type() == QEvent::KeyPress) {
            const QString text = static_cast<QKeyEvent *>(event)->text();
            if (!text.isEmpty() && text.front().isDigit()) {
                edit->setDate(today);
                edit->setSelectedSection(QDateTimeEdit::DaySection);
            }
        } else if (watched != edit && event->type() == QEvent::Show) {
            static_cast<QCalendarWidget *>(watched)->setCurrentPage(today.year(), today.month());
        }
        return false;
    }

private:
    QDateTimeEdit *edit;
};

} // namespace

void allowTypingIntoEmptyDate(QDateTimeEdit *edit)
{
    if (!edit->findChild<EmptyDateTyping *>("emptyDateTyping", Qt::FindDirectChildrenOnly))
        new EmptyDateTyping(edit);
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

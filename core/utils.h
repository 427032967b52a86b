#pragma once

#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QIcon>
#include <QList>
#include <QString>
#include <QVariant>

class QAbstractButton;
class QDateTimeEdit;
class QLabel;
class QStandardItemModel;
class QTableView;
class QWidget;

// One entry of the gender list: the code stored in the geschlecht columns and
// its German label.
struct GenderCode
{
    int code;
    QString label;
};

inline const QList<GenderCode> genderCodes = {
    {1, QStringLiteral("Männlich")},
    {2, QStringLiteral("Weiblich")},
    {3, QStringLiteral("Divers")},
    {8, QStringLiteral("Unbestimmt")},
    {9, QStringLiteral("Unbekannt")},
};

// Label of the code, or a null string for an unknown code.
QString genderLabel(int code);

// A date edit holding emptyDate() (the day before baseDate) counts as empty.
inline const QDate baseDate = QDate(2024, 1, 1);
QDate emptyDate();
void initEmptyDateEdit(QDateTimeEdit *edit);
// A date typed into the edit is held exactly as typed, whatever the edit held
// before, or refused and marked with the reason. A refused date leaves an
// edit with an empty marker (its minimum date shown as its special text)
// empty, any other edit at the date it held. The calendar of an empty edit
// opens on this month. initEmptyDateEdit does this itself.
void takeDatesAsTyped(QDateTimeEdit *edit);
// true from a refused date until a date is given again.
bool isTypedDateRefused(QDateTimeEdit *edit);
bool isDateEditEmpty(QDateTimeEdit *edit);
bool hasDate(const QDate &date);

QIcon appWindowIcon();

// Qt's own texts (the standard buttons of message boxes, the file dialogs) in
// German, as the rest of the program speaks. Without the translation files
// they stay English; false then.
bool installGermanQtTexts();
QString defaultBackupDir();

// The look and behaviour of the program's list tables: whole rows are
// selected, nothing is edited in place, the columns share the width.
void setupListTable(QTableView *table);

// Shows a freshly filled model in a list table with the list look above. The
// table's previous model (held in model, which then holds the new one) and
// its selection model are freed.
void replaceListModel(QTableView *table, QStandardItemModel *&model, QStandardItemModel *newModel);

// Forms lose their font weights on the way through uic: they are set in code.
void setFontWeight(const QList<QWidget *> &widgets, QFont::Weight weight);

// A stored date and clock time as delivered, labelled UTC, so that no zone
// shift changes the day; an invalid value stays invalid.
QDateTime labelledUtc(const QVariant &value);

// "..." markers while something runs; null pointers are ignored.
void setButtonBusy(QAbstractButton *button);
void resetButtonBusy(QAbstractButton *button);
void setLabelBusy(QLabel *label);
void resetLabelBusy(QLabel *label);

// Shows the wait cursor for as long as it lives: slow work on the GUI thread
// (hashing, a psql run) that must not look like a frozen window.
class BusyCursor
{
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

// true when the folder did not exist or was removed.
bool removeFolder(const QString &path);
// removeFolder, then create it again with missing parents.
bool recreateFolder(const QString &path);

// Copy a file (also from the resources); throw std::runtime_error when either
// file cannot be opened. copyFileToAppDir returns the full target path.
QString copyFileToAppDir(const QString &source, const QString &relativeTarget);
void copyFile(const QString &source, const QString &target);

/*
 * Checks the application's small helpers: gender labels, date fields, busy marks on buttons and
 * labels, file and folder work, list headings and Qt's German texts. Most of it concerns QDateEdit
 * fields set up with initEmptyDateEdit() or takeDatesAsTyped(): rows send keys, clicks or pastes
 * to a shown field, and the test compares its date, text, tool tip and style sheet. A refused
 * entry must leave the earlier date and a red mark, and a valid one afterwards must clear the
 * mark. The file tests work below testenv::rootDir() and the application folder and compare the
 * contents, permissions and error texts left behind.
 */
#include "appearance.h"
#include "busy.h"
#include "dateedits.h"
#include "files.h"
#include "gendercodes.h"
#include "installation.h"
#include "listtables.h"
#include "screendriver.h"
#include "testenv.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

#include <optional>

#include <sys/stat.h>


// Qt Test runs the private slots in the order of their declaration, and a slot ending in _data
// fills the rows for the one it is named after. Widgets are built afresh for each row, but files
// stay on disk between tests, so the file tests use paths that do not collide.
class TestUtils : public QObject
{
    Q_OBJECT

private slots:
    void genderLabels_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("label");
        QTest::newRow("1") << 1 << "Männlich";
        QTest::newRow("2") << 2 << "Weiblich";
        QTest::newRow("3") << 3 << "Divers";
        QTest::newRow("8") << 8 << "Unbestimmt";
        QTest::newRow("9") << 9 << "Unbekannt";
        // Codes without a label give a null string, not just an empty one.
        QTest::newRow("0") << 0 << QString();
        QTest::newRow("4") << 4 << QString();
        QTest::newRow("-1") << -1 << QString();
    }

    void genderLabels()
    {
        QFETCH(int, code);
        QFETCH(QString, label);
        QCOMPARE(genderLabel(code), label);
        // QCOMPARE takes a null and an empty QString as equal, so the null state needs a check of
        // its own.
        QCOMPARE(genderLabel(code).isNull(), label.isNull());
    }

    void hasDateTable_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<bool>("expected");
        QTest::newRow("invalid") << QDate() << false;
        QTest::newRow("empty sentinel") << QDate(2023, 12, 31) << false;
        QTest::newRow("base date") << QDate(2024, 1, 1) << true;
        // This date lies before the sentinel and still counts, so hasDate() cannot simply ask
        // whether a date is later than 31 December 2023.
        QTest::newRow("ordinary") << QDate(1990, 5, 17) << true;
    }

    void hasDateTable()
    {
        QFETCH(QDate, date);
        QFETCH(bool, expected);
        QCOMPARE(hasDate(date), expected);
    }

    void emptyDateEdit()
    {
        QCOMPARE(emptyDate(), QDate(2023, 12, 31));
        QDateEdit edit;
        // A real date is set first, to show that initEmptyDateEdit() replaces it with the empty
        // one.
        edit.setDate(QDate(2000, 1, 1));
        initEmptyDateEdit(&edit);
        // The marker is what the edit shows in place of its minimum date, so "empty" and "at the
        // minimum" are the same state.
        QCOMPARE(edit.text(), QString("--/--/----"));
        QVERIFY(isDateEditEmpty(&edit));

        edit.setDate(QDate(2020, 6, 1)); // before the sentinel: refused
        QCOMPARE(edit.date(), QDate(2023, 12, 31));
        QVERIFY(isDateEditEmpty(&edit));

        edit.setDate(QDate(2024, 3, 1));
        QVERIFY(!isDateEditEmpty(&edit));
        QVERIFY(edit.text() != "--/--/----");
    }

    // An empty edit takes typed digits as a date, and its calendar opens on
    // the current month instead of the marker's December 2023.
    void typingIntoEmptyDate()
    {
        QDateEdit edit;
        edit.setDisplayFormat("dd.MM.yyyy");
        edit.setCalendarPopup(true);
        initEmptyDateEdit(&edit);
        initEmptyDateEdit(&edit); // set up again on reload: still one helper
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        edit.setFocus();
        QTest::keyClicks(&edit, "15032025");
        QCOMPARE(edit.date(), QDate(2025, 3, 15));
        QVERIFY(!isDateEditEmpty(&edit));

        // The edit holds 15 March 2025 by now; setting it up again empties it, which the calendar
        // check below needs.
        initEmptyDateEdit(&edit);
        // Five pixels from the right edge, at half height, is where the arrow that opens the
        // calendar sits.
        QTest::mouseClick(&edit, Qt::LeftButton, {}, QPoint(edit.width() - 5, edit.height() / 2));
        QCalendarWidget *calendar = edit.calendarWidget();
        QVERIFY(calendar);
        QTRY_VERIFY(calendar->isVisible());
        QCOMPARE(calendar->yearShown(), QDate::currentDate().year());
        QCOMPARE(calendar->monthShown(), QDate::currentDate().month());
        // The calendar sits in a popup window of its own, so that window is hidden, not just the
        // widget inside it.
        calendar->window()->hide();
    }

    // Whatever today's date is, an empty edit holds exactly the date typed
    // into it, or none: a day that does not exist, or a date the edit cannot
    // hold, is refused, never moved to another day, and the edit says so.
    void typedDates_data()
    {
        QTest::addColumn<QDate>("minimum");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("stored"); // invalid: refused
        QTest::addColumn<QString>("why");

        // The minimum decides which dates a row can store: 29 February 1992 lies before
        // emptyDate(), 31 December 2023, so rows with earlier dates start from this one.
        const QDate birth(1899, 12, 31); // the birth date's empty value
        QTest::newRow("29 February 2024") << emptyDate() << "29022024" << QDate(2024, 2, 29) << "";
        QTest::newRow("29 February 1992") << birth << "29021992" << QDate(1992, 2, 29) << "";
        QTest::newRow("29 February 2028") << emptyDate() << "29022028" << QDate(2028, 2, 29) << "";
        QTest::newRow("31 January") << emptyDate() << "31012025" << QDate(2025, 1, 31) << "";
        QTest::newRow("31 March") << emptyDate() << "31032026" << QDate(2026, 3, 31) << "";
        QTest::newRow("31 May") << emptyDate() << "31052025" << QDate(2025, 5, 31) << "";
        QTest::newRow("31 July") << birth << "31071961" << QDate(1961, 7, 31) << "";
        QTest::newRow("31 August") << emptyDate() << "31082027" << QDate(2027, 8, 31) << "";
        QTest::newRow("31 October") << emptyDate() << "31102024" << QDate(2024, 10, 31) << "";
        QTest::newRow("31 December") << birth << "31121999" << QDate(1999, 12, 31) << "";
        QTest::newRow("30 April") << emptyDate() << "30042025" << QDate(2025, 4, 30) << "";
        QTest::newRow("28 February 2025") << emptyDate() << "28022025" << QDate(2025, 2, 28) << "";
        // Day 3 could still become 30 or 31, so the dot ends it; no month starts with 4 but April,
        // so that section is full after one digit.
        QTest::newRow("short sections") << birth << "3.4.1985" << QDate(1985, 4, 3) << "";
        QTest::newRow("with dots") << emptyDate() << "29.02.2024" << QDate(2024, 2, 29) << "";
        QTest::newRow("with dots, month of one digit") << birth << "1.3.2025" << QDate(2025, 3, 1) << "";
        QTest::newRow("with dots, day of one digit") << birth << "4.11.1985" << QDate(1985, 11, 4) << "";
        // No two-digit day starts with 5, so the day is complete before the dot arrives. The dot
        // must then not count as another step, or the 12 would miss the month.
        QTest::newRow("with dots, day ending itself") << birth << "5.12.1960" << QDate(1960, 12, 5) << "";

        // The text names day and month without the year, because no year has a 31 April. The rows
        // for 29 February below name the year, since there it decides.
        QTest::newRow("31 April") << emptyDate() << "31042024" << QDate() << "Den 31.04. gibt es nicht.";
        QTest::newRow("31 June") << emptyDate() << "31062025" << QDate() << "Den 31.06. gibt es nicht.";
        QTest::newRow("31 November") << birth << "31111990" << QDate() << "Den 31.11. gibt es nicht.";
        QTest::newRow("30 February") << emptyDate() << "30022024" << QDate() << "Den 30.02. gibt es nicht.";
        QTest::newRow("29 February 2023") << emptyDate() << "29022023" << QDate()
                                          << "Den 29.02.2023 gibt es nicht.";
        QTest::newRow("29 February 2025") << emptyDate() << "29022025" << QDate()
                                          << "Den 29.02.2025 gibt es nicht.";
        QTest::newRow("29 February 1993") << birth << "29021993" << QDate() << "Den 29.02.1993 gibt es nicht.";
        QTest::newRow("month 13") << birth << "15131990" << QDate() << "Den 15.13. gibt es nicht.";
        QTest::newRow("31 April with dots") << emptyDate() << "31.04.2025" << QDate() << "Den 31.04. gibt es nicht.";
        // The message says month 01, not the 05 typed next: a day of 00 is refused as soon as its
        // two digits are in, and the digits that follow are dropped.
        QTest::newRow("day 0") << birth << "00051990" << QDate() << "Den 00.01. gibt es nicht.";
        // 15 June 2023 exists but lies before the minimum of 31 December 2023, hence the other
        // wording.
        QTest::newRow("before the earliest date") << emptyDate() << "15062023" << QDate()
                                                  << "Das Datum 15.06.2023 kann hier nicht eingegeben werden.";
    }

    void typedDates()
    {
        QFETCH(QDate, minimum);
        QFETCH(QString, typed);
        QFETCH(QDate, stored);
        QFETCH(QString, why);

        QDateEdit edit;
        edit.setDisplayFormat("dd.MM.yyyy");
        edit.setSpecialValueText("--/--/----");
        edit.setMinimumDate(minimum);
        // Date and minimum are equal, which makes the edit show the special value text, the state
        // of an empty field.
        edit.setDate(minimum);
        takeDatesAsTyped(&edit);
        // The form's own style sheet is set after takeDatesAsTyped(), so the red mark has to be
        // added to whatever sheet the edit has when a date is refused, and taken off again without
        // a trace.
        const QString ownSheet = "QDateEdit { color: black; }";
        edit.setStyleSheet(ownSheet);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        edit.setFocus();
        QTest::keyClicks(&edit, typed);

        if (stored.isValid()) {
            QCOMPARE(edit.date(), stored);
            QCOMPARE(edit.text(), stored.toString("dd.MM.yyyy"));
            // An accepted date must leave neither a tool tip nor any addition to the style sheet.
            QCOMPARE(edit.toolTip(), QString());
            QCOMPARE(edit.styleSheet(), ownSheet);
            return;
        }
        // Refused: the edit stays empty and is marked, and it says why.
        QCOMPARE(edit.date(), minimum);
        QCOMPARE(edit.text(), QString("--/--/----"));
        QCOMPARE(edit.toolTip(), why);
        // The mark comes behind the edit's own sheet, which must stay in front unchanged.
        QVERIFY2(edit.styleSheet().startsWith(ownSheet) && edit.styleSheet().contains("#dc3545"),
                 qPrintable(edit.styleSheet()));

        // The digits of the refused date do not start another; a new date
        // does, and the marks go.
        QTest::keyClicks(&edit, "17112025");
        // 17 November 2025 is later than both minimums used in the rows, so it can be stored in
        // each refused case.
        QCOMPARE(edit.date(), QDate(2025, 11, 17));
        QCOMPARE(edit.toolTip(), QString());
        QCOMPARE(edit.styleSheet(), ownSheet);
    }

    // A date typed over the one a field holds is taken exactly as typed, both
    // in a field with an empty marker and in a plain one; sections not typed
    // keep what the field held. A date that does not exist is refused: the
    // field keeps the date it held, with an empty marker or without.
    void typedOverHeldDates_data()
    {
        QTest::addColumn<bool>("marked"); // with an empty marker
        QTest::addColumn<QDate>("held");
        // Sections travel through the rows as int, and the test casts them back to
        // QDateTimeEdit::Section.
        QTest::addColumn<int>("from"); // the section selected before typing
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("end"); // "", "enter" or "leave"
        QTest::addColumn<QDate>("stored"); // invalid: refused
        QTest::addColumn<QString>("why");

        const int day = QDateTimeEdit::DaySection, month = QDateTimeEdit::MonthSection,
                   year = QDateTimeEdit::YearSection;
        // Each case runs twice, with and without the marker; the kind in the row name keeps the
        // names apart.
        for (bool marked : {true, false}) {
            const char *kind = marked ? "marked" : "plain";
            QTest::addRow("%s: 31 July over 15 June", kind)
                << marked << QDate(1980, 6, 15) << day << "31071980" << "" << QDate(1980, 7, 31) << "";
            // After 29 and 02 the field still has the held year 2001, which has no such day. The
            // date may be judged only when 1992 is in, or it would be refused too early.
            QTest::addRow("%s: 29 February 1992 over 2001", kind)
                << marked << QDate(2001, 6, 15) << day << "29021992" << "" << QDate(1992, 2, 29) << "";
            QTest::addRow("%s: 29 February 1992 over 1 January 2001", kind)
                << marked << QDate(2001, 1, 1) << day << "29021992" << "" << QDate(1992, 2, 29) << "";
            QTest::addRow("%s: 29 February 2000", kind)
                << marked << QDate(2000, 1, 1) << day << "29022000" << "" << QDate(2000, 2, 29) << "";
            // The held month has 28 days, so the 31 must survive until the 08 is typed.
            QTest::addRow("%s: 31 August over 28 February", kind)
                << marked << QDate(1975, 2, 28) << day << "31081975" << "" << QDate(1975, 8, 31) << "";
            // Only the day is typed; leaving the field completes it with the held month and year
            // to 20 June 1980.
            QTest::addRow("%s: day only, then leave", kind)
                << marked << QDate(1980, 6, 15) << day << "20" << "leave" << QDate(1980, 6, 20) << "";
            QTest::addRow("%s: day only, then Enter", kind)
                << marked << QDate(1980, 6, 15) << day << "20" << "enter" << QDate(1980, 6, 20) << "";
            // Typing starts at the month, so the held day 31 is kept, and 31 December 1979 exists.
            QTest::addRow("%s: month and year", kind)
                << marked << QDate(1980, 3, 31) << month << "121979" << "" << QDate(1979, 12, 31) << "";
            QTest::addRow("%s: held 29 February, another leap year", kind)
                << marked << QDate(1992, 2, 29) << year << "1996" << "" << QDate(1996, 2, 29) << "";
            // A click anywhere, here on the year: the digits are the whole date.
            QTest::addRow("%s: 29 February 2000 after a click", kind)
                << marked << QDate(2000, 1, 1) << year << "|29022000" << "" << QDate(2000, 2, 29) << "";
            QTest::addRow("%s: 15 March 1985 after a click", kind)
                << marked << QDate(1980, 6, 15) << month << "|15031985" << "" << QDate(1985, 3, 15) << "";
            QTest::addRow("%s: with dots after a click", kind)
                << marked << QDate(1980, 6, 15) << day << "|15.03.1985" << "" << QDate(1985, 3, 15) << "";
            // The 12 and 03 typed before the click do not count as the start of the date: the
            // digits after it begin at the day again and replace them.
            QTest::addRow("%s: a click while typing starts again", kind)
                << marked << QDate(1980, 6, 15) << day << "1203|29022000" << "" << QDate(2000, 2, 29) << "";
            QTest::addRow("%s: with dots over a held date", kind)
                << marked << QDate(2001, 1, 1) << day << "29.02.2024" << "" << QDate(2024, 2, 29) << "";

            QTest::addRow("%s: 31 April", kind)
                << marked << QDate(2000, 1, 1) << day << "31042000" << "" << QDate() << "Den 31.04. gibt es nicht.";
            QTest::addRow("%s: 29 February 1993", kind)
                << marked << QDate(1980, 6, 15) << day << "29021993" << "" << QDate()
                << "Den 29.02.1993 gibt es nicht.";
            QTest::addRow("%s: day 39", kind)
                << marked << QDate(1980, 6, 15) << day << "39061980" << "" << QDate() << "Den 39.06. gibt es nicht.";
            // The same 31 is fine in the first row, where July follows. Here nothing follows, so
            // on leaving it is judged with the held June, which has 30 days.
            QTest::addRow("%s: day 31 left in June", kind)
                << marked << QDate(1980, 6, 15) << day << "31" << "leave" << QDate() << "Den 31.06. gibt es nicht.";
            QTest::addRow("%s: day 31 in June on Enter", kind)
                << marked << QDate(1980, 6, 15) << day << "31" << "enter" << QDate() << "Den 31.06. gibt es nicht.";
            // The held day and month meet the typed year: 29 February 1992 becomes 29 February
            // 1993, which does not exist, and the field goes back to 1992.
            QTest::addRow("%s: held 29 February, year without it", kind)
                << marked << QDate(1992, 2, 29) << year << "1993" << "" << QDate() << "Den 29.02.1993 gibt es nicht.";
            QTest::addRow("%s: held 31 March, month without the day", kind)
                << marked << QDate(1980, 3, 31) << month << "04" << "leave" << QDate() << "Den 31.04. gibt es nicht.";
            // 1700 lies before the marked field's minimum of 31 December 1899 and before the 14
            // September 1752 that QDateEdit has by default, so both kinds refuse it.
            QTest::addRow("%s: before the earliest date", kind)
                << marked << QDate(1980, 6, 15) << day << "01011700" << "" << QDate()
                << "Das Datum 01.01.1700 kann hier nicht eingegeben werden.";
            QTest::addRow("%s: 31 April after a click", kind)
                << marked << QDate(2000, 1, 1) << year << "|31042000" << "" << QDate() << "Den 31.04. gibt es nicht.";
        }
    }

    void typedOverHeldDates()
    {
        QFETCH(bool, marked);
        QFETCH(QDate, held);
        QFETCH(int, from);
        QFETCH(QString, typed);
        QFETCH(QString, end);
        QFETCH(QDate, stored);
        QFETCH(QString, why);

        QWidget window;
        auto *edit = new QDateEdit(&window);
        auto *next = new QLineEdit(&window);
        // Moved down so that it does not cover the date edit, which has to receive the clicks.
        next->move(0, 40);
        edit->setDisplayFormat("dd.MM.yyyy");
        edit->setCalendarPopup(true);
        const QDate noDate(1899, 12, 31);
        // A plain field gets neither marker nor minimum of its own and keeps QDateEdit's defaults.
        if (marked) {
            edit->setSpecialValueText("--/--/----");
            edit->setMinimumDate(noDate);
        }
        edit->setDate(held);
        takeDatesAsTyped(edit);
        const QString ownSheet = "QDateEdit { color: black; }";
        edit->setStyleSheet(ownSheet);
        window.show();
        // Active, not just exposed: a widget gets the keyboard focus only in the active window,
        // and hasFocus() is checked from here on.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
        QVERIFY(edit->hasFocus());

        // This comes after setFocus(), because a date edit may select a section itself when it
        // takes the focus.
        edit->setSelectedSection(QDateTimeEdit::Section(from));
        typeIntoDate(edit, typed);
        if (end == "enter")
            QTest::keyClick(edit, Qt::Key_Return);
        else if (end == "leave")
            next->setFocus();
        // A complete date and the Enter key both leave the focus where it is; only the "leave"
        // rows move it.
        QCOMPARE(edit->hasFocus(), end != "leave");

        if (stored.isValid()) {
            QCOMPARE(edit->date(), stored);
            QCOMPARE(edit->text(), stored.toString("dd.MM.yyyy"));
            QCOMPARE(edit->toolTip(), QString());
            QCOMPARE(edit->styleSheet(), ownSheet);
            return;
        }
        // Refused: back at the date held, marked, saying why.
        QCOMPARE(edit->date(), held);
        QCOMPARE(edit->text(), held.toString("dd.MM.yyyy"));
        QCOMPARE(edit->toolTip(), why);
        QVERIFY2(edit->styleSheet().startsWith(ownSheet) && edit->styleSheet().contains("#dc3545"),
                 qPrintable(edit->styleSheet()));

        // A date typed afterwards is taken, and the marks go.
        edit->setFocus();
        // In the "leave" rows the focus had gone to the other field, so it is taken back first and
        // the day is selected anew.
        edit->setSelectedSection(QDateTimeEdit::DaySection);
        QTest::keyClicks(edit, "17111985");
        QCOMPARE(edit->date(), QDate(1985, 11, 17));
        QCOMPARE(edit->toolTip(), QString());
        QCOMPARE(edit->styleSheet(), ownSheet);
    }

    // While a date is typed the edit shows the digits as typed, never a day
    // cut down to the month held; the keys that move between the sections
    // and take digits back work on what is typed. Enter judges it.
    void typingShowsDigitsAsTyped_data()
    {
        // A | in the keys is a click, as in the rows above. Typing starts at the day of
        // 15.06.1980, so whatever a row does not touch shows parts of that date.
        QTest::addColumn<QString>("keys"); // \b Backspace, \t Tab, < Left
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QDate>("stored"); // invalid: refused
        // 31.06.1980 is shown although it does not exist; it is refused on Enter, not while it is
        // typed.
        QTest::newRow("31 over June") << "31" << "31.06.1980" << QDate();
        // The month holds a lone 0, which shows unpadded and is no month when Enter comes.
        QTest::newRow("month begun") << "310" << "31.0.1980" << QDate();
        // The 2 shows without a leading zero because 20 to 29 could still follow; Enter then takes
        // it as day 2.
        QTest::newRow("digit taken back") << "3\b2" << "2.06.1980" << QDate(1980, 6, 2);
        // Two Backspaces empty the day. No two-digit day starts with 7, so the section is complete
        // and shows as 07 at once.
        QTest::newRow("back into the day") << "31\b\b7" << "07.06.1980" << QDate(1980, 6, 7);
        QTest::newRow("separator") << "3." << "03.06.1980" << QDate(1980, 6, 3);
        // Two Tabs go from the day over the month to the year, where three digits do not make a
        // complete year.
        QTest::newRow("tab to the year") << "\t\t199" << "15.06.199" << QDate();
        // After 31 and 07 the typing stands in the year, so two steps left lead to the day. The 1
        // replaces the 31 there, while the typed 07 stays.
        QTest::newRow("left to the day") << "3107<<1" << "1.07.1980" << QDate(1980, 7, 1);
        // The second digit has already moved the typing on to the month, so the dot must not move
        // it again. The next row shows this: its 07 lands in the month, not in the year.
        QTest::newRow("dot after a full day") << "31." << "31.06.1980" << QDate();
        QTest::newRow("dot after a full day, month typed") << "31.07" << "31.07.1980" << QDate(1980, 7, 31);
        QTest::newRow("click while typing") << "3107|" << "31.07.1980" << QDate(1980, 7, 31);
        // The click goes back to the day but keeps what was typed: the 2 replaces the 31, and the
        // month stays at 07, not the held June.
        QTest::newRow("click while typing, then the day") << "3107|2" << "2.07.1980" << QDate(1980, 7, 2);
    }

    void typingShowsDigitsAsTyped()
    {
        QFETCH(QString, keys);
        QFETCH(QString, shown);
        QFETCH(QDate, stored);

        const QDate held(1980, 6, 15);
        QDateEdit edit;
        edit.setDisplayFormat("dd.MM.yyyy");
        edit.setDate(held);
        takeDatesAsTyped(&edit);
        edit.show();
        QVERIFY(QTest::qWaitForWindowActive(&edit));
        edit.setFocus();
        edit.setSelectedSection(QDateTimeEdit::DaySection);
        typeIntoDate(&edit, keys);
        QCOMPARE(edit.text(), shown);
        // What is typed shows in the text only; date() gives the held date until Enter, so other
        // code does not see a half-typed one.
        QCOMPARE(edit.date(), held);

        QTest::keyClick(&edit, Qt::Key_Return);
        // If refused, the field returns to 15 June 1980.
        QCOMPARE(edit.date(), stored.isValid() ? stored : held);
        QCOMPARE(isTypedDateRefused(&edit), !stored.isValid());
    }

    // Pasted text is read strictly as a whole date: taken as it
    // is, or refused and marked like a typed date, never cut to a day that
    // exists nor dropped silently. A refused date leaves the date held (or
    // none).
    void pastedDates_data()
    {
        QTest::addColumn<bool>("marked"); // with an empty marker
        QTest::addColumn<bool>("empty");  // the marked field holds no date yet
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QDate>("stored"); // invalid: refused
        QTest::addColumn<QString>("why");

        const QDate none;
        // Every way to paste runs the same six cases, since a shortcut and the menu may reach the
        // edit by different paths.
        for (const QString way : {"ctrl+v", "shift+ins", "menu"}) {
            const QByteArray w = way.toLatin1();
            QTest::addRow("%s into an empty field", w.data())
                << true << true << way << "15.03.2025" << QDate(2025, 3, 15) << "";
            // Blanks around the date and single digits for day and month are accepted.
            QTest::addRow("%s over a held date", w.data())
                << false << false << way << " 1.3.2025 " << QDate(2025, 3, 1) << "";
            // A pasted date is judged as a whole, so the message has the year, where a typed 31
            // April is reported as "31.04." alone.
            QTest::addRow("%s: 31 April over a held date", w.data())
                << false << false << way << "31.04.2025" << none << "Den 31.04.2025 gibt es nicht.";
            QTest::addRow("%s: 31 April into a marked field", w.data())
                << true << false << way << "31.04.2025" << none << "Den 31.04.2025 gibt es nicht.";
            QTest::addRow("%s: month 13 into a marked field", w.data())
                << true << false << way << "32.13.2024" << none << "Den 32.13.2024 gibt es nicht.";
            QTest::addRow("%s: no date into an empty field", w.data())
                << true << true << way << "32.13.2024" << none << "Den 32.13.2024 gibt es nicht.";
        }
        QTest::newRow("29 February 2024") << true << true << "ctrl+v" << "29.02.2024" << QDate(2024, 2, 29) << "";
        QTest::newRow("29 February 2023") << true << false << "ctrl+v" << "29.02.2023" << none
                                          << "Den 29.02.2023 gibt es nicht.";
        QTest::newRow("month 13") << false << false << "ctrl+v" << "01.13.2025" << none << "Den 01.13.2025 gibt es nicht.";
        // The year needs four digits; 25 is not completed to 2025.
        QTest::newRow("two-digit year") << false << false << "ctrl+v" << "15.03.25" << none
                                        << "„15.03.25“ ist kein Datum.";
        // These eight digits would be taken if they were typed, but pasted text must have its
        // dots.
        QTest::newRow("digits only") << true << true << "ctrl+v" << "15032025" << none << "„15032025“ ist kein Datum.";
        QTest::newRow("other order") << true << false << "shift+ins" << "2025-03-15" << none
                                     << "„2025-03-15“ ist kein Datum.";
        // A long text is quoted only up to "neun", 19 characters, and then cut with an ellipsis;
        // the shorter ones above are quoted whole.
        QTest::newRow("words") << false << false << "menu" << "morgen früh um neun Uhr in der Praxis" << none
                               << "„morgen früh um neun…“ ist kein Datum.";
        QTest::newRow("before the earliest date") << true << false << "ctrl+v" << "01.01.1700" << none
                                                  << "Das Datum 01.01.1700 kann hier nicht eingegeben werden.";
    }

    void pastedDates()
    {
        QFETCH(bool, marked);
        QFETCH(bool, empty);
        QFETCH(QString, way);
        QFETCH(QString, pasted);
        QFETCH(QDate, stored);
        QFETCH(QString, why);

        const QDate held(1980, 6, 15), noDate(1899, 12, 31);
        QDateEdit edit;
        edit.setDisplayFormat("dd.MM.yyyy");
        if (marked) {
            edit.setSpecialValueText("--/--/----");
            edit.setMinimumDate(noDate);
        }
        // An empty field holds its minimum date, so the rows set empty only together with marked.
        edit.setDate(empty ? noDate : held);
        takeDatesAsTyped(&edit);
        const QString ownSheet = "QDateEdit { color: black; }";
        edit.setStyleSheet(ownSheet);
        edit.show();
        QVERIFY(QTest::qWaitForWindowActive(&edit));
        edit.setFocus();
        // No section is selected beforehand: a paste stands for the whole date, wherever the
        // cursor is.
        QVERIFY(pasteInto(&edit, pasted, way));

        if (stored.isValid()) {
            QCOMPARE(edit.date(), stored);
            QCOMPARE(edit.text(), stored.toString("dd.MM.yyyy"));
            QVERIFY(!isTypedDateRefused(&edit));
            QCOMPARE(edit.styleSheet(), ownSheet);
            return;
        }
        // A refused paste leaves an empty field empty, with its marker, and a filled one with its
        // date.
        QCOMPARE(edit.date(), empty ? noDate : held);
        QCOMPARE(edit.text(), empty ? QString("--/--/----") : held.toString("dd.MM.yyyy"));
        QVERIFY(isTypedDateRefused(&edit));
        QCOMPARE(edit.toolTip(), why);
        QVERIFY2(edit.styleSheet().startsWith(ownSheet) && edit.styleSheet().contains("#dc3545"),
                 qPrintable(edit.styleSheet()));

        // A date given afterwards is taken, and the marks go.
        QVERIFY(pasteInto(&edit, "17.11.1985", way));
        QCOMPARE(edit.date(), QDate(1985, 11, 17));
        QCOMPARE(edit.toolTip(), QString());
        QCOMPARE(edit.styleSheet(), ownSheet);
    }

    // A form may give a date field a small width, and the layout squeeze it
    // down to that: the whole date still shows, with the form's style sheet,
    // a larger font given later, and the red frame of a refused date.
    void dateStaysWhole_data()
    {
        // The sheet belongs to the window and reaches the date edit from there.
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<int>("pointSize"); // 0: the font as it is
        QTest::addColumn<bool>("refused");
        QTest::newRow("plain") << "" << 0 << false;
        QTest::newRow("padded by the form's style sheet")
            << "QDateEdit { border: 1px solid #888; padding-left: 7px; padding-right: 7px; }" << 0 << false;
        QTest::newRow("larger font later") << "" << 16 << false;
        QTest::newRow("refused, framed red") << "" << 0 << true;
    }

    void dateStaysWhole()
    {
        QFETCH(QString, sheet);
        QFETCH(int, pointSize);
        QFETCH(bool, refused);

        QWidget window;
        window.setStyleSheet(sheet);
        auto *layout = new QHBoxLayout(&window);
        auto *edit = new QDateEdit;
        edit->setDisplayFormat("dd.MM.yyyy");
        edit->setCalendarPopup(true);
        // 40 pixels are too few for the date, and the value is set before takeDatesAsTyped(),
        // which has to see to it that the field still gets enough room.
        edit->setMinimumWidth(40);
        edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto *wide = new QLineEdit;
        wide->setMinimumWidth(10);
        layout->addWidget(new QLabel("Datum der Durchführung:"));
        layout->addWidget(edit);
        layout->addWidget(wide);
        edit->setDate(QDate(2025, 1, 10));
        takeDatesAsTyped(edit);
        // The font changes on the window after the edit is set up and is passed down to it, so a
        // width worked out once for the old font would be too small.
        if (pointSize) {
            QFont larger = window.font();
            larger.setPointSize(pointSize);
            window.setFont(larger);
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (refused) {
            edit->setFocus();
            edit->setSelectedSection(QDateTimeEdit::DaySection);
            // The refusal puts the red frame on and brings the held date back, so the width is
            // then checked with the frame in place.
            QTest::keyClicks(edit, "31042025");
            QVERIFY(isTypedDateRefused(edit));
            QCOMPARE(edit->text(), QString("10.01.2025"));
        }
        // Pending layout and style changes are handled before the window shrinks, and the resize
        // itself before the widths are read.
        QCoreApplication::processEvents();
        // The layout does not let the window get smaller than its minimum, so asking for one pixel
        // pushes each field to the least width it accepts.
        window.resize(1, 1);
        QCoreApplication::processEvents();
        QVERIFY2(testenv::showsWhole(edit),
                 qPrintable(QString("%1 < %2").arg(edit->width()).arg(edit->sizeHint().width())));
        // What the text needs, measured apart from the edit's own hint.
        auto *line = edit->findChild<QLineEdit *>();
        QVERIFY(line->width() - 4 >= line->fontMetrics().horizontalAdvance("10.01.2025"));
    }

    void busyMarkers()
    {
        QPushButton button("Verbindung testen");
        setButtonBusy(&button);
        // Each call adds three dots, so two calls give six. One reset takes off three and enables
        // the button again, although it was marked twice.
        setButtonBusy(&button);
        QCOMPARE(button.text(), QString("Verbindung testen......"));
        QVERIFY(!button.isEnabled());
        resetButtonBusy(&button);
        QCOMPARE(button.text(), QString("Verbindung testen..."));
        QVERIFY(button.isEnabled());

        QPushButton plain("Speichern");
        plain.setEnabled(false);
        // A button without dots keeps its text, but the reset enables it all the same.
        resetButtonBusy(&plain);
        QCOMPARE(plain.text(), QString("Speichern"));
        QVERIFY(plain.isEnabled());

        QLabel label("Karte wird gelesen");
        label.setEnabled(true);
        setLabelBusy(&label);
        QCOMPARE(label.text(), QString("Karte wird gelesen..."));
        resetLabelBusy(&label);
        // The second reset finds no dots and must not cut into the words.
        resetLabelBusy(&label);
        QCOMPARE(label.text(), QString("Karte wird gelesen"));

        // Null pointers are allowed and do nothing; a crash here would end the test program.
        setButtonBusy(nullptr);
        resetButtonBusy(nullptr);
        setLabelBusy(nullptr);
        resetLabelBusy(nullptr);
    }

    void folders()
    {
        const QString missing = testenv::rootDir() + "/work/a/b";
        // A folder that is not there counts as removed, so callers need not check first.
        QVERIFY(removeFolder(missing));
        // The parents work and work/a do not exist yet and are made along with it.
        QVERIFY(recreateFolder(missing));
        QVERIFY(QFileInfo(missing).isDir());

        QFile file(missing + "/card.xml");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<x/>");
        file.close();
        // With a file and a subfolder inside, recreateFolder() has to clear the whole content, not
        // just accept the existing folder.
        QVERIFY(QDir().mkpath(missing + "/sub"));
        QVERIFY(recreateFolder(missing));
        QVERIFY(QDir(missing).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));

        QVERIFY(removeFolder(missing));
        QVERIFY(!QFileInfo::exists(missing));
    }

    void folderThatCannotBeMade()
    {
        // A plain file stands where the parent folder would have to be, so no folder can be made
        // below it, whatever the user's rights.
        const QString blocker = testenv::rootDir() + "/blocker";
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(!recreateFolder(blocker + "/inside"));
    }

    void copyOverwritesCompletely()
    {
        QVERIFY(QDir().mkpath(appDir() + "/export"));
        const QString target = appDir() + "/export/config.xml";
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The old target is far longer than the 9 bytes of "<config/>". If it were overwritten
        // without being cut, the rest of the x characters would follow the new text.
        old.write(QByteArray(100000, 'x'));
        old.close();

        const QString source = testenv::rootDir() + "/source.xml";
        QFile src(source);
        QVERIFY(src.open(QIODevice::WriteOnly));
        src.write("<config/>");
        src.close();

        // The second argument is a path below the application folder, starting with a slash, and
        // the full path of the copy comes back.
        QCOMPARE(copyFileToAppDir(source, "/export/config.xml"), target);
        QCOMPARE(testenv::readFile(target), QString("<config/>"));

        // Resource files are sources too.
        const QString icon = testenv::rootDir() + "/icon.png";
        copyFile(":/icons/assets/icons/idee-de-genie.png", icon);
        QFile res(":/icons/assets/icons/idee-de-genie.png");
        QVERIFY(res.open(QIODevice::ReadOnly));
        QFile copied(icon);
        QVERIFY(copied.open(QIODevice::ReadOnly));
        QCOMPARE(copied.readAll(), res.readAll());
    }

    void copyFailures_data()
    {
        QTest::addColumn<bool>("sourceMissing");
        QTest::newRow("source missing") << true;
        QTest::newRow("target folder missing") << false;
    }

    void copyFailures()
    {
        QFETCH(bool, sourceMissing);
        const QString source = testenv::rootDir() + (sourceMissing ? "/nothing.xml" : "/present.xml");
        if (!sourceMissing) {
            QFile src(source);
            QVERIFY(src.open(QIODevice::WriteOnly));
            // src is closed when it goes out of scope at the end of this block, so the data is on
            // disk before copyFile() reads it.
            src.write("data");
        }
        // This folder is missing in both rows, so both expect the message about the target, even
        // where the source is missing too.
        const QString target = testenv::rootDir() + "/no/such/folder/out.xml";
        QString error;
        try {
            copyFile(source, target);
        } catch (const std::runtime_error &e) {
            error = e.what();
        }
        QVERIFY2(error.startsWith("Could not open temporary file for writing: "), qPrintable(error));
        // Something must follow the fixed words, namely the reason.
        QVERIFY(error.size() > int(strlen("Could not open temporary file for writing: ")));
        QVERIFY(!QFile::exists(target));
    }

    // A full disk, as /dev/full (which refuses every byte) or a file that may
    // grow no larger has it: the German reason naming the file and its
    // folder, and no part of the copy left.
    void copyCutShortIsAnError_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("limit");
        QTest::newRow("device full") << "/dev/full" << 0;
        QTest::newRow("file may grow no larger") << testenv::rootDir() + "/voll/kopie.png" << 128;
    }

    void copyCutShortIsAnError()
    {
        QFETCH(QString, target);
        QFETCH(int, limit);
        // For /dev/full the folder exists and this changes nothing; for the other row it makes the
        // folder voll.
        QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
        QString error;
        {
            // The size limit would hit other writes of the program as well, so it exists only if
            // the row asks for one and ends with this block, before anything else is checked.
            std::optional<testenv::FileSizeLimit> full;
            if (limit > 0)
                full.emplace(limit);
            // The message is also demanded: Qt Test fails the test if an announced message does
            // not come.
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Could not write "));
            try {
                copyFile(":/icons/assets/icons/idee-de-genie.png", target);
            } catch (const std::runtime_error &e) {
                error = e.what();
            }
        }
        const QFileInfo info(target);
        QCOMPARE(error, "Die Datei „" + info.fileName() + "“ konnte im Ordner "
                            + QDir::toNativeSeparators(info.absolutePath())
                            + " nicht vollständig gespeichert werden. Bitte prüfen Sie, ob dort genügend Speicherplatz "
                              "frei ist.");
        // /dev/full is a device and stays; only the ordinary file must be gone.
        if (limit > 0)
            QVERIFY(!QFile::exists(target));
    }

    // A file with patient data is written whole and for its owner only, or
    // not at all: on a full disk the earlier file stays and nothing else is
    // left in the folder, whether the disk runs full while writing (a file
    // larger than Qt's write buffer) or only at the last flush (a smaller
    // one, all in the buffer until then).
    void privateFileWholeOrNothing_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("limit"); // 0: none
        QTest::newRow("written") << 4000 << 0;
        QTest::newRow("full at the last flush") << 4000 << 1024;
        // Up to 40000 of the 100000 bytes may be written before the failure, so a started file has
        // to be cleared away.
        QTest::newRow("full while writing") << 100000 << 40000;
    }

    void privateFileWholeOrNothing()
    {
        QFETCH(int, size);
        QFETCH(int, limit);
        const QString folder = testenv::rootDir() + "/private";
        // Emptied for each row, because the listing of the folder below must show this row's files
        // only.
        QVERIFY(recreateFolder(folder));
        const QString path = folder + "/daten.xml";
        testenv::writeFile(path, "earlier");
        const QByteArray content(size, 'x');

        // With this mask a file made the ordinary way would get 0644, so the 0600 expected below
        // has to come from writePrivateFile(). The mask belongs to the whole process and is put
        // back before the checks, since a failing one leaves the function at once.
        const mode_t previousMask = ::umask(022);
        QString error;
        {
            std::optional<testenv::FileSizeLimit> full;
            if (limit > 0) {
                full.emplace(limit);
                QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Could not write .*daten\\.xml"));
            }
            error = testenv::errorText([&] { writePrivateFile(path, content); });
        }
        ::umask(previousMask);

        // Hidden entries are listed too, so a leftover temporary file would show up under any
        // name.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"daten.xml"});
        if (limit == 0) {
            QCOMPARE(error, QString());
            QCOMPARE(testenv::readBytes(path), content);
            QCOMPARE(testenv::fileMode(path), 0600);
        } else {
            QCOMPARE(error, "Die Datei „daten.xml“ konnte im Ordner " + QDir::toNativeSeparators(folder)
                                + " nicht vollständig gespeichert werden. Bitte prüfen Sie, ob dort genügend "
                                  "Speicherplatz frei ist.");
            // The earlier content is still complete, so the file was not emptied before the new
            // content was safely written.
            QCOMPARE(testenv::readBytes(path), QByteArray("earlier"));
        }
    }

    // A new file is made empty and private; one that was readable by others
    // keeps its content and becomes private.
    void privateFileMade()
    {
        const mode_t previousMask = ::umask(022);
        // The folder made/new does not exist yet, so makePrivateFile() has to create it as well.
        const QString created = testenv::rootDir() + "/made/new/settings.conf";
        QVERIFY(makePrivateFile(created));
        QCOMPARE(testenv::fileMode(created), 0600);
        QCOMPARE(testenv::readBytes(created), QByteArray());

        const QString open = testenv::rootDir() + "/made/open.conf";
        testenv::writeFile(open, "[General]\nx=1\n");
        // Gives the file 0644, readable by group and others, whatever mode it was written with.
        QVERIFY(QFile::setPermissions(open, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        QVERIFY(makePrivateFile(open));
        ::umask(previousMask);
        QCOMPARE(testenv::fileMode(open), 0600);
        QCOMPARE(testenv::readBytes(open), QByteArray("[General]\nx=1\n"));
    }

    void iconAndBackupFolder()
    {
        QVERIFY(!appWindowIcon().isNull());
        QCOMPARE(defaultBackupDir(), testenv::appDir() + "/backup");
    }

    void listHeadingsStayWhole()
    {
        // Five stretched columns in a narrow list, one with a long heading.
        QTableView table;
        table.resize(420, 200);
        // Null, as the list has no earlier model to replace.
        QStandardItemModel *model = nullptr;
        auto *filled = new QStandardItemModel(3, 5, &table);
        filled->setHorizontalHeaderLabels({"Patientennummer", "Name", "Vorname", "Geburtsdatum", "Geschlecht"});
        replaceListModel(&table, model, filled);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        QHeaderView *header = table.horizontalHeader();
        // The size hint of a section is the width its heading needs, so no heading may be cut.
        for (int column = 0; column < 5; ++column)
            QVERIFY2(header->sectionSize(column) >= header->sectionSizeHint(column), qPrintable(QString::number(column)));
        // The five headings together need more than the 420 pixels, so the list must scroll
        // sideways.
        QVERIFY(table.horizontalScrollBar()->maximum() > 0);

        // Wide enough, the columns still share the whole width.
        table.resize(1400, 200);
        // The columns follow the resize with a delay, so the check is repeated until it holds; one
        // pixel may be missing.
        QTRY_VERIFY(header->length() >= table.viewport()->width() - 1);
        QCOMPARE(table.horizontalScrollBar()->maximum(), 0);
    }

    // Last: the translation stays installed for the rest of the program.
    void qtButtonsSpeakGerman()
    {
        // This must come before the message box, whose constructor creates the buttons with the
        // texts valid at that moment.
        QVERIFY(installGermanQtTexts());
        QMessageBox box(QMessageBox::Question, "Datenbank", "Wirklich?",
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::Close);
        // The & marks the shortcut letter and is part of the text.
        QCOMPARE(box.button(QMessageBox::Yes)->text(), QString("&Ja"));
        QCOMPARE(box.button(QMessageBox::No)->text(), QString("&Nein"));
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), QString("Abbrechen"));
        QCOMPARE(box.button(QMessageBox::Close)->text(), QString("Schließen"));
    }
};

// The class is declared in a .cpp file, so its moc output is included right below, where the class
// is already known.
TARV_TEST_MAIN(TestUtils)
#include "tst_utils.moc"

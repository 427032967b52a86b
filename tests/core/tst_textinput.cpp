/*
 * Builds small forms, hands them to guardTextInputs() and checks what becomes of text that is
 * pasted, inserted or set in their fields. The first two tests read their cases from rows that
 * pair a raw text with the text the field must hold afterwards, first for QLineEdit, then for
 * QPlainTextEdit. The third has no rows and checks that a validator and a date edit still take
 * their keys in a guarded form. In each test the fields are children of the form before the guard
 * is applied, and the text follows after it.
 */
#include "screendriver.h"
#include "testenv.h"
#include "textinput.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

class TestTextInput : public QObject
{
    Q_OBJECT

private slots:
    // In a single line, tabs and line breaks between words become one blank,
    // so pasted words stay apart; every other control character goes.
    void singleLineControlCharacters_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("kept");    // pasted into an empty field
        QTest::addColumn<QString>("between"); // pasted between "[" and "]"
        QTest::newRow("tab") << QString("Praxis\tLehmann") << QString("Praxis Lehmann") << QString("[Praxis Lehmann]");
        QTest::newRow("vertical tab") << QString("Müller\vSchmidt") << QString("Müller Schmidt")
                                      << QString("[Müller Schmidt]");
        QTest::newRow("form feed") << QString("Seite\f2") << QString("Seite 2") << QString("[Seite 2]");
        QTest::newRow("tab and line breaks") << QString("Bad\tHomburg\r\nvor der\nHöhe")
                                             << QString("Bad Homburg vor der Höhe")
                                             << QString("[Bad Homburg vor der Höhe]");
        // The whole run of \r, \n, \t, \x01 and \v gives one blank, so a dropped character inside
        // a run must not split it in two.
        QTest::newRow("a run is one blank") << QString("Praxis\r\n\t\x01\vLehmann") << QString("Praxis Lehmann")
                                            << QString("[Praxis Lehmann]");
        // The two results differ: at the edge of the field the blank has no word to separate and
        // goes, but beside "[" or "]" it stays.
        QTest::newRow("at the ends") << QString("\tLehmann\r\n") << QString("Lehmann") << QString("[ Lehmann ]");
        // Blanks beside a line break belong to its run.
        QTest::newRow("blank before a line break")
            << QString("Praxis \nLehmann") << QString("Praxis Lehmann") << QString("[Praxis Lehmann]");
        QTest::newRow("blanks around a line break")
            << QString("Bad Homburg  \r\n vor der Höhe") << QString("Bad Homburg vor der Höhe")
            << QString("[Bad Homburg vor der Höhe]");
        QTest::newRow("blank and a line break at the ends")
            << QString(" \nLehmann \n") << QString("Lehmann") << QString("[ Lehmann ]");
        QTest::newRow("chr(1)") << QString("Mül\x01ler") << QString("Müller") << QString("[Müller]");
        // NUL is added as a QChar because a string literal would end there.
        QTest::newRow("NUL, DEL and a C1 control")
            << (QString("A") + QChar(0) + "B" + QChar(0x7f) + "C" + QChar(0x9b) + "D") << QString("ABCD")
            << QString("[ABCD]");
        QTest::newRow("next line") << (QString("Nord") + QChar(0x85) + "Süd") << QString("Nord Süd")
                                   << QString("[Nord Süd]");
        QTest::newRow("line and paragraph separators")
            << (QString("Nord") + QChar(0x2028) + "Süd" + QChar(0x2029)) << QString("Nord Süd")
            << QString("[Nord Süd ]");
        // Plain blanks at the ends stay even in an empty field, because no line break stands
        // beside them.
        QTest::newRow("printable text is untouched") << QString(" Dr. med. Ärztin-Öz ") << QString(" Dr. med. Ärztin-Öz ")
                                                     << QString("[ Dr. med. Ärztin-Öz ]");
    }

    void singleLineControlCharacters()
    {
        QFETCH(QString, pasted);
        QFETCH(QString, kept);
        QFETCH(QString, between);
        QWidget form;
        auto *edit = new QLineEdit(&form);
        guardTextInputs(&form);

        // Pasted into the middle of a text: the rest stays, and the cursor
        // ends behind what was pasted.
        edit->setText("[]");
        // Position 1 lies between the two brackets.
        edit->setCursorPosition(1);
        pasteInto(edit, pasted);
        QCOMPARE(edit->text(), between);
        // The cursor stands just before "]": "[Praxis Lehmann]" has 16 characters, so it is at 15.
        QCOMPARE(edit->cursorPosition(), between.size() - 1);

        // Inserted by code, and in a set text as well.
        edit->clear();
        edit->insert(pasted);
        QCOMPARE(edit->text(), kept);
        QCOMPARE(edit->cursorPosition(), kept.size());
        edit->setText(pasted);
        QCOMPARE(edit->text(), kept);
    }

    void multiLineKeepsItsLineBreaks_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("kept");
        // Unlike in a single line, a vertical tab leaves no blank here.
        QTest::newRow("vertical tab") << QString("erste\vZeile") << QString("ersteZeile");
        // \r\n counts as one break; taken as two, it would put an empty line between b and c.
        QTest::newRow("line breaks of every kind") << QString("a\nb\r\nc\rd") << QString("a\nb\nc\nd");
        QTest::newRow("tab, chr(1), DEL") << QString("\tein\x01ge\x7frückt\n") << QString("eingerückt\n");
        QTest::newRow("blank lines and blanks stay") << QString("  a \n\n b  ") << QString("  a \n\n b  ");
    }

    void multiLineKeepsItsLineBreaks()
    {
        QFETCH(QString, pasted);
        QFETCH(QString, kept);
        QWidget form;
        auto *editor = new QPlainTextEdit(&form);
        guardTextInputs(&form);

        pasteInto(editor, pasted);
        QCOMPARE(editor->toPlainText(), kept);
        editor->setPlainText(pasted);
        QCOMPARE(editor->toPlainText(), kept);
        // The Tab key would only type a character that is dropped at once.
        QTest::keyClick(editor, Qt::Key_Tab);
        QCOMPARE(editor->toPlainText(), kept);
    }

    void guardingLeavesValidatorsAndDateEditsWorking()
    {
        QWidget form;
        auto *layout = new QVBoxLayout(&form);
        auto *number = new QLineEdit;
        // The validator is a child of the line edit and is deleted with it.
        number->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), number));
        auto *date = new QDateEdit;
        date->setDisplayFormat("dd.MM.yyyy");
        // Both fields were made without a parent; the layout makes them children of form, which
        // then owns them.
        for (QWidget *w : QList<QWidget *>{number, date})
            layout->addWidget(w);
        guardTextInputs(&form);
        guardTextInputs(&form); // twice changes nothing

        // In a single line the vertical tab becomes a blank, and "12 34" does not match [0-9]*, so
        // nothing is entered, not even the digits.
        pasteInto(number, "12\v34");
        QCOMPARE(number->text(), QString()); // the validator refuses the whole paste
        pasteInto(number, "1234");
        // The validator stops the x, and the 5 goes behind the pasted 1234.
        QTest::keyClicks(number, "x5");
        QCOMPARE(number->text(), QString("12345"));

        // A date edit types through a line edit of its own. Two digits fill the day and move on to
        // the month, so 03, 04 and 1985 land in their sections without dots.
        date->setFocus();
        date->setDate(QDate(2000, 1, 1));
        date->setSelectedSection(QDateTimeEdit::DaySection);
        QTest::keyClicks(date, "03041985");
        QCOMPARE(date->date(), QDate(1985, 4, 3));
    }
};

TARV_TEST_MAIN(TestTextInput)
#include "tst_textinput.moc"

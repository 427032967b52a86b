#include "testenv.h"
#include "textinput.h"

#include <QClipboard>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// Pastes through the clipboard with the keyboard, as a user does.
void paste(QWidget *input, const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(input, Qt::Key_V, Qt::ControlModifier);
}

} // namespace

class TestTextInput : public QObject
{
    Q_OBJECT

private slots:
    void singleLineDropsEveryControlCharacter_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("kept");
        QTest::newRow("vertical tab") << QString("Müller\vSchmidt") << QString("MüllerSchmidt");
        QTest::newRow("chr(1)") << QString("Mül\x01ler") << QString("Müller");
        QTest::newRow("tab and line breaks") << QString("Bad\tHomburg\r\nvor der\nHöhe")
                                             << QString("BadHomburgvor derHöhe");
        QTest::newRow("NUL, DEL and a C1 control")
            << (QString("A") + QChar(0) + "B" + QChar(0x7f) + "C" + QChar(0x85) + "D") << QString("ABCD");
        QTest::newRow("line and paragraph separators")
            << (QString("Nord") + QChar(0x2028) + "Süd" + QChar(0x2029)) << QString("NordSüd");
        QTest::newRow("printable text is untouched") << QString(" Dr. med. Ärztin-Öz ") << QString(" Dr. med. Ärztin-Öz ");
    }

    void singleLineDropsEveryControlCharacter()
    {
        QFETCH(QString, pasted);
        QFETCH(QString, kept);
        QWidget form;
        auto *edit = new QLineEdit(&form);
        guardTextInputs(&form);

        // Pasted into the middle of a text: the rest stays, and the cursor
        // ends behind what was pasted.
        edit->setText("[]");
        edit->setCursorPosition(1);
        paste(edit, pasted);
        QCOMPARE(edit->text(), "[" + kept + "]");
        QCOMPARE(edit->cursorPosition(), 1 + kept.size());

        // Inserted by code, and dropped in a set text as well.
        edit->clear();
        edit->insert(pasted);
        QCOMPARE(edit->text(), kept);
        edit->setText(pasted);
        QCOMPARE(edit->text(), kept);
    }

    void multiLineKeepsItsLineBreaks_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("kept");
        QTest::newRow("vertical tab") << QString("erste\vZeile") << QString("ersteZeile");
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

        paste(editor, pasted);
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
        number->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), number));
        auto *date = new QDateEdit;
        date->setDisplayFormat("dd.MM.yyyy");
        for (QWidget *w : QList<QWidget *>{number, date})
            layout->addWidget(w);
        guardTextInputs(&form);
        guardTextInputs(&form); // twice changes nothing

        paste(number, "12\v34");
        QCOMPARE(number->text(), QString()); // the validator refuses the whole paste
        paste(number, "1234");
        QTest::keyClicks(number, "x5");
        QCOMPARE(number->text(), QString("12345"));

        date->setFocus();
        date->setDate(QDate(2000, 1, 1));
        date->setSelectedSection(QDateTimeEdit::DaySection);
        QTest::keyClicks(date, "03041985");
        QCOMPARE(date->date(), QDate(1985, 4, 3));
    }
};

TARV_TEST_MAIN(TestTextInput)
#include "tst_textinput.moc"

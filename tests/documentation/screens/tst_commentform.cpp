/*
 * Checks the comment dialog on its own, with no practice database started. Text enters through
 * setFormData or the editor and comes back from getFormData as it was typed. Saving only emits
 * dialogCompleted and leaves the dialog open, so storing and closing are left to whoever opened
 * it; cancelling rejects and hides it.
 */
#include "commentform.h"
#include "screendriver.h"
#include "testenv.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>

class TestCommentForm : public QObject
{
    Q_OBJECT

private slots:
    void showsAndReturnsTheTextAsTyped()
    {
        CommentForm form("anfangsphase_symptomatik_erfasst", 12);
        auto *editor = form.findChild<QPlainTextEdit *>("comment");
        QVERIFY(editor);
        QCOMPARE(form.size(), QSize(650, 300));
        QCOMPARE(editor->placeholderText(),
                 QString("Hier können Sie Zusatzinformationen als Freitext hinzufügen (nur für Ihre Dokumentation)"));
        QVERIFY(editor->toPlainText().isEmpty());
        QVERIFY(form.getFormData().comment().isEmpty());

        DocumentationCommentModel stored;
        stored.setId(4);
        stored.setComment("Erstgespräch am Montag");
        form.setFormData(stored);
        QCOMPARE(editor->toPlainText(), QString("Erstgespräch am Montag"));

        // The blanks at both ends and the final line break are there to catch any trimming between
        // editor and record.
        const QString typed = "  zwei Zeilen\nund Leerzeichen am Ende  \n";
        editor->setPlainText(typed);
        const DocumentationCommentModel record = form.getFormData();
        QCOMPARE(record.comment(), typed);
        // Everything else is the wizard's to fill in.
        QCOMPARE(record.id(), 0);
        QCOMPARE(record.documentationId(), 0);
        QVERIFY(record.documentationField().isEmpty());
    }

    void saveReportsAndStaysOpen_cancelCloses()
    {
        CommentForm form("key", 1);
        form.show();
        QSignalSpy completed(&form, &CommentForm::dialogCompleted);
        QSignalSpy rejected(&form, &QDialog::rejected);

        // Two clicks must give two signals: the button stays usable after the first, so a store
        // that failed can be tried again with the same text.
        form.findChild<QPushButton *>("btn_save")->click();
        form.findChild<QPushButton *>("btn_save")->click();
        QCOMPARE(completed.size(), 2);
        QCOMPARE(completed.at(0).at(0).value<DialogBottonEnum>(), DialogBottonEnum::Save);
        QVERIFY(form.isVisible());

        form.findChild<QPushButton *>("btn_cancel")->click();
        QCOMPARE(rejected.size(), 1);
        // Still the two from the save button; cancelling does not report a completion.
        QCOMPARE(completed.size(), 2);
        QVERIFY(!form.isVisible());
    }

    // Enter in the comment starts a new line; it presses no button.
    void enterInTheCommentIsANewLine()
    {
        CommentForm form("key", 1);
        QSignalSpy completed(&form, &CommentForm::dialogCompleted);
        auto *editor = form.findChild<QPlainTextEdit *>("comment");
        editor->setPlainText("erste Zeile");
        // setPlainText leaves the cursor at the start, where Enter would put the line break before
        // the text.
        editor->moveCursor(QTextCursor::End);
        QCOMPARE(pressEnterIn(editor), QStringList());
        QVERIFY(form.isVisible());
        QCOMPARE(completed.size(), 0);
        QCOMPARE(editor->toPlainText(), QString("erste Zeile\n"));
    }
};

TARV_TEST_MAIN(TestCommentForm)
#include "tst_commentform.moc"

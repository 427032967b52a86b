#include "dateedits.h"
#include "installation.h"
#include "logging.h"
#include "messagebox.h"
#include "modaldriver.h"
#include "testenv.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QRadioButton>

#include <stdexcept>

class TestMessageBox : public QObject
{
    Q_OBJECT

    // A form with one input of each kind, all empty.
    struct Form
    {
        QWidget widget;
        QLineEdit *name;
        QComboBox *combo;
        QWidget *choice;
        QList<QRadioButton *> radios;
        QCheckBox *check;
        QDateEdit *date;

        Form()
        {
            auto *inner = new QWidget(&widget); // inputs sit deeper than direct children
            name = new QLineEdit(inner);
            name->setObjectName("name_field");
            combo = new QComboBox(inner);
            combo->setObjectName("combo_field");
            choice = new QWidget(inner);
            choice->setObjectName("gender_group");
            auto *nested = new QWidget(choice);
            for (int i = 0; i < 3; ++i)
                radios << new QRadioButton(nested);
            check = new QCheckBox(inner);
            check->setObjectName("check_field");
            date = new QDateEdit(inner);
            date->setObjectName("date_field");
        }
    };

private slots:
    void titles_data()
    {
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty title") << 2 << QString() << "Alert";
        QTest::newRow("named") << 3 << "Datenbank" << "Datenbank";
    }

    void titles()
    {
        QFETCH(int, icon);
        QFETCH(QString, title);
        QFETCH(QString, shown);
        ModalDriver driver;
        driver.press(QMessageBox::Ok);
        QPointer<QMessageBox> box = createMessageBox(icon, "Text der Meldung", title);
        QVERIFY(box->testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(!box->parent());
        QVERIFY(!box->windowIcon().isNull());
        box->exec();
        QVERIFY(box.isNull()); // gone as soon as exec() returns
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].title, shown);
        QCOMPARE(driver.boxes[0].text, QString("Text der Meldung"));
        QCOMPARE(int(driver.boxes[0].icon), icon);
    }

    void factoryBuildsTheSameBox()
    {
        CustomMesssageBox factory;
        ModalDriver driver;
        driver.press(QMessageBox::Cancel);
        QPointer<QMessageBox> box = factory.createMessageBox(4, "Wirklich löschen?", "");
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::Cancel);
        box->setDefaultButton(QMessageBox::Yes);
        QCOMPARE(box->exec(), int(QMessageBox::Cancel));
        QVERIFY(box.isNull());
        QCOMPARE(driver.boxes.value(0).title, QString("Alert"));
        QCOMPARE(driver.boxes.value(0).icon, QMessageBox::Question);
    }

    // A dialog answered by a handler asks its question when it closes and is
    // still on top for a moment after the box is gone; the driver must not
    // take that moment for a second, unexpected opening.
    void dialogBackOnTopAfterItsQuestionIsNoNewOpening()
    {
        struct AskingDialog : QDialog
        {
            void closeEvent(QCloseEvent *event) override
            {
                QMessageBox *box = createMessageBox(QMessageBox::Question, "Wirklich schließen?", "");
                box->setStandardButtons(QMessageBox::Yes | QMessageBox::Cancel);
                if (box->exec() != QMessageBox::Yes) {
                    event->ignore();
                    return;
                }
                // The driver's next look falls into this moment.
                QTest::qWait(50);
                event->accept();
            }
        } dialog;
        ModalDriver driver;
        driver.handleDialog([](QWidget *w) { QTimer::singleShot(0, w, [w] { w->close(); }); })
            .press(QMessageBox::Yes);
        dialog.exec();
        QCOMPARE(driver.pending(), 0);
        QCOMPARE(driver.unexpected, QStringList());
    }

    // A box shows a bounded text: a long one is cut at the end of a line (or
    // at a blank, where it has no line ends) and says where the whole text
    // is; the log holds the whole text once.
    void longTextIsCutAndLogged_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cutBefore"); // what follows the part shown
        QString lines;
        for (int line = 0; lines.size() < 2'000'000; ++line)
            lines += QString("FEHLER:  Zeile %1 der Ausgabe von RAISE NOTICE\n").arg(line);
        QTest::newRow("many lines") << lines << "\n";
        QTest::newRow("one line with blanks") << QString("Zeichen ").repeated(250'000) << " ";
        QTest::newRow("one word") << QString("x").repeated(2'000'000) << "";
    }

    void longTextIsCutAndLogged()
    {
        QFETCH(QString, text);
        QFETCH(QString, cutBefore);
        const QString note = "\n… (gekürzt; der ganze Text steht in der Protokolldatei)";
        const QString logPath = appDir() + "/logs/log.log";
        QFile::remove(logPath);
        // The program's log, without a copy of the long text in the test's output.
        static QtMessageHandler testOutput = nullptr;
        testOutput = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            if (message.size() < 10'000)
                testOutput(type, context, message);
        });
        installMessageHandler();
        ModalDriver driver;
        driver.press(QMessageBox::Ok);
        showFailure(std::runtime_error(text.toStdString()), "Datenbank");
        qInstallMessageHandler(testOutput);

        QCOMPARE(driver.boxes.size(), 1);
        const QString shown = driver.boxes[0].text;
        QVERIFY2(shown.endsWith(note), qPrintable(shown.right(200)));
        // Where a word is too wide for any box it gets places to break.
        const QString kept = shown.chopped(note.size()).remove(QChar(0x200B));
        QVERIFY2(kept.size() >= 1000 && kept.size() <= 5000, qPrintable(QString::number(kept.size())));
        QVERIFY(text.startsWith(kept));
        if (!cutBefore.isEmpty())
            QCOMPARE(text.mid(kept.size(), 1), cutBefore);
        QCOMPARE(testenv::readFile(logPath).count(text), 1);
    }

    // Whatever its text, a box stands inside the free area of the screen,
    // its buttons whole, on a 1024x768 screen and on a smaller one. Each
    // screen is one of a process of its own.
    void boxStaysOnTheScreen_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::newRow("1024x768") << "1024x768";
        QTest::newRow("800x600") << "800x600";
    }

    void boxStaysOnTheScreen()
    {
        QFETCH(QString, screen);
        QCOMPARE(testenv::runOnScreen("boxesOnThisScreen", screen), 0);
    }

    // Run by boxStaysOnTheScreen, on the screen it gives.
    void boxesOnThisScreen_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cut"); // 0 whole, 1 cut, -1 as the screen has room
        QStringList shortLines, longLines;
        for (int line = 0; line < 2000; ++line)
            shortLines << QString("Zeile %1").arg(line);
        for (int line = 0; line < 40; ++line)
            longLines << QString("Zeile %1 ").arg(line, 2) + QString("der Ausgabe ").repeated(8);
        QTest::newRow("a few words") << "Die Datenbank konnte nicht geöffnet werden." << 0;
        // Cut at 3,000 characters, still five hundred lines.
        QTest::newRow("2,000 short lines") << shortLines.join('\n') << 1;
        QTest::newRow("40 lines that wrap") << longLines.join('\n') << 1;
        QTest::newRow("one paragraph") << QString("Zeichen ").repeated(300).trimmed() << -1;
        // A path, a hash, a server's line: no blank to wrap at.
        QTest::newRow("a 2,000-character word") << "Datei: /" + QString("a1b2c3d4e5").repeated(200) << 1;
        QTest::newRow("a word as wide as the screen") << "Datei: /" + QString("a1b2c3d4e5").repeated(25) << -1;
    }

    void boxesOnThisScreen()
    {
        const QString size = qEnvironmentVariable("TARV_TEST_SCREEN");
        if (size.isEmpty())
            QSKIP("runs in the processes that boxStaysOnTheScreen starts");
        QFETCH(QString, text);
        QFETCH(int, cut);
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(QString("%1x%2").arg(available.width()).arg(available.height()), size);

        const QString note = "\n… (gekürzt; der ganze Text steht in der Protokolldatei)";
        QPointer<QMessageBox> box = createMessageBox(QMessageBox::Critical, text, "Datenbank");
        box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        // Shown without a loop of its own, so the test looks at it.
        box->setWindowModality(Qt::NonModal);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QVERIFY2(available.contains(box->frameGeometry()),
                 qPrintable(QString("%1,%2 %3 x %4")
                                .arg(box->frameGeometry().x())
                                .arg(box->frameGeometry().y())
                                .arg(box->frameGeometry().width())
                                .arg(box->frameGeometry().height())));
        QCOMPARE(box->buttons().size(), 2);
        for (QAbstractButton *button : box->buttons())
            QVERIFY2(testenv::showsWhole(button), qPrintable(button->text()));
        // No word wider than the text's room: none runs off the box's edge.
        auto *label = box->findChild<QLabel *>("qt_msgbox_label");
        QVERIFY(label);
        QVERIFY2(label->minimumSizeHint().width() <= label->width(),
                 qPrintable(QString("%1 wide in %2").arg(label->minimumSizeHint().width()).arg(label->width())));
        // Where a word is too wide for any box it gets places to break.
        const QString shown = box->text().remove(QChar(0x200B));
        if (cut != 0)
            QVERIFY(shown == text || (shown.endsWith(note) && text.startsWith(shown.chopped(note.size()))));
        if (cut == 1)
            QVERIFY(shown.endsWith(note));
        if (cut == 0)
            QCOMPARE(shown, text);
        box->close();
    }

    void requiredFields_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<int>("fill"); // 0 leave empty, 1 fill, 2 blanks only
        QTest::addColumn<bool>("passes");
        QTest::newRow("line edit empty") << 0 << "name_field" << 0 << false;
        QTest::newRow("line edit filled") << 0 << "name_field" << 1 << true;
        QTest::newRow("line edit blanks") << 0 << "name_field" << 2 << true;
        QTest::newRow("line edit missing") << 0 << "nope" << 1 << false;
        QTest::newRow("line edit name on a combo") << 0 << "combo_field" << 1 << false;
        QTest::newRow("combo empty") << 1 << "combo_field" << 0 << false;
        QTest::newRow("combo filled") << 1 << "combo_field" << 1 << true;
        QTest::newRow("combo missing") << 1 << "nope" << 1 << false;
        QTest::newRow("radio none checked") << 2 << "gender_group" << 0 << false;
        QTest::newRow("radio one checked") << 2 << "gender_group" << 1 << true;
        QTest::newRow("radio container missing") << 2 << "nope" << 0 << true;
        QTest::newRow("check box unchecked") << 3 << "check_field" << 0 << false;
        QTest::newRow("check box checked") << 3 << "check_field" << 1 << true;
        QTest::newRow("check box missing") << 3 << "nope" << 1 << false;
        QTest::newRow("date edit as prepared") << 4 << "date_field" << 0 << true;
        QTest::newRow("date edit missing") << 4 << "nope" << 1 << false;
        QTest::newRow("unknown kind") << 7 << "nope" << 0 << true;
    }

    void requiredFields()
    {
        QFETCH(int, kind);
        QFETCH(QString, objectName);
        QFETCH(int, fill);
        QFETCH(bool, passes);
        Form form;
        initEmptyDateEdit(form.date);
        if (fill == 1) {
            form.name->setText("Muster");
            form.combo->addItem("AOK");
            form.radios[2]->setChecked(true);
            form.check->setChecked(true);
        } else if (fill == 2) {
            form.name->setText("   ");
        }
        const std::vector<RequiredFieldRule> rules{{objectName, kind, "Sie müssen noch etwas eingeben"}};
        const QString result = validateRequiredFields(&form.widget, rules);
        QCOMPARE(result, passes ? QString() : QString("Sie müssen noch etwas eingeben\n"));
    }

    void messagesInRuleOrder()
    {
        Form form;
        form.check->setChecked(true);
        const std::vector<RequiredFieldRule> rules{
            {"combo_field", int(FormFieldKind::ComboBox), "* Sie müssen noch das host Feld eingeben"},
            {"check_field", int(FormFieldKind::CheckBox), "Häkchen"},
            {"name_field", int(FormFieldKind::LineEdit), "Sie müssen noch den Familienname eingeben"},
        };
        QCOMPARE(validateRequiredFields(&form.widget, rules),
                 QString("* Sie müssen noch das host Feld eingeben\nSie müssen noch den Familienname eingeben\n"));
        QCOMPARE(validateRequiredFields(&form.widget, {}), QString());
    }
};

TARV_TEST_MAIN(TestMessageBox)
#include "tst_messagebox.moc"

#include "accountscreens.h"
#include "appsettings.h"
#include "clickablewidget.h"
#include "databaseconnection.h"
#include "imainwindow.h"
#include "login.h"
#include "modaldriver.h"
#include "passwordreset.h"
#include "register.h"
#include "resetting.h"
#include "screendriver.h"
#include "screenfactory.h"
#include "systemdatabase.h"
#include "testenv.h"
#include "uservalue.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// Stands in for the main window: records the pages asked for and, like the
// real one, builds them through the screen factory.
class FakeMainWindow : public IMainWindow
{
public:
    QList<int> pages;
    QPointer<QWidget> current;

    void renderPage(int page) override
    {
        pages << page;
        QWidget *next = ScreenFactory().createScreen(page);
        if (current)
            current->deleteLater();
        current = next;
        current->show();
    }
};

// Everything the program logs, to prove no secret ends up there.
QStringList &logged()
{
    static QStringList lines;
    return lines;
}
QtMessageHandler previousHandler = nullptr;
void captureMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    logged() << message;
    if (previousHandler)
        previousHandler(type, context, message);
}

// The older stored form, written here independently of the program: UTF-8
// bytes XOR the key bytes, as lower-case hex.
QString legacyScramble(const QString &plain)
{
    const QByteArray key = testenv::scrambleKey().toUtf8();
    QByteArray bytes = plain.toUtf8();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(bytes[i] ^ key[i % key.size()]);
    return QString::fromLatin1(bytes.toHex());
}

struct RawRow
{
    int id = 0;
    QStringList values; // password, vorname_grossvaters, passnummer_ziffern, geburtsdatum_mutter
};

// The table as it is on the server, read past the program.
QList<RawRow> rawRows()
{
    QList<RawRow> rows;
    for (const QVariantList &row :
         testenv::serverRows("SELECT id, password, vorname_grossvaters, passnummer_ziffern, geburtsdatum_mutter::text "
                             "FROM users ORDER BY id",
                             "qs_revuv_system"))
        rows.append({row.value(0).toInt(),
                     {row.value(1).toString(), row.value(2).toString(), row.value(3).toString(),
                      row.value(4).toString()}});
    return rows;
}

// What the program does on its first start after an update: an installation
// from before the system scripts were recorded gets them applied once.
void startAsUpdatedInstallation()
{
    testenv::execAdmin("DROP TABLE system_script_versions", "qs_revuv_system");
    setUpSystemDatabase({testenv::pg().host, testenv::pg().port});
}

} // namespace

class TestAccounts : public QObject
{
    Q_OBJECT

    FakeMainWindow window;

    template <typename T>
    T *field(const char *name)
    {
        T *widget = window.current ? window.current->findChild<T *>(name) : nullptr;
        if (!widget)
            qFatal("no %s on the current screen", name);
        return widget;
    }
    void type(const char *name, const QString &text) { field<QLineEdit>(name)->setText(text); }
    void click(const char *name) { field<QPushButton>(name)->click(); }
    void show(int page)
    {
        window.renderPage(page);
        window.pages.clear();
    }
    void fillAnswers(const QDate &date, const QString &name, const QString &passport)
    {
        field<QDateEdit>("geburtsdatum_field")->setDate(date);
        type("grossvater_vorname_field", name);
        type("passnummer_field", passport);
    }
    // Signs up with the mother's birth date 12.05.1955, "Jürgen" and "0815",
    // then shows the recovery questions; false when nothing was stored.
    bool signUpThenAskToRecover(ModalDriver &boxes)
    {
        show(12);
        type("password_field", "Geheim!1");
        type("password_field2", "Geheim!1");
        fillAnswers(QDate(1955, 5, 12), "Jürgen", "0815");
        boxes.press();
        click("pushButton_signup");
        if (rawRows().size() != 1)
            return false;
        show(13);
        boxes.clearSeen();
        return true;
    }

private slots:
    void initTestCase()
    {
        previousHandler = qInstallMessageHandler(captureMessages);
        useLocalConnexion();
        setMainWindowApi(&window);
        registerAccountScreens();
    }

    void init()
    {
        testenv::resetSystemDatabase();
        AppSettings::setValue("IS_LOGIN", false);
        window.pages.clear();
    }

    void cleanup()
    {
        delete window.current;
    }

    // Typed values match only when exactly equal, in both stored forms.
    void matchingIsExact_data()
    {
        QTest::addColumn<bool>("hashed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("match");
        for (bool hashed : {true, false}) {
            const char *form = hashed ? "hash" : "scrambled";
            QTest::addRow("%s: same", form) << hashed << "Geheim!1" << "Geheim!1" << true;
            QTest::addRow("%s: other case", form) << hashed << "Geheim!1" << "geheim!1" << false;
            QTest::addRow("%s: trailing blank", form) << hashed << "Geheim!1" << "Geheim!1 " << false;
            QTest::addRow("%s: umlaut", form) << hashed << "Jürgen" << "Jürgen" << true;
            QTest::addRow("%s: umlaut dropped", form) << hashed << "Jürgen" << "Jurgen" << false;
            QTest::addRow("%s: umlaut composed otherwise", form)
                << hashed << "Jürgen" << QString::fromUtf8("Ju\u0308rgen") << false;
        }
        QTest::addRow("scrambled: the stored text itself")
            << false << "Geheim!1" << legacyScramble("Geheim!1") << false;
    }

    void matchingIsExact()
    {
        QFETCH(bool, hashed);
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, match);
        const QString value = hashed ? protectUserValue(stored) : legacyScramble(stored);
        QCOMPARE(matchesUserValue(typed, value), match);
    }

    void storedFormIsSaltedHash()
    {
        const QString a = protectUserValue("Geheim!1");
        const QString b = protectUserValue("Geheim!1");
        QVERIFY(a != b);
        QVERIFY(matchesUserValue("Geheim!1", a) && matchesUserValue("Geheim!1", b));
        const QStringList parts = a.split('$');
        QCOMPARE(parts.size(), 4);
        QCOMPARE(parts[0], QString("pbkdf2-sha256"));
        QVERIFY(parts[1].toInt() >= 100000);
        QVERIFY(!a.contains("Geheim"));

        // A damaged or forged value never matches.
        QString tampered = a;
        tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
        QVERIFY(!matchesUserValue("Geheim!1", tampered));
        QVERIFY(!matchesUserValue("", "pbkdf2-sha256$"));
        // Salt and iteration count take part: changing either breaks the match.
        QVERIFY(!matchesUserValue("Geheim!1", QStringList{parts[0], parts[1], "c2FsdHNhbHRzYWx0c2FsdA==", parts[3]}.join('$')));
        QVERIFY(!matchesUserValue("Geheim!1",
                                  QStringList{parts[0], QString::number(parts[1].toInt() + 1), parts[2], parts[3]}.join('$')));
        QVERIFY(!matchesUserValue("", ""));

        // Dates: hash of "yyyy-MM-dd", or the plain text of older rows.
        const QDate date(1961, 3, 5);
        QVERIFY(matchesUserDate(date, protectUserValue("1961-03-05")));
        QVERIFY(!matchesUserDate(date.addDays(1), protectUserValue("1961-03-05")));
        QVERIFY(matchesUserDate(date, "1961-03-05"));
        QVERIFY(!matchesUserDate(date, "1961-03-06"));
        QVERIFY(!matchesUserDate(QDate(), ""));
    }

    void inputsDropControlCharacters()
    {
        Login login;
        QCOMPARE(testenv::inputsTakingControlCharacters(&login), QStringList());
        Register registration;
        QCOMPARE(testenv::inputsTakingControlCharacters(&registration), QStringList());
        Resetting resetting;
        QCOMPARE(testenv::inputsTakingControlCharacters(&resetting), QStringList());
        PasswordReset reset;
        QCOMPARE(testenv::inputsTakingControlCharacters(&reset), QStringList());
    }

    // Register, sign in, recover and replace the password, as a user would.
    void registerSignInAndRecover()
    {
        const QString password = "Geheim!1", newPassword = "Neu#Passwort2", name = "Jürgen", passport = "0815";
        const QDate birth(1961, 3, 5);
        ModalDriver boxes;

        // Nothing stored: recovery has nothing to check, and sign-in refuses.
        show(13);
        fillAnswers(birth, name, passport);
        boxes.press();
        click("pushButton_resetting");
        show(11);
        QVERIFY(!field<QPushButton>("pushButton_signup")->isHidden());
        QVERIFY(!field<QWidget>("widget_6")->isHidden());
        type("password_field", password);
        boxes.press();
        click("pushButton_sign_in");
        click("pushButton_signup");
        QCOMPARE(window.pages, QList<int>{12});

        // Empty form: every line-edit rule speaks (the date edit always has a date).
        boxes.press();
        click("pushButton_signup");
        type("password_field", password);
        type("password_field2", password + "x");
        fillAnswers(birth, name, passport);
        boxes.press();
        click("pushButton_signup");
        QCOMPARE(rawRows().size(), 0);
        type("password_field2", password);
        boxes.press();
        click("pushButton_signup");
        QCOMPARE(window.pages, (QList<int>{12, 11}));

        QCOMPARE(boxes.boxes.size(), 5);
        QCOMPARE(boxes.boxes[0].text, QString("Sie haben noch kein Passwort konfiguriert"));
        QCOMPARE(boxes.boxes[1].text, QString("Das eingegebene Passwort ist falsch."));
        QCOMPARE(boxes.boxes[2].title, QString("Sign Up"));
        QCOMPARE(boxes.boxes[2].text, QString("• Sie müssen noch das Passwort eingeben\n"
                                              "• Sie müssen noch das Passwort bestätigen eingeben\n"
                                              "• Sie müssen noch den Vornamen Ihres Großvaters eingeben\n"
                                              "• Sie müssen noch  die letzten drei Ziffern Ihres Reisepasses eingeben\n"));
        QCOMPARE(boxes.boxes[3].text, QString("Die angegebenen Passwörter stimmen nicht überein"));
        QCOMPARE(boxes.boxes[4].icon, QMessageBox::Information);
        QCOMPARE(boxes.boxes[4].text,
                 QString("Das Passwort wurde erfolgreich konfiguriert. Sie können sich jetzt anmelden."));

        // Only hashes reach the table.
        QList<RawRow> rows = rawRows();
        QCOMPARE(rows.size(), 1);
        for (const QString &value : rows[0].values) {
            QVERIFY2(value.startsWith("pbkdf2-sha256$"), qPrintable(value));
            for (const QString &secret : {password, name, passport, QString("1961-03-05")})
                QVERIFY(!value.contains(secret));
        }
        const QStringList answersBefore = rows[0].values.mid(1);

        // Sign-in: sign-up is gone, only the exact password opens.
        boxes.clearSeen();
        QVERIFY(field<QPushButton>("pushButton_signup")->isHidden());
        QVERIFY(field<QWidget>("widget_6")->isHidden());
        window.pages.clear();
        for (const QString &wrong : {QString(), QString("geheim!1"), password + " "}) {
            type("password_field", wrong);
            boxes.press();
            click("pushButton_sign_in");
        }
        QCOMPARE(boxes.boxes.size(), 3);
        QCOMPARE(boxes.boxes[0].text, QString("Sie müssen das Passwort eingeben\n"));
        QCOMPARE(boxes.boxes[1].text, QString("Das eingegebene Passwort ist falsch."));
        QCOMPARE(boxes.boxes[2].text, QString("Das eingegebene Passwort ist falsch."));
        QVERIFY(window.pages.isEmpty());
        type("password_field", password);
        click("pushButton_sign_in");
        QCOMPARE(window.pages, QList<int>{0});
        QCOMPARE(AppSettings::value("IS_LOGIN").toBool(), true);

        // A second registration never replaces the stored password.
        show(12);
        boxes.clearSeen();
        type("password_field", "Fremd1");
        type("password_field2", "Fremd1");
        fillAnswers(birth, name, passport);
        boxes.press();
        click("pushButton_signup");
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].icon, QMessageBox::Critical);
        QVERIFY(window.pages.isEmpty());
        QCOMPARE(rawRows().size(), 1);

        // Recovery: each wrong answer gives the same message.
        show(11);
        QTest::mouseClick(field<ClickableWidget>("btn_resetting_passwort"), Qt::LeftButton);
        QCOMPARE(window.pages, QList<int>{13});
        window.pages.clear();
        boxes.clearSeen();
        const QList<std::tuple<QDate, QString, QString>> wrongAnswers = {
            {birth.addDays(1), name, passport}, {birth, "jürgen", passport},
            {birth, name + " ", passport},      {birth, name, "815"}};
        for (const auto &[date, first, digits] : wrongAnswers) {
            fillAnswers(date, first, digits);
            boxes.press();
            click("pushButton_resetting");
        }
        QCOMPARE(boxes.boxes.size(), 4);
        for (const auto &box : boxes.boxes)
            QCOMPARE(box.text, QString("Eine/mehrere Antwort/en ist/sind inkorrekt"));
        QVERIFY(window.pages.isEmpty());
        fillAnswers(birth, name, passport);
        click("pushButton_resetting");
        QCOMPARE(window.pages, QList<int>{14});

        // New password: mismatch refused, then stored; the answers stay.
        boxes.clearSeen();
        type("passwort_field", newPassword);
        type("passwort_field2", password);
        boxes.press();
        click("pushButton_resetting");
        type("passwort_field2", newPassword);
        boxes.press();
        click("pushButton_resetting");
        QCOMPARE(boxes.boxes.size(), 2);
        QCOMPARE(boxes.boxes[0].text, QString("Die angegebenen Passwörter stimmen nicht überein"));
        QCOMPARE(boxes.boxes[1].icon, QMessageBox::Information);
        QCOMPARE(boxes.boxes[1].text, QString("Das Passwort wurde erfolgreich zurückgesetzt."));
        QCOMPARE(window.pages, (QList<int>{14, 11}));
        rows = rawRows();
        QCOMPARE(rows.size(), 1);
        QVERIFY(rows[0].values[0].startsWith("pbkdf2-sha256$") && !rows[0].values[0].contains(newPassword));
        QCOMPARE(rows[0].values.mid(1), answersBefore);

        // The old password no longer opens; the new one does.
        window.pages.clear();
        boxes.clearSeen();
        type("password_field", password);
        boxes.press();
        click("pushButton_sign_in");
        QCOMPARE(boxes.boxes.size(), 1);
        type("password_field", newPassword);
        click("pushButton_sign_in");
        QCOMPARE(window.pages, QList<int>{0});
        QCOMPARE(boxes.pending(), 0);

        for (const QString &line : logged())
            for (const QString &secret : {password, newPassword, name, QString("Fremd1")})
                QVERIFY2(!line.contains(secret), qPrintable(line));
    }

    // The mother's birth date is the one typed: a day that does not exist is
    // refused, and the sign-up says so and stores nothing rather than take
    // the untouched date the field still shows; 29 February of a leap year
    // is stored and recognised on recovery.
    void typedBirthDateOfMother()
    {
        ModalDriver boxes;
        auto typeDate = [this](const QString &digits) {
            auto *date = field<QDateEdit>("geburtsdatum_field");
            date->setFocus();
            date->setSelectedSection(QDateTimeEdit::DaySection);
            QTest::keyClicks(date, digits);
        };

        show(12);
        type("password_field", "Geheim!1");
        type("password_field2", "Geheim!1");
        type("grossvater_vorname_field", "Jürgen");
        type("passnummer_field", "0815");
        typeDate("31042000");
        QCOMPARE(field<QDateEdit>("geburtsdatum_field")->date(), QDate(2000, 1, 1));
        boxes.press();
        click("pushButton_signup");
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(boxes.boxes[0].text,
                 QString("• Das eingegebene Geburtsdatum Ihrer Mutter wurde nicht übernommen: Den 31.04. gibt es "
                         "nicht.\n"));
        QCOMPARE(rawRows().size(), 0);

        typeDate("29022000");
        boxes.press();
        click("pushButton_signup");
        QCOMPARE(boxes.boxes.size(), 2);
        QCOMPARE(boxes.boxes[1].icon, QMessageBox::Information);
        QCOMPARE(window.pages, QList<int>{11});
        const QList<RawRow> rows = rawRows();
        QCOMPARE(rows.size(), 1);
        QVERIFY(matchesUserDate(QDate(2000, 2, 29), rows[0].values[3]));
        QVERIFY(!matchesUserDate(QDate(2000, 2, 28), rows[0].values[3]));

        // Recovery: after the refusal the date the field shows is checked
        // (here the untouched one), then the typed one matches.
        show(13);
        boxes.clearSeen();
        type("grossvater_vorname_field", "Jürgen");
        type("passnummer_field", "0815");
        typeDate("30022000");
        boxes.press();
        click("pushButton_resetting");
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text,
                 QString("Eine/mehrere Antwort/en ist/sind inkorrekt\n• Das eingegebene Geburtsdatum Ihrer Mutter "
                         "wurde nicht übernommen: Den 30.02. gibt es nicht.\n"));
        typeDate("29022000");
        click("pushButton_resetting");
        QCOMPARE(window.pages, QList<int>{14});
        QCOMPARE(boxes.pending(), 0);
    }

    // The field holds 01.01.2000 until the mother's birth date is given over
    // it: clicked anywhere and typed, with or without dots, or pasted. The
    // date given is the one stored and asked for on recovery; a pasted day
    // that does not exist is refused, and the sign-up says so.
    void birthDateOfMotherGivenOverTheHeldOne_data()
    {
        QTest::addColumn<QString>("way"); // "type", or how it is pasted
        QTest::addColumn<QString>("given");
        QTest::addColumn<QDate>("stored"); // invalid: refused
        QTest::newRow("typed after a click on the year") << "type" << "|29022000" << QDate(2000, 2, 29);
        QTest::newRow("typed with dots") << "type" << "29.02.2000" << QDate(2000, 2, 29);
        QTest::newRow("typed with dots after a click") << "type" << "|14.07.1950" << QDate(1950, 7, 14);
        QTest::newRow("pasted") << "ctrl+v" << "29.02.2000" << QDate(2000, 2, 29);
        QTest::newRow("pasted from the context menu") << "menu" << "14.07.1950" << QDate(1950, 7, 14);
        QTest::newRow("pasted, a day that does not exist") << "ctrl+v" << "31.04.2000" << QDate();
    }

    void birthDateOfMotherGivenOverTheHeldOne()
    {
        QFETCH(QString, way);
        QFETCH(QString, given);
        QFETCH(QDate, stored);
        ModalDriver boxes;
        auto giveDate = [&] {
            auto *date = field<QDateEdit>("geburtsdatum_field");
            QCOMPARE(date->date(), QDate(2000, 1, 1));
            date->setFocus();
            if (way == "type")
                typeIntoDate(date, given);
            else
                QVERIFY(pasteInto(date, given, way));
        };

        show(12);
        type("password_field", "Geheim!1");
        type("password_field2", "Geheim!1");
        type("grossvater_vorname_field", "Jürgen");
        type("passnummer_field", "0815");
        giveDate();
        boxes.press();
        click("pushButton_signup");
        QCOMPARE(boxes.boxes.size(), 1);
        if (!stored.isValid()) {
            QCOMPARE(boxes.boxes[0].text,
                     QString("• Das eingegebene Geburtsdatum Ihrer Mutter wurde nicht übernommen: Den " + given
                             + " gibt es nicht.\n"));
            QCOMPARE(rawRows().size(), 0);
            return;
        }
        QCOMPARE(boxes.boxes[0].icon, QMessageBox::Information);
        const QList<RawRow> rows = rawRows();
        QCOMPARE(rows.size(), 1);
        QVERIFY(matchesUserDate(stored, rows[0].values[3]));

        // Recovery with the same answer given the same way.
        show(13);
        type("grossvater_vorname_field", "Jürgen");
        type("passnummer_field", "0815");
        giveDate();
        click("pushButton_resetting");
        QCOMPARE(window.pages, QList<int>{14});
        QCOMPARE(boxes.pending(), 0);
    }

    // Recovery after a refused date: the field keeps the date typed before,
    // framed red, and that date is the answer checked; the form never asks
    // for a date while it shows one.
    void recoveryChecksTheDateShownAfterARefusal()
    {
        ModalDriver boxes;
        QVERIFY(signUpThenAskToRecover(boxes));
        auto *date = field<QDateEdit>("geburtsdatum_field");
        date->setFocus();
        typeIntoDate(date, "12.05.1955\t|31.02.1955");
        QCOMPARE(date->text(), QString("12.05.1955"));
        QCOMPARE(date->toolTip(), QString("Den 31.02. gibt es nicht."));
        QVERIFY(date->styleSheet().contains("#dc3545"));
        type("grossvater_vorname_field", "Jürgen");
        type("passnummer_field", "0815");
        QTest::mouseClick(field<QPushButton>("pushButton_resetting"), Qt::LeftButton);
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(describe(boxes.boxes)));
        QCOMPARE(window.pages, QList<int>{14});
    }

    // Recovery with wrong answers after a refused date: the box says that
    // the date typed was not taken, as the sign-up does; without a refused
    // date it says only that an answer is wrong.
    void wrongAnswersAfterARefusedDateSayTheDateWasNotTaken_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        const QString wrong = "Eine/mehrere Antwort/en ist/sind inkorrekt";
        QTest::newRow("refused") << "31.04.1955"
                                 << wrong
                                        + "\n• Das eingegebene Geburtsdatum Ihrer Mutter wurde nicht übernommen: "
                                          "Den 31.04. gibt es nicht.\n";
        QTest::newRow("refused after a date taken")
            << "13.05.1955\t|31.04.1955"
            << wrong
                   + "\n• Das eingegebene Geburtsdatum Ihrer Mutter wurde nicht übernommen: Den 31.04. gibt es "
                     "nicht.\n";
        QTest::newRow("taken, but wrong") << "13.05.1955" << wrong;
    }

    void wrongAnswersAfterARefusedDateSayTheDateWasNotTaken()
    {
        QFETCH(QString, keys);
        QFETCH(QString, text);
        ModalDriver boxes;
        QVERIFY(signUpThenAskToRecover(boxes));
        auto *date = field<QDateEdit>("geburtsdatum_field");
        QTest::mouseClick(date->findChild<QLineEdit *>(), Qt::LeftButton);
        typeIntoDate(date, keys);
        type("grossvater_vorname_field", "Jürgen");
        type("passnummer_field", "0815");
        boxes.press();
        QTest::mouseClick(field<QPushButton>("pushButton_resetting"), Qt::LeftButton);
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(boxes.boxes[0].text, text);
        QCOMPARE(window.pages, QList<int>());
    }

    // Enter in a one-line field of an account screen presses its button, as
    // it presses a dialog's default button: in the last field, in the date
    // field and from the keypad. Enter on another focused button does not
    // press the screen's.
    void enterPressesTheScreensButton_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("button");
        QTest::newRow("sign-in, password") << 11 << "password_field" << int(Qt::Key_Return) << "pushButton_sign_in";
        QTest::newRow("sign-in, keypad") << 11 << "password_field" << int(Qt::Key_Enter) << "pushButton_sign_in";
        QTest::newRow("sign-up, passport") << 12 << "passnummer_field" << int(Qt::Key_Return) << "pushButton_signup";
        QTest::newRow("sign-up, birth date")
            << 12 << "geburtsdatum_field" << int(Qt::Key_Return) << "pushButton_signup";
        QTest::newRow("recovery, passport")
            << 13 << "passnummer_field" << int(Qt::Key_Return) << "pushButton_resetting";
        QTest::newRow("recovery, birth date")
            << 13 << "geburtsdatum_field" << int(Qt::Key_Enter) << "pushButton_resetting";
        QTest::newRow("new password, repeated")
            << 14 << "passwort_field2" << int(Qt::Key_Return) << "pushButton_resetting";
    }

    void enterPressesTheScreensButton()
    {
        QFETCH(int, page);
        QFETCH(QString, input);
        QFETCH(int, key);
        QFETCH(QString, button);
        ModalDriver boxes;
        show(page);
        QSignalSpy pressed(field<QPushButton>(qPrintable(button)), &QPushButton::clicked);

        // Nothing is filled in: the button's answer is the box that asks for it.
        boxes.press();
        QCOMPARE(pressEnterIn(field<QWidget>(qPrintable(input)), Qt::Key(key)), QStringList{button});
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].icon, QMessageBox::Critical);

        // The way back to the sign-in is a button of its own.
        auto *back = qobject_cast<QPushButton *>(page == 11 ? field<QPushButton>("pushButton_signup")
                                                            : field<QPushButton>("pushButton_signin"));
        back->setFocus();
        QTest::keyClick(back, Qt::Key_Return);
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(boxes.boxes.size(), 1);
    }

    // A row of the older scrambled form, in a table from before the date
    // column became text, is accepted and rewritten as hashes after the
    // first successful check.
    void olderRowIsAcceptedAndUpgraded_data()
    {
        QTest::addColumn<bool>("bySignIn");
        QTest::newRow("sign-in") << true;
        QTest::newRow("recovery") << false;
    }

    void olderRowIsAcceptedAndUpgraded()
    {
        QFETCH(bool, bySignIn);
        const QString password = "Alt-Passwort", name = "Günther", passport = "123";
        const QDate birth(1950, 7, 14);
        testenv::execAdmin("DROP TABLE users", "qs_revuv_system");
        testenv::execAdmin("CREATE TABLE users (id serial PRIMARY KEY, password varchar(255), "
                           "vorname_grossvaters varchar(255), passnummer_ziffern varchar(255), "
                           "geburtsdatum_mutter date)",
                           "qs_revuv_system");
        testenv::execAdmin(QString("INSERT INTO users (password, vorname_grossvaters, passnummer_ziffern, "
                                   "geburtsdatum_mutter) VALUES ('%1', '%2', '%3', '1950-07-14')")
                               .arg(legacyScramble(password), legacyScramble(name), legacyScramble(passport)),
                           "qs_revuv_system");
        startAsUpdatedInstallation();
        QCOMPARE(rawRows()[0].values[3], QString("1950-07-14"));

        ModalDriver boxes;
        auto signIn = [&] {
            show(11);
            for (const QString &wrong : {legacyScramble(password), QString("alt-passwort")}) {
                type("password_field", wrong);
                boxes.press();
                click("pushButton_sign_in");
            }
            type("password_field", password);
            click("pushButton_sign_in");
            QCOMPARE(window.pages, QList<int>{0});
        };
        auto recover = [&] {
            show(13);
            fillAnswers(birth, name.toLower(), passport);
            boxes.press();
            click("pushButton_resetting");
            fillAnswers(birth, name, passport);
            click("pushButton_resetting");
            QCOMPARE(window.pages, QList<int>{14});
        };

        if (bySignIn)
            signIn();
        else
            recover();
        const QList<RawRow> rows = rawRows();
        QCOMPARE(rows.size(), 1);
        for (const QString &value : rows[0].values)
            QVERIFY2(value.startsWith("pbkdf2-sha256$"), qPrintable(value));

        // The upgraded row still answers the other way in.
        if (bySignIn)
            recover();
        else
            signIn();
        QCOMPARE(boxes.boxes.size(), 3);
        QCOMPARE(boxes.pending(), 0);
    }

    // When the table cannot be read, no screen opens a way in or reports a
    // stored password.
    void unreadableTableFailsClosed_data()
    {
        QTest::addColumn<QString>("drop");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("failureBoxes"); // boxes of one failed open or read
        QTest::newRow("table missing") << "DROP TABLE users" << "Error when getting security: " << 1;
        QTest::newRow("database missing") << "DROP DATABASE qs_revuv_system WITH (FORCE)"
                                          << "Verbindungsfehler: " << 2;
    }

    void unreadableTableFailsClosed()
    {
        QFETCH(QString, drop);
        QFETCH(QString, error);
        QFETCH(int, failureBoxes);
        const bool databaseGone = drop.contains("DATABASE");
        testenv::execAdmin(drop, databaseGone ? "postgres" : "qs_revuv_system");
        ModalDriver boxes;
        auto expectFailure = [&] {
            for (int i = 0; i < failureBoxes; ++i)
                boxes.press();
        };

        expectFailure();
        show(11);
        QCOMPARE(boxes.boxes.size(), failureBoxes);
        if (databaseGone)
            QCOMPARE(boxes.boxes.first().title, QString("Database connexion"));
        QCOMPARE(boxes.boxes.last().title, QString("Sign up"));
        QVERIFY2(boxes.boxes.last().text.startsWith(error), qPrintable(boxes.boxes.last().text));
        QVERIFY(field<QPushButton>("pushButton_signup")->isHidden());
        QVERIFY(field<QWidget>("widget_6")->isHidden());
        QVERIFY(!field<QPushButton>("pushButton_sign_in")->isEnabled());
        QVERIFY(!field<QLineEdit>("password_field")->isEnabled());
        // Even asked directly, the check lets nobody in.
        type("password_field", "irgendwas");
        boxes.press();
        static_cast<Login *>(window.current.data())->checkPassword();
        QCOMPARE(boxes.boxes.last().text, QString("Das eingegebene Passwort ist falsch."));
        QVERIFY(window.pages.isEmpty());
        QCOMPARE(AppSettings::value("IS_LOGIN").toBool(), false);

        // Register reads again before storing and refuses.
        boxes.clearSeen();
        if (databaseGone)
            expectFailure();
        show(12);
        type("password_field", "Geheim!1");
        type("password_field2", "Geheim!1");
        fillAnswers(QDate(1961, 3, 5), "Jürgen", "0815");
        expectFailure();
        click("pushButton_signup");
        QCOMPARE(boxes.boxes.size(), databaseGone ? 2 * failureBoxes : failureBoxes);
        QCOMPARE(boxes.boxes.last().title, QString("Sign up"));
        QVERIFY(boxes.boxes.last().text.startsWith(error));
        QVERIFY(window.pages.isEmpty());

        // Recovery after a failed read leads nowhere.
        boxes.clearSeen();
        expectFailure();
        show(13);
        QCOMPARE(boxes.boxes.size(), failureBoxes);
        QCOMPARE(boxes.boxes.last().title, QString("Passwort resetting request"));
        QVERIFY(boxes.boxes.last().text.startsWith(error));
        fillAnswers(QDate(1961, 3, 5), "Jürgen", "0815");
        boxes.press();
        click("pushButton_resetting");
        QCOMPARE(boxes.boxes.last().icon, QMessageBox::Critical);
        QVERIFY(window.pages.isEmpty());

        // PasswordReset after a failed read never claims success.
        boxes.clearSeen();
        expectFailure();
        show(14);
        type("passwort_field", "Neu1");
        type("passwort_field2", "Neu1");
        boxes.press();
        click("pushButton_resetting");
        QCOMPARE(boxes.boxes.size(), failureBoxes + 1);
        for (const auto &box : boxes.boxes)
            QVERIFY(box.icon != QMessageBox::Information);
        QCOMPARE(boxes.boxes.last().title, QString("Passwort resetting reset"));
        QVERIFY(window.pages.isEmpty());
        QCOMPARE(boxes.pending(), 0);
    }

    // The row read when the screen was built is gone when the new password is
    // stored: an error box, never the success message.
    void passwordResetOfVanishedRowFails()
    {
        testenv::execAdmin(QString("INSERT INTO users (password, vorname_grossvaters, passnummer_ziffern, "
                                   "geburtsdatum_mutter) VALUES ('%1', '', '', '')")
                               .arg(protectUserValue("Alt-Passwort1")),
                           "qs_revuv_system");
        ModalDriver boxes;
        show(14);
        testenv::execAdmin("DELETE FROM users", "qs_revuv_system");
        type("passwort_field", "Neu1");
        type("passwort_field2", "Neu1");
        boxes.press();
        click("pushButton_resetting");
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(boxes.boxes[0].title, QString("Passwort resetting reset"));
        QVERIFY2(boxes.boxes[0].text.startsWith("Error when registration: "), qPrintable(boxes.boxes[0].text));
        QVERIFY(window.pages.isEmpty());
        QCOMPARE(rawRows().size(), 0);
    }
};

TARV_TEST_MAIN(TestAccounts)
#include "tst_accounts.moc"

#include "installation.h"
#include "scramble.h"
#include "testenv.h"

class TestScramble : public QObject
{
    Q_OBJECT

    const QString key = QStringLiteral("0123456789abcdefghijklmnopqrstuv");

private slots:
    void roundTrip_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::addColumn<int>("digits");
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("ascii") << "postgres" << 16;
        QTest::newRow("umlauts") << QString("Größe Äpfel") << 2 * 14;
        QTest::newRow("longer than the key") << QString(40, 'z') << 80;
        QTest::newRow("emoji and line break") << QString::fromUtf8("a\n\xF0\x9F\x98\x80") << 2 * 6;
    }

    void roundTrip()
    {
        QFETCH(QString, plain);
        QFETCH(int, digits);
        const QString scrambled = scrambleText(plain, key);
        QCOMPARE(scrambled.size(), digits);
        QVERIFY(QRegularExpression("^[0-9a-f]*$").match(scrambled).hasMatch());
        if (!plain.isEmpty())
            QVERIFY(scrambled != QString::fromLatin1(plain.toUtf8().toHex()));
        QCOMPARE(unscrambleText(scrambled, key), plain);
    }

    void bytesFollowTheRepeatedKey()
    {
        const QString plain = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn"; // 40 characters
        const QByteArray out = QByteArray::fromHex(scrambleText(plain, key).toLatin1());
        QCOMPARE(out.size(), 40);
        for (int i = 0; i < 40; ++i)
            QCOMPARE(char(out[i] ^ plain.toLatin1()[i]), key.toLatin1()[i % 32]);
        // "ü" is C3 BC; with key bytes '0' (30) and '1' (31) that is f3 8d.
        QCOMPARE(scrambleText(QString("ü"), key), QString("f38d"));
    }

    void tolerantReading()
    {
        const QString scrambled = scrambleText("Geheimes Passwort", key);
        QCOMPARE(unscrambleText(scrambled.toUpper(), key), QString("Geheimes Passwort"));
        QString spaced;
        for (int i = 0; i < scrambled.size(); i += 2)
            spaced += scrambled.mid(i, 2) + (i % 8 == 0 ? "\n" : " ");
        QCOMPARE(unscrambleText(" " + spaced, key), QString("Geheimes Passwort"));
        QCOMPARE(unscrambleText(QString(), key), QString());
    }

    void wrongKeyGivesAnotherTextOfTheSameLength()
    {
        const QString other = "vutsrqponmlkjihgfedcba9876543210";
        const QString scrambled = scrambleText("secret42", key);
        const QString read = unscrambleText(scrambled, other);
        QVERIFY(read != "secret42");
        QCOMPARE(read.toUtf8().size(), 8);
    }

    void keysComeFromTheInstallation()
    {
        QCOMPARE(connexionScrambleKey(), testenv::scrambleKey());
        QCOMPARE(userScrambleKey(), testenv::scrambleKey());
    }
};

TARV_TEST_MAIN(TestScramble)
#include "tst_scramble.moc"

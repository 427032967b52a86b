/*
 * Checks two ways of turning text into a storable string. Scrambling XORs the UTF-8 bytes with a
 * repeating key and writes hex, so it can be reversed but cannot tell a wrong key from the right
 * one. Sealing writes Base64 behind the prefix "tpw1:" and binds the text to a purpose and the
 * installation's key, so unsealing yields either the exact text or nothing. The scrambling tests
 * mostly pass a fixed 32-character key, while the sealing tests depend on the key that testenv has
 * installed.
 */
#include "installation.h"
#include "scramble.h"
#include "testenv.h"

class TestScramble : public QObject
{
    Q_OBJECT

    const QString key = QStringLiteral("0123456789abcdefghijklmnopqrstuv");

private slots:
    // The expected length counts two hex digits per UTF-8 byte, not per character.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::addColumn<int>("digits");
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("ascii") << "postgres" << 16;
        // 11 characters, of which ö, ß and Ä take two bytes each: 14 bytes, 28 digits.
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
        // Empty text gives an empty string both ways, so the inequality can hold only for text
        // with content.
        if (!plain.isEmpty())
            QVERIFY(scrambled != QString::fromLatin1(plain.toUtf8().toHex()));
        QCOMPARE(unscrambleText(scrambled, key), plain);
    }

    void bytesFollowTheRepeatedKey()
    {
        const QString plain = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn"; // 40 characters
        const QByteArray out = QByteArray::fromHex(scrambleText(plain, key).toLatin1());
        QCOMPARE(out.size(), 40);
        // XOR with the plain byte brings the key byte back: 'A' (41) is stored as 71, and 71 ^ 41
        // = 30, which is '0'. From i = 32 the key starts over, so 'g' meets '0' again.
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
        // Puts a line break after bytes 0, 4, 8, 12 and 16 and a space after the others.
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
        // Both keys and the text are ASCII, so each wrongly read byte stays below 0x80 and remains
        // one UTF-8 byte. A key with other bytes could break this count.
        QCOMPARE(read.toUtf8().size(), 8);
    }

    void sealing_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::newRow("ascii") << "postgres";
        QTest::newRow("umlauts and signs") << QString("Größe €§ \"x\"");
        QTest::newRow("longer than one block") << QString(100, 'z');
    }

    void sealing()
    {
        QFETCH(QString, plain);
        const QString sealed = sealText(plain, "test-purpose");
        QVERIFY(isSealed(sealed));
        QVERIFY2(!sealed.contains(plain) && !sealed.contains(scrambleText(plain, testenv::scrambleKey())),
                 qPrintable(sealed));
        // Base64 alone would hide the text from the check above, so the bytes after the
        // five-character prefix are searched too.
        QVERIFY(!QByteArray::fromBase64(sealed.mid(5).toLatin1()).contains(plain.toUtf8()));
        QCOMPARE(unsealText(sealed, "test-purpose"), std::optional<QString>(plain));
        // Each sealing draws a fresh nonce: equal passwords do not show as equal.
        const QString again = sealText(plain, "test-purpose");
        QVERIFY(again != sealed);
        QCOMPARE(unsealText(again, "test-purpose"), std::optional<QString>(plain));
    }

    // Empty text does not make the round trip: it is stored without a prefix, and unsealing it
    // gives nullopt, not an empty text. Callers have to tell the two apart.
    void emptyTextStaysEmpty()
    {
        QCOMPARE(sealText(QString(), "test-purpose"), QString());
        QVERIFY(!isSealed(QString()));
        QCOMPARE(unsealText(QString(), "test-purpose"), std::nullopt);
    }

    // Whatever went wrong, nothing is handed out as the password.
    void valuesThatCannotBeUnsealed_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("sealed for another purpose") << "purpose";
        QTest::newRow("another installation key") << "key";
        QTest::newRow("nonce changed") << "byte0";
        QTest::newRow("cipher text changed") << "byte16";
        QTest::newRow("tag changed") << "lastByte";
        QTest::newRow("shortened") << "shortened";
        QTest::newRow("not Base64") << "base64";
        QTest::newRow("scrambled, not sealed") << "scrambled";
    }

    void valuesThatCannotBeUnsealed()
    {
        QFETCH(QString, change);
        const QString plain = "Geheimes Passwort";
        QString stored = sealText(plain, "test-purpose");
        QByteArray bytes = QByteArray::fromBase64(stored.mid(5).toLatin1());
        // Flips the lowest bit of one byte and encodes again, so the value stays well-formed and
        // only its content is wrong.
        auto flip = [&](qsizetype at) {
            bytes[at] = char(bytes[at] ^ 0x01);
            stored = "tpw1:" + QString::fromLatin1(bytes.toBase64());
        };
        QString purpose = "test-purpose";
        if (change == "purpose") {
            purpose = "other-purpose";
        } else if (change == "key") {
            // The other key is in force only while sealing; the usual one must be back before
            // unsealing, or the value would open.
            testenv::useScrambleKey("Another-Key_0123456789abcdefghij");
            stored = sealText(plain, purpose);
            testenv::useScrambleKey(testenv::scrambleKey());
        } else if (change == "byte0") {
            flip(0);
        } else if (change == "byte16") {
            flip(16);
        } else if (change == "lastByte") {
            flip(bytes.size() - 1);
        } else if (change == "shortened") {
            // Works only while the sealed form is longer than 40 bytes: left(40) of a shorter one
            // returns it whole, and it would open.
            stored = "tpw1:" + QString::fromLatin1(bytes.left(40).toBase64());
        } else if (change == "base64") {
            // QByteArray::fromBase64 skips foreign characters by default, so a lenient decoder
            // would drop the '*' and open the value. This row demands strict decoding.
            stored.insert(10, "*");
        } else {
            stored = scrambleText(plain, testenv::scrambleKey());
        }
        QCOMPARE(unsealText(stored, purpose), std::nullopt);
        // The value as sealed still opens: only the change made it fail.
        QCOMPARE(unsealText(sealText(plain, "test-purpose"), "test-purpose"), std::optional<QString>(plain));
    }

    // Slots run in the order they are declared, so this also relies on the "key" row above having
    // put the installation's key back.
    void keysComeFromTheInstallation()
    {
        QCOMPARE(connexionScrambleKey(), testenv::scrambleKey());
        QCOMPARE(userScrambleKey(), testenv::scrambleKey());
    }
};

TARV_TEST_MAIN(TestScramble)
#include "tst_scramble.moc"

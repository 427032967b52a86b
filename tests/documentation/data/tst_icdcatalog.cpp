/*
 * Compares the two ICD-10 catalogs with code lists written out here, then checks the layout of
 * their texts and the look-up of a single label. The lists fix which codes exist and in which
 * order, a few exact rows fix the wording, and a spacing rule is run over each entry of both
 * catalogs. The remaining tests show that a label is found only for an exact code of the diagnosis
 * catalog, and that changing a returned catalog does not affect later calls. No database or other
 * set-up is needed, so the tests do not depend on each other.
 */
#include "icdcatalog.h"

#include <QRegularExpression>
#include <QtTest>

// The ICD-10 catalogs: which codes they hold, how their texts are laid out,
// and the look-up of one display text.

namespace {

// The list must stay in ascending text order, because it is compared directly with the keys of the
// catalog. Text order puts F40.01 before F40.1 and F20.9 before F21. The codes F70 to F79 are
// absent here and appear only in the exclusion list.
const QStringList diagnosisCodes = {
    "F00.0", "F00.1", "F00.2", "F00.9", "F01.0", "F01.1", "F01.2", "F01.3", "F01.8", "F01.9", "F02.0",
    "F02.1", "F02.2", "F02.3", "F02.4", "F02.8", "F03", "F04", "F05.0", "F05.1", "F05.8", "F05.9", "F06.0",
    "F06.1", "F06.2", "F06.3", "F06.4", "F06.5", "F06.6", "F06.7", "F06.8", "F06.9", "F07.0", "F07.1",
    "F07.2", "F07.8", "F07.9", "F09", "F10.0", "F10.1", "F10.2", "F10.3", "F10.4", "F10.5", "F11.0", "F11.1",
    "F11.2", "F11.3", "F11.4", "F11.5", "F12.0", "F12.1", "F12.2", "F12.3", "F12.4", "F12.5", "F13.0",
    "F13.1", "F13.2", "F13.3", "F13.4", "F13.5", "F14.0", "F14.1", "F14.2", "F14.3", "F14.4", "F14.5",
    "F15.0", "F15.1", "F15.2", "F15.3", "F15.4", "F15.5", "F16.0", "F16.1", "F16.2", "F16.3", "F16.4",
    "F16.5", "F17.0", "F17.1", "F17.2", "F17.3", "F17.4", "F17.5", "F18.0", "F18.1", "F18.2", "F18.3",
    "F18.4", "F18.5", "F19.0", "F19.1", "F19.2", "F19.3", "F19.4", "F19.5", "F20.0", "F20.1", "F20.2",
    "F20.3", "F20.4", "F20.5", "F20.6", "F20.8", "F20.9", "F21", "F22.0", "F22.8", "F22.9", "F23.0", "F23.1",
    "F23.2", "F23.3", "F23.8", "F23.9", "F24", "F25.0", "F25.1", "F25.2", "F25.8", "F25.9", "F28", "F29",
    "F30.0", "F30.1", "F30.2", "F30.8", "F30.9", "F31.0", "F31.1", "F31.2", "F31.3", "F31.4", "F31.5",
    "F31.6", "F31.7", "F31.8", "F31.9", "F32.0", "F32.1", "F32.2", "F32.3", "F32.8", "F32.9", "F33.0",
    "F33.1", "F33.2", "F33.3", "F33.4", "F33.8", "F33.9", "F34.0", "F34.1", "F34.8", "F34.9", "F38.0",
    "F38.1", "F38.8", "F39", "F40.00", "F40.01", "F40.1", "F40.2", "F40.8", "F40.9", "F41.0", "F41.1",
    "F41.2", "F41.3", "F41.8", "F41.9", "F42.0", "F42.1", "F42.2", "F42.8", "F42.9", "F43.0", "F43.1",
    "F43.2", "F43.8", "F43.9", "F44.0", "F44.1", "F44.2", "F44.3", "F44.4", "F44.5", "F44.6", "F44.7",
    "F44.80", "F44.81", "F44.82", "F44.88", "F44.9", "F45.0", "F45.1", "F45.2", "F45.30", "F45.31", "F45.32",
    "F45.33", "F45.34", "F45.37", "F45.38", "F45.39", "F45.40", "F45.41", "F45.8", "F45.9", "F48.0", "F48.1",
    "F48.8", "F48.9", "F50.00", "F50.01", "F50.08", "F50.1", "F50.2", "F50.3", "F50.4", "F50.5", "F50.8",
    "F50.9", "F51.0", "F51.1", "F51.2", "F51.3", "F51.4", "F51.5", "F51.8", "F51.9", "F52.0", "F52.1",
    "F52.2", "F52.3", "F52.4", "F52.5", "F52.6", "F52.7", "F52.8", "F52.9", "F53.0", "F53.1", "F53.8",
    "F53.9", "F54", "F55.0", "F55.1", "F55.2", "F55.3", "F55.4", "F55.5", "F55.6", "F55.8", "F55.9", "F59",
    "F60.0", "F60.1", "F60.2", "F60.30", "F60.31", "F60.4", "F60.5", "F60.6", "F60.7", "F60.8", "F60.9",
    "F61", "F62.0", "F62.1", "F62.80", "F62.88", "F62.9", "F63.0", "F63.1", "F63.2", "F63.3", "F63.8",
    "F63.9", "F64.0", "F64.1", "F64.2", "F64.8", "F64.9", "F65.0", "F65.1", "F65.2", "F65.3", "F65.4",
    "F65.5", "F65.6", "F65.8", "F65.9", "F66.0", "F66.1", "F66.2", "F66.8", "F66.9", "F68.0", "F68.1",
    "F68.8", "F69", "F80.0", "F80.1", "F80.20", "F80.28", "F80.3", "F80.8", "F80.9", "F81.0", "F81.1",
    "F81.2", "F81.3", "F81.8", "F81.9", "F82.0", "F82.1", "F82.2", "F82.9", "F83", "F84.0", "F84.1", "F84.2",
    "F84.3", "F84.4", "F84.5", "F84.8", "F84.9", "F88", "F89", "F90.0", "F90.1", "F90.8", "F90.9", "F91.0",
    "F91.1", "F91.2", "F91.3", "F91.8", "F91.9", "F92.0", "F92.8", "F92.9", "F93.0", "F93.1", "F93.2",
    "F93.3", "F93.8", "F93.9", "F94.0", "F94.1", "F94.2", "F94.8", "F94.9", "F95.0", "F95.1", "F95.2",
    "F95.8", "F95.9", "F98.00", "F98.01", "F98.02", "F98.08", "F98.1", "F98.2", "F98.3", "F98.40", "F98.41",
    "F98.49", "F98.5", "F98.6", "F98.80", "F98.88", "F98.9", "F99",
};

// The first 17 codes, F00.0 to F03, are also in the diagnosis list; the other 28 are not.
// exclusionTexts relies on these 17 standing at the front.
const QStringList exclusionCodes = {
    "F00.0", "F00.1", "F00.2", "F00.9", "F01.0", "F01.1", "F01.2", "F01.3", "F01.8", "F01.9", "F02.0",
    "F02.1", "F02.2", "F02.3", "F02.4", "F02.8", "F03", "F70.0", "F70.1", "F70.8", "F70.9", "F71.0", "F71.1",
    "F71.8", "F71.9", "F72.0", "F72.1", "F72.8", "F72.9", "F73.0", "F73.1", "F73.8", "F73.9", "F74.0",
    "F74.1", "F74.8", "F74.9", "F78.0", "F78.1", "F78.8", "F78.9", "F79.0", "F79.1", "F79.8", "F79.9",
};

} // namespace

class TestIcdCatalog : public QObject
{
    Q_OBJECT

private slots:
    void catalogsHoldExactlyTheListedCodesInOrder()
    {
        // Guards the lists above against an accidental edit, which could otherwise go along
        // unnoticed with the same change in the catalog.
        QCOMPARE(diagnosisCodes.size(), 377);
        QCOMPARE(exclusionCodes.size(), 45);
        // Comparing the whole key list finds a code too many, one too few and a wrong order at
        // once.
        QCOMPARE(getIcdCatalog().keys(), diagnosisCodes);
        QCOMPARE(getIcdExclusionCatalog().keys(), exclusionCodes);
        QCOMPARE(getIcdCatalog().firstKey(), QString("F00.0"));
        QCOMPARE(getIcdCatalog().lastKey(), QString("F99"));
        QCOMPARE(getIcdExclusionCatalog().lastKey(), QString("F79.9"));
    }

    // Qt Test runs exactRows once for each row added here, with the row name shown on failure.
    void exactRows_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        // The one entry whose text is broken over two lines. The blank before the line feed
        // belongs to the text, so trimming it would break the match.
        QTest::newRow("F06.8") << "F06.8"
                               << QString("F06.8   Sonstige näher bezeichnete organische psychische Störungen aufgrund "
                                          "einer Schädigung oder Funktionsstörung des Gehirns oder ")
                                      + QChar(10) + "einer körperlichen Krankheit";
        QTest::newRow("F53.0") << "F53.0"
                               << "F53.0   Leichte psychische und Verhaltensstörungen im Wochenbett, anderenorts nicht "
                                  "klassifiziert";
        QTest::newRow("F53.1") << "F53.1"
                               << "F53.1   Schwere psychische und Verhaltensstörungen im Wochenbett, anderenorts nicht "
                                  "klassifiziert";
        // The wider spacing of the last two codes is part of the stored text: five blanks after
        // F98.9 and nine after F99.
        QTest::newRow("F98.9") << "F98.9"
                               << "F98.9     Nicht näher bezeichnete Verhaltens- oder emotionale Störungen mit Beginn "
                                  "in der Kindheit und Jugend";
        QTest::newRow("F99") << "F99" << "F99         Psychische Störung ohne nähere Angabe";
        QTest::newRow("F32.1") << "F32.1" << "F32.1   Mittelgradige depressive Episode";
        QTest::newRow("F40.00") << "F40.00" << "F40.00   Agoraphobie: Ohne Angabe einer Panikstörung";
        QTest::newRow("F03") << "F03" << "F03       Nicht näher bezeichnete Demenz";
        QTest::newRow("F10.0") << "F10.0"
                               << "F10.0   Psychische und Verhaltensstörungen durch Alkohol: Akute Intoxikation "
                                  "[akuter Rausch]";
    }

    void exactRows()
    {
        QFETCH(QString, code);
        QFETCH(QString, text);
        // Reads the text in both ways, from the catalog and through the look-up, so the two cannot
        // drift apart.
        QCOMPARE(getIcdCatalog().value(code), text);
        QCOMPARE(getIcdLabel(code), text);
    }

    void exclusionTexts()
    {
        const IcdCatalog exclusion = getIcdExclusionCatalog();
        QCOMPARE(exclusion.value("F70.0"),
                 QString("F70.0   Leichte Intelligenzminderung: Keine oder geringfügige Verhaltensstörung"));
        QCOMPARE(exclusion.value("F03"), QString("F03       Nicht näher bezeichnete Demenz"));
        // The dementia codes read the same in both catalogs.
        const IcdCatalog diagnoses = getIcdCatalog();
        // mid(0, 17) takes F00.0 to F03. If a dementia code is added or removed, the 17 has to
        // change with it.
        for (const QString &code : exclusionCodes.mid(0, 17))
            QCOMPARE(exclusion.value(code), diagnoses.value(code));
    }

    // Code, three blanks after a code with a point, seven after a
    // three-character code, then a title; the two last codes of the chapter
    // keep their own wider spacing.
    void spacingRuleHoldsForEveryEntry()
    {
        // Applied to what follows the expected blanks, so one blank too many is found as well.
        // startsWith() alone would accept it.
        const QRegularExpression titleStart("^\\S");
        // The check macros return from the lambda and not from the test. After a failure the rest
        // of that catalog is skipped, but the other catalog is still checked.
        auto check = [&](const IcdCatalog &catalog) {
            for (auto it = catalog.cbegin(); it != catalog.cend(); ++it) {
                const QString &code = it.key();
                // F32.1 gets three blanks, so its title starts after 8 characters; F03 gets seven,
                // so its title starts after 10. Codes with two digits after the point, such as
                // F40.00, also get three.
                int blanks = code.contains('.') ? 3 : 7;
                if (code == "F98.9")
                    blanks = 5;
                else if (code == "F99")
                    blanks = 9;
                const QString prefix = code + QString(blanks, ' ');
                QVERIFY2(it.value().startsWith(prefix), qPrintable(code));
                const QString title = it.value().mid(prefix.size());
                // The pattern needs at least one character, so an empty title ends the check here,
                // before at(0) is read below.
                QVERIFY2(titleStart.match(title).hasMatch(), qPrintable(code));
                QVERIFY2(title.size() >= 5, qPrintable(code));
                QVERIFY2(title.at(0).isUpper(), qPrintable(code));
                // Double blanks are looked for in the title only, since the prefix holds them by
                // rule. The blank and line feed in F06.8 do not count as two blanks.
                QVERIFY2(!title.endsWith(' ') && !title.contains("  "), qPrintable(code));
                QCOMPARE(it.value().count(QChar(10)), code == "F06.8" ? 1 : 0);
            }
        };
        check(getIcdCatalog());
        check(getIcdExclusionCatalog());
    }

    // The look-up takes the code literally: it neither trims blanks nor changes the case. F32
    // fails because the list holds only its subdivisions, and F10.6 because the F10 codes end at
    // F10.5. F70.0 exists in the exclusion catalog only, which the look-up does not use.
    void labelOfUnknownCodesIsNull_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("lower case") << "f32.1";
        QTest::newRow("leading blank") << " F32.1";
        QTest::newRow("trailing blank") << "F32.1 ";
        QTest::newRow("empty") << "";
        QTest::newRow("category only") << "F32";
        QTest::newRow("exclusion only") << "F70.0";
        QTest::newRow("outside the list") << "F10.6";
    }

    void labelOfUnknownCodesIsNull()
    {
        QFETCH(QString, code);
        const QString label = getIcdLabel(code);
        // A null text marks an unknown code. It is also empty, so a caller may test for either.
        QVERIFY(label.isNull());
        QVERIFY(label.isEmpty());
    }

    void copiesAreIndependent()
    {
        IcdCatalog first = getIcdCatalog();
        const IcdCatalog second = getIcdCatalog();
        QCOMPARE(first, second);
        // F70.0 is a new key for this catalog, so the first copy grows to 378 entries, while the
        // next line changes an existing text. Both kinds of change must stay within that copy.
        first.insert("F70.0", "changed");
        first["F32.1"] = "changed";
        QCOMPARE(second.size(), 377);
        // Asks for a new catalog after the change: the source must be untouched, not only the copy
        // taken before. The two label checks below prove the same for the look-up.
        QCOMPARE(getIcdCatalog().size(), 377);
        QCOMPARE(getIcdLabel("F32.1"), QString("F32.1   Mittelgradige depressive Episode"));
        QVERIFY(getIcdLabel("F70.0").isNull());
    }
};

// The tests need no window system, so the variant without a GUI application is enough.
QTEST_GUILESS_MAIN(TestIcdCatalog)
#include "tst_icdcatalog.moc"

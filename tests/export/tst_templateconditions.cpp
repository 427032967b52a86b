// Conditions of the export templates: JavaScript expressions over the case
// values and function results, and the related-field switches.
#include "datenexportservice.h"
#include "exporttestsupport.h"
#include "templatewalker.h"
#include "testenv.h"

#include <QDomDocument>
#include <QRegularExpression>

using exporttest::day;

class TestTemplateConditions : public QObject
{
    Q_OBJECT

    testenv::PracticeDatabase practice;
    // The template functions the conditions call; none reads the export form.
    std::unique_ptr<DatenExportService> service;
    // One walker for every row: evaluations share its engine, so a value
    // bound for one row must be gone in the next.
    std::unique_ptr<TemplateWalker> walker;

    QDomElement field(const QString &attributes)
    {
        QDomDocument document;
        document.setContent("<field output_name=\"X\" depend_on_case=\"\" db_field=\"value\" "
                            "called_function=\"GetLand\" "
                            + attributes + "/>");
        return document.documentElement();
    }

private slots:
    void initTestCase()
    {
        practice.start();
        service = std::make_unique<DatenExportService>();
        walker = std::make_unique<TemplateWalker>(*service);
    }

    void cleanupTestCase()
    {
        walker.reset();
        service.reset();
        practice.finish();
    }

    void expressions_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QVariantMap>("data");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<bool>("warns");

        QTest::newRow("group therapy 1") << "gruppentherapie == '1'" << QVariantMap{{"gruppentherapie", 1}} << true
                                         << false;
        QTest::newRow("group therapy 0") << "gruppentherapie == '1'" << QVariantMap{{"gruppentherapie", 0}} << false
                                         << false;
        QTest::newRow("group therapy missing") << "gruppentherapie == '1'" << QVariantMap() << false << false;
        QTest::newRow("missing key compared with empty") << "nosuchkey != ''" << QVariantMap{{"gruppentherapie", 1}}
                                                         << false << false;
        QTest::newRow("therapy end set") << "therapieende != ''" << QVariantMap{{"therapieende", "31.03.2025"}} << true
                                         << false;
        QTest::newRow("therapy end empty") << "therapieende != ''" << QVariantMap{{"therapieende", ""}} << false
                                           << false;
        QTest::newRow("true alone") << "true" << QVariantMap() << true << false;
        QTest::newRow("false alone") << "false" << QVariantMap() << false << false;
        QTest::newRow("false is not taken from the case") << "false" << QVariantMap{{"false", "1"}} << false << false;
        QTest::newRow("non-empty text") << "vorname" << QVariantMap{{"vorname", "Anna"}} << true << false;
        QTest::newRow("empty text") << "vorname" << QVariantMap{{"vorname", ""}} << false << false;
        QTest::newRow("both flags 0") << "behandlung_kinder_jugend == '0' && gruppentherapie == '0'"
                                      << QVariantMap{{"behandlung_kinder_jugend", 0}, {"gruppentherapie", 0}} << true
                                      << false;
        QTest::newRow("children 1, group 0") << "behandlung_kinder_jugend == '1' && gruppentherapie == '0'"
                                             << QVariantMap{{"behandlung_kinder_jugend", 1}, {"gruppentherapie", 0}}
                                             << true << false;
        QTest::newRow("function result") << "invokeFunction_GetThBegvorRL == '1'"
                                         << QVariantMap{{"therapie_beginn", day(2024, 8, 31)}} << true << false;
        QTest::newRow("function result 0") << "invokeFunction_GetThBegvorRL == '1'"
                                           << QVariantMap{{"therapie_beginn", day(2024, 9, 1)}} << false << false;
        QTest::newRow("bogen function") << "invokeFunction_shouldBogenNodeBeExported == '1'" << QVariantMap() << true
                                        << false;
        QTest::newRow("unknown function gives failure text")
            << "invokeFunction_NoSuchFunction != ''" << QVariantMap() << true << false;
        const QString ebm = "(behandlung_kinder_jugend == '0' && gruppentherapie == '0') &&\n"
                            "           (invokeFunction_GetThBegvorRL != '' && therapieende != '' && "
                            "invokeFunction_GetPatientBirthdayYear != '')";
        const QVariantMap complete{{"behandlung_kinder_jugend", 0}, {"gruppentherapie", 0},
                                   {"therapie_beginn", day(2025, 1, 2)}, {"therapieende", "31.03.2025"},
                                   {"geburtsdatum", day(1980, 1, 1)}};
        QTest::newRow("expression over two lines") << ebm << complete << true << false;
        QVariantMap noBirth = complete;
        noBirth.remove("geburtsdatum");
        QTest::newRow("expression over two lines, no birth date") << ebm << noBirth << false << false;
        QTest::newRow("comment at the end") << "gruppentherapie == '1' // Gruppe" << QVariantMap{{"gruppentherapie", 1}}
                                            << true << false;
        QTest::newRow("statements") << "var a = gruppentherapie; a == '1'" << QVariantMap{{"gruppentherapie", 1}}
                                    << true << false;
        QTest::newRow("a block is no object") << "{}" << QVariantMap() << false << false;
        QTest::newRow("syntax error") << "gruppentherapie ==" << QVariantMap{{"gruppentherapie", 1}} << false << true;
        QTest::newRow("text thrown inside an expression") << "(function () { throw 'stop'; })()" << QVariantMap()
                                                           << false << true;
        QTest::newRow("thrown value") << "throw 'stop'" << QVariantMap() << false << true;
        QTest::newRow("calling a text") << "vorname()" << QVariantMap{{"vorname", "Anna"}} << false << true;
    }

    void expressions()
    {
        QFETCH(QString, expression);
        QFETCH(QVariantMap, data);
        QFETCH(bool, expected);
        QFETCH(bool, warns);
        if (warns)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Error evaluation:"));
        if (expression.contains("NoSuchFunction"))
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Failed to call function "));
        QCOMPARE(walker->evaluateExpression(expression, QVariant(data)), expected);
    }

    void noValueOutlivesItsEvaluation()
    {
        QVERIFY(walker->evaluateExpression("gruppentherapie == '1'", QVariantMap{{"gruppentherapie", 1}}));
        QVERIFY(!walker->evaluateExpression("gruppentherapie == '1'", QVariantMap()));
        // A global of the script engine keeps working after a case shadowed it.
        QVERIFY(walker->evaluateExpression("Math == 'x'", QVariantMap{{"Math", "x"}}));
        QVERIFY(walker->evaluateExpression("this['Ma' + 'th'].max(1, 2) == 2", QVariantMap()));
    }

    void identifiers()
    {
        const QSet<QString> reserved{"true", "false", "null", "undefined"};
        QCOMPARE(TemplateWalker::collectIdentifiers("a_1 == 'x' && true || b.c != null && a_1", reserved),
                 QSet<QString>({"a_1", "x", "b", "c"}));
        QCOMPARE(TemplateWalker::collectIdentifiers("1 == 2", reserved), QSet<QString>());
    }

    void relatedFields_data()
    {
        QTest::addColumn<QString>("attributes");
        QTest::addColumn<QVariant>("related");
        QTest::addColumn<bool>("exported");
        QTest::newRow("1, true") << "related_field=\"q\" activate_on=\"true\"" << QVariant(1) << true;
        QTest::newRow("1, TRUE") << "related_field=\"q\" activate_on=\"TRUE\"" << QVariant(1) << true;
        QTest::newRow("1, false") << "related_field=\"q\" activate_on=\"false\"" << QVariant(1) << false;
        QTest::newRow("2 counts as yes") << "related_field=\"q\" activate_on=\"true\"" << QVariant(2) << true;
        QTest::newRow("0, true") << "related_field=\"q\" activate_on=\"true\"" << QVariant(0) << false;
        QTest::newRow("0, false") << "related_field=\"q\" activate_on=\"false\"" << QVariant(0) << true;
        QTest::newRow("unanswered, false") << "related_field=\"q\" activate_on=\"false\"" << QVariant() << true;
        QTest::newRow("unanswered, true") << "related_field=\"q\" activate_on=\"true\"" << QVariant() << false;
        QTest::newRow("no number counts as 0") << "related_field=\"q\" activate_on=\"true\"" << QVariant("ja")
                                               << false;
        QTest::newRow("no activate_on, 0") << "related_field=\"q\"" << QVariant(0) << true;
        QTest::newRow("no activate_on, 1") << "related_field=\"q\"" << QVariant(1) << true;
        QTest::newRow("expression wins over related field")
            << "related_field=\"q\" activate_on=\"true\" expression=\"q == '0'\"" << QVariant(0) << true;
        QTest::newRow("expression false") << "expression=\"q == '1'\"" << QVariant(0) << false;
    }

    void relatedFields()
    {
        QFETCH(QString, attributes);
        QFETCH(QVariant, related);
        QFETCH(bool, exported);
        QVariantMap data{{"value", "7"}, {"land", "Deutschland"}};
        if (related.isValid())
            data["q"] = related;
        const QDomElement element = field(attributes);
        QCOMPARE(walker->getConditionalCaseValue(element, data), exported ? QString("7") : QString());
        QCOMPARE(walker->getConditionalFunctionValue(element, data), exported ? QString("D") : QString());
    }
};

TARV_TEST_MAIN(TestTemplateConditions)
#include "tst_templateconditions.moc"

// Whole export files of the four templates over the seed practice, compared
// with files reviewed once by hand (golden/). With TARV_WRITE_GOLDEN=1 the
// test writes the files anew instead, for the next review.
#include "datenexport.h"
#include "exporttestsupport.h"
#include "testenv.h"

#include <QDomDocument>
#include <QFile>
#include <QRegularExpression>

using testenv::practiceColumn;

namespace {

QString goldenPath(const QString &name)
{
    return QString(TARV_SOURCE_DIR) + "/tests/export/golden/" + name + ".xml";
}

// The values that change with every run: the run's GUID and the time.
QString withoutRunValues(QString xml, const QString &guid)
{
    xml.replace(guid, "{RUN-GUID}");
    static const QRegularExpression time("(<(?:origination|modification)_dttm V=\")[^\"]*\"");
    xml.replace(time, "\\1TIME\"");
    return xml;
}

QStringList values(const QDomDocument &document, const QString &path)
{
    // path: element names from a case element down, the last one carrying V.
    QStringList found;
    const QDomNodeList cases = document.elementsByTagName("case");
    for (int i = 0; i < cases.size(); ++i) {
        QDomElement e = cases.at(i).toElement();
        for (const QString &name : path.split('/'))
            e = e.firstChildElement(name);
        found.append(e.attribute("V"));
    }
    return found;
}

// The text with the attributes of each start tag in name order: the document
// keeps them in an order of its own, which changes from one run to the next.
QString withSortedAttributes(const QString &xml)
{
    static const QRegularExpression tag("<([^\\s/>?!]+)((?:\\s+[^\\s=]+=\"[^\"]*\")+)");
    static const QRegularExpression attribute("\\s+([^\\s=]+=\"[^\"]*\")");
    QString sorted;
    qsizetype from = 0;
    for (auto tags = tag.globalMatch(xml); tags.hasNext();) {
        const QRegularExpressionMatch match = tags.next();
        QStringList attributes;
        for (auto found = attribute.globalMatch(match.captured(2)); found.hasNext();)
            attributes.append(found.next().captured(1));
        attributes.sort();
        sorted += xml.mid(from, match.capturedStart() - from) + '<' + match.captured(1) + ' ' + attributes.join(' ');
        from = match.capturedEnd();
    }
    return sorted + xml.mid(from);
}

} // namespace

class TestExportGolden : public QObject
{
    Q_OBJECT

    testenv::PracticeDatabase practice;

    // A new practice database with the seed practice, and the screen set for
    // a test export of the module and year, its run record made.
    std::unique_ptr<DatenExport> seededScreen(int module, int year)
    {
        practice.start();
        testenv::seedPractice(practice.name);
        auto screen = std::make_unique<DatenExport>();
        exporttest::choose(*screen, module == 0 ? "tarv" : "ptarv", "kv", year);
        screen->service.exportMode = 1;
        screen->createExportVorgang();
        screen->service.module = module;
        return screen;
    }

private slots:
    void cleanup() { practice.finish(); }

    void templates_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("module");
        QTest::addColumn<int>("year");
        QTest::addColumn<QStringList>("caseIds");
        QTest::newRow("TARV 2025") << "export_structure_tarv_2025" << 0 << 2025
                                   << QStringList{"1019_TARV", "1014_TARV", "1004_TARV", "1003_TARV", "1002_TARV",
                                                  "1001_TARV"};
        QTest::newRow("TARV 2026") << "export_structure_tarv_2026" << 0 << 2026
                                   << QStringList{"1022_TARV", "1021_TARV", "1020_TARV"};
        QTest::newRow("PTARV 2025") << "export_structure_ptarv_2025" << 1 << 2025
                                    << QStringList{"1019_PTARV", "1014_PTARV", "1001_PTARV"};
        QTest::newRow("PTARV 2026") << "export_structure_ptarv_2026" << 1 << 2026 << QStringList{"1020_PTARV"};
    }

    void templates()
    {
        QFETCH(QString, name);
        QFETCH(int, module);
        QFETCH(int, year);
        QFETCH(QStringList, caseIds);
        const auto screen = seededScreen(module, year);
        exporttest::makeExportFolders();
        exporttest::installFakeTools();
        QVERIFY(screen->runModuleExport(module));

        const QString written = testenv::readFile(testenv::appDir() + "/export/input/INTERN.nicht_einsenden.xml");
        QVERIFY2(written.startsWith("<?xml version"), qPrintable(written.left(80)));
        for (const char *mark : {"<field", "<!--", "called_function", "isline", "expression=", "output_name",
                                 "depend_on_case", "related_field", "activate_on", "static_value", "db_field",
                                 "CallKeyWord_", "Failed to call function", "[definition to be reviewed]"})
            QVERIFY2(!written.contains(mark), mark);

        QDomDocument document;
        QVERIFY(document.setContent(written));
        // Newest documentation first; the statistic counts the cases.
        QCOMPARE(values(document, "case_admin/id"), caseIds);
        const QDomElement sent = document.elementsByTagName("sent").at(0).toElement();
        QCOMPARE(sent.attribute("count"), QString::number(caseIds.size()));
        QCOMPARE(sent.firstChildElement("update").attribute("V"), QString::number(caseIds.size()));

        const QString guid = practiceColumn("SELECT guid FROM export").value(0).toString();
        const QString actual = exporttest::canonicalXml(withoutRunValues(written, guid));
        if (qEnvironmentVariableIsSet("TARV_WRITE_GOLDEN")) {
            QFile file(goldenPath(name));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(actual.toUtf8());
            return;
        }
        const QString expected = testenv::readFile(goldenPath(name));
        QVERIFY2(!expected.isEmpty(), qPrintable("missing " + goldenPath(name)));
        if (actual != expected) {
            const QStringList a = actual.split('\n');
            const QStringList e = expected.split('\n');
            for (int i = 0; i < qMax(a.size(), e.size()); ++i) {
                if (a.value(i) != e.value(i))
                    QFAIL(qPrintable(QString("line %1 differs:\n  written:  %2\n  expected: %3")
                                         .arg(i + 1)
                                         .arg(a.value(i), e.value(i))));
            }
        }
    }

    // The export file writes the cases as text of its own: it must read as
    // the document itself would have saved them, line for line.
    void casesInTheDocumentsForm_data() { templates_data(); }

    void casesInTheDocumentsForm()
    {
        QFETCH(QString, name);
        QFETCH(int, module);
        QFETCH(int, year);
        QFETCH(QStringList, caseIds);
        const auto screen = seededScreen(module, year);
        QDomDocument asText = exporttest::exportTemplate(name);
        screen->service.beginRun();
        const QString file = QString::fromUtf8(screen->walkTemplate(asText));
        QDomDocument asDocument = exporttest::exportTemplate(name);
        screen->service.beginRun();
        screen->processTemplateElement(asDocument, asDocument.documentElement());
        const QString saved = asDocument.toString(4);

        QVERIFY2(file.contains("<case>"), qPrintable(file.left(200)));
        QCOMPARE(file.count("<case>"), caseIds.size());
        const QString guid = practiceColumn("SELECT guid FROM export").value(0).toString();
        const QStringList fileLines = withSortedAttributes(withoutRunValues(file, guid)).split('\n');
        const QStringList savedLines = withSortedAttributes(withoutRunValues(saved, guid)).split('\n');
        for (qsizetype i = 0; i < qMax(fileLines.size(), savedLines.size()); ++i)
            QCOMPARE(fileLines.value(i), savedLines.value(i));
    }
};

TARV_TEST_MAIN(TestExportGolden)
#include "tst_exportgolden.moc"

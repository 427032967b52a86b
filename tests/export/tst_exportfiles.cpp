// What an export run leaves on disk: well-formed files whatever the stored
// values hold, nothing half-written when the disk is full, and nothing that
// others on the machine may read. Whole runs through the screen, with the
// seed practice on the test server and fakes of the office's tools.
#include "constants.h"
#include "datenexport.h"
#include "exportfiles.h"
#include "exporttestsupport.h"
#include "imainwindow.h"
#include "modaldriver.h"
#include "testenv.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>

#include <sys/stat.h>

using exporttest::boxLines;
using exporttest::exportFile;
using exporttest::outputFolders;
using exporttest::takeToolLog;

namespace {

QString inputDir()
{
    return testenv::appDir() + "/export/input";
}

// Runs a test export of the chosen modules with the boxes answered in turn
// (Yes opens the output folder, caught here); gives the boxes seen.
QStringList runExport(const QString &modules, int year, const QList<QMessageBox::StandardButton> &answers)
{
    DatenExport screen;
    exporttest::choose(screen, modules, "kv", year);
    const exporttest::FolderOpener opener;
    ModalDriver driver;
    for (QMessageBox::StandardButton answer : answers)
        driver.press(answer);
    screen.findChild<QPushButton *>("btn_export")->click();
    return boxLines(driver);
}

const QString success = "1|Daten Export|Der Export wurde erfolgreich durchgeführt.";

} // namespace

class TestExportFiles : public QObject
{
    Q_OBJECT

    testenv::PracticeDatabase practice;
    testenv::RecordingWindow window;

private slots:
    void initTestCase() { setMainWindowApi(&window); }
    void cleanupTestCase() { setMainWindowApi(nullptr); }

    void init()
    {
        practice.start();
        testenv::seedPractice(practice.name);
        exporttest::freshExportFolders();
        takeToolLog();
    }

    void cleanup() { practice.finish(); }

    // Control characters pasted into a name are stored as they are; the
    // export leaves them out, so the file stays XML.
    void charactersXmlDoesNotAllow_data()
    {
        QTest::addColumn<QString>("modules");
        QTest::addColumn<QString>("update");
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("attribute");
        QTest::addColumn<QString>("expected");
        QTest::newRow("vertical tab in a first name")
            << "ptarv" << "UPDATE patients SET vorname = 'Eri' || chr(11) || 'ka' WHERE id = 1" << "VNAME" << "V"
            << "Erika";
        QTest::newRow("chr(1) in a surname")
            << "ptarv" << "UPDATE patients SET familienname = chr(1) || 'Muster' WHERE id = 1" << "NNAME" << "V"
            << "Muster";
        QTest::newRow("chr(1) and a vertical tab in the institution's name")
            << "tarv"
            << "UPDATE institutions SET institution_name = 'Praxis' || chr(1) || ' am' || chr(11) || ' Rhein'"
            << "provider" << "name" << "Praxis am Rhein";
        QTest::newRow("form feed in the institution's street")
            << "ptarv" << "UPDATE institutions SET strasse_nr = 'Rheinufer' || chr(12) || ' 5'" << "provider"
            << "address" << "Rheinufer 5, 50667 - Deutschland";
    }

    void charactersXmlDoesNotAllow()
    {
        QFETCH(QString, modules);
        QFETCH(QString, update);
        QFETCH(QString, element);
        QFETCH(QString, attribute);
        QFETCH(QString, expected);
        testenv::practiceExec(update);

        const QStringList boxes = runExport(modules, 2025, {QMessageBox::Yes});

        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].startsWith(success), qPrintable(boxes[0]));
        QCOMPARE(takeToolLog().size(), 2);
        const QByteArray written = testenv::readBytes(exportFile());
        QDomDocument document;
        QString error;
        int line = 0;
        QVERIFY2(document.setContent(written, &error, &line), qPrintable(QString("line %1: %2").arg(line).arg(error)));
        QCOMPARE(document.elementsByTagName(element).at(0).toElement().attribute(attribute), expected);
    }

    // The file the check program reads must be complete: a disk that runs
    // full while it is written fails the module, leaves no part of it behind
    // and starts no tool.
    void diskFullWhileWriting()
    {
        // Forty more cases of the first documentation make the file far
        // larger than the template and the configuration.
        testenv::practiceExec(
            "INSERT INTO documentations SELECT (jsonb_populate_record(NULL::documentations, to_jsonb(d) || "
            "jsonb_build_object('id', 100 + n, 'intern_vorgang_nr', (3000 + n)::TEXT, 'vorgang_nr', "
            "(4000 + n)::TEXT, 'vorgang_guid', '{00000000-0000-4000-8000-' || lpad((100 + n)::TEXT, 12, '0') || "
            "'}'))).* FROM documentations d CROSS JOIN generate_series(1, 40) AS n WHERE d.id = 1");
        const qint64 limit = 64 * 1024;

        QStringList boxes;
        {
            testenv::FileSizeLimit full(limit);
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Could not write .*INTERN\\.nicht_einsenden"));
            boxes = runExport("tarv", 2025, {QMessageBox::Ok, QMessageBox::Ok});
        }

        QCOMPARE(boxes,
                 QStringList({"3|Daten export|Die Datei „INTERN.nicht_einsenden.xml“ konnte im Ordner "
                                  + QDir::toNativeSeparators(inputDir())
                                  + " nicht vollständig gespeichert werden. Bitte prüfen Sie, ob dort genügend "
                                    "Speicherplatz frei ist.",
                              "3|Daten Export|Der Export ist fehlgeschlagen."}));
        QCOMPARE(takeToolLog(), QStringList());
        QCOMPARE(QDir(inputDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        QCOMPARE(outputFolders(), QStringList());

        // Without the limit the same run goes through, with a larger file.
        const QStringList again = runExport("tarv", 2025, {QMessageBox::Yes});
        QVERIFY2(again.value(0).startsWith(success), qPrintable(again.join('\n')));
        QVERIFY(QFileInfo(exportFile()).size() > limit);
    }

    // Export files hold names and addresses: the folders are the owner's
    // only, and so are the files, also those the office's tools write.
    void onlyTheOwnerMayRead()
    {
        const mode_t previous = ::umask(022);
        QDir().mkpath(EXPORT_DIR());
        QFile::setPermissions(EXPORT_DIR(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        const QStringList boxes = runExport("ptarv", 2025, {QMessageBox::Yes});
        ::umask(previous);

        QVERIFY2(boxes.value(0).startsWith(success), qPrintable(boxes.join('\n')));
        QCOMPARE(outputFolders().size(), 1);
        const QString output = EXPORT_DIR() + outputFolders()[0];
        const QString checked = QDir(output).entryList({"*_Q_LE.xml"}, QDir::Files).value(0);
        QVERIFY(!checked.isEmpty());
        const QList<QPair<QString, int>> expected{
            {EXPORT_DIR(), 0700},
            {output, 0700},
            {inputDir(), 0700},
            {exportFile(), 0600},
            {testenv::appDir() + "/export/config.xml", 0600},
            // Written by the tools.
            {output + "/REPORT.nicht_einsenden", 0700},
            {output + "/" + checked, 0600},
        };
        for (const auto &[path, bits] : expected)
            QVERIFY2(testenv::fileMode(path) == bits,
                     qPrintable(QString("%1: %2").arg(path).arg(testenv::fileMode(path), 0, 8)));
    }

    // The last look at a written file before it is handed on.
    void wellFormedCheck_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("error");
        QTest::newRow("well-formed") << QByteArray("<?xml version=\"1.0\"?>\n<root>\n  <a V=\"1\"/>\n</root>\n")
                                     << QString();
        QTest::newRow("control character") << QByteArray("<root>\n  <a V=\"x\x01y\"/>\n</root>\n") << "(Zeile 2)";
        QTest::newRow("cut short") << QByteArray("<root>\n  <a V=\"1\"/>\n  <b") << "(Zeile 3)";
        QTest::newRow("empty") << QByteArray() << "(Zeile 1)";
    }

    void wellFormedCheck()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        const QString path = testenv::rootDir() + "/check/probe.xml";
        testenv::writeFile(path, content);
        if (!error.isEmpty())
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Written file does not parse: "));
        QCOMPARE(testenv::errorText([&] { checkWellFormed(path); }),
                 error.isEmpty() ? QString()
                                 : "Die Datei „probe.xml“ im Ordner "
                                       + QDir::toNativeSeparators(testenv::rootDir() + "/check")
                                       + " ist keine gültige XML-Datei " + error + " und wird nicht weitergegeben.");
    }
};

TARV_TEST_MAIN(TestExportFiles)
#include "tst_exportfiles.moc"

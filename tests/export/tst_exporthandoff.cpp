// Hand-off of the export file: emptying the work folders, moving the report
// folder aside, the check program's configuration and the start of the check
// and packing programs (fakes of our own in the application's export folder).
#include "appsettings.h"
#include "constants.h"
#include "datenexport.h"
#include "exporttestsupport.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>

using exporttest::takeToolLog;

using testenv::writeFile;

namespace {

const QString stampPattern = "\\d\\d\\.\\d\\d\\.\\d{4}_\\d\\d\\.\\d\\d\\.\\d\\d";

QString exportDir()
{
    return testenv::appDir() + "/export";
}

} // namespace

class TestExportHandoff : public QObject
{
    Q_OBJECT

    exporttest::PracticeScreen screen;

    // The state a module run has reached when the hand-off starts: a run
    // record and the export file in export/input.
    QString prepareRun(const QString &modules, const QString &billing, int year, const QString &region = "Nordrhein")
    {
        exporttest::choose(*screen, modules, billing, year, 0, region);
        screen->createExportVorgang();
        const QString guid = screen->exportService.getLatest().guid();
        writeFile(exportDir() + "/input/INTERN.nicht_einsenden.xml",
                  QString("<root><header><document><id V=\"%1\"/></document></header></root>").arg(guid).toUtf8());
        return guid.mid(1, 36);
    }

private slots:
    void initTestCase()
    {
        screen.start();
    }

    void init()
    {
        exporttest::freshExportFolders();
    }

    void cleanupTestCase() { screen.finish(); }

    void clearFolder()
    {
        const QString folder = exportDir() + "/input";
        writeFile(folder + "/INTERN.nicht_einsenden.xml", "x");
        writeFile(folder + "/sub/deeper/file.txt", "x");
        writeFile(folder + "/.hidden", "x");
        QVERIFY(screen->clearExportFolder(folder));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{".hidden"});

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^The directory .* does not exist\\.$"));
        QVERIFY(!screen->clearExportFolder(exportDir() + "/missing"));
    }

    void reportFolderMovedAside()
    {
        const QString report = EXPORT_DIR() + "REPORT.nicht_einsenden";
        writeFile(report + "/report.html", "x");
        archiveReportFolder();
        QVERIFY(!QFileInfo::exists(report));
        const QStringList moved = QDir(EXPORT_DIR()).entryList({"REPORT.nicht_einsenden_*"}, QDir::Dirs);
        QCOMPARE(moved.size(), 1);
        QVERIFY2(QRegularExpression("^REPORT\\.nicht_einsenden_" + stampPattern + "$").match(moved[0]).hasMatch(),
                 qPrintable(moved[0]));
        QVERIFY(QFileInfo::exists(EXPORT_DIR() + moved[0] + "/report.html"));

        // Nothing to move: nothing happens, and a missing export folder is made.
        QDir(EXPORT_DIR()).removeRecursively();
        archiveReportFolder();
        QVERIFY(QFileInfo(EXPORT_DIR()).isDir());
    }

    void exportFolderNotCreatable()
    {
        QDir(EXPORT_DIR()).removeRecursively();
        writeFile(EXPORT_DIR().chopped(1), "x");
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression("^Directory REPORT.nicht_einsenden creation failed : "));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, archiveReportFolder());
        QFile::remove(EXPORT_DIR().chopped(1));
    }

    void configuration_data()
    {
        QTest::addColumn<QString>("modules");
        QTest::addColumn<int>("module");
        QTest::addColumn<QString>("billing");
        QTest::addColumn<int>("year");
        QTest::addColumn<QString>("folderStart");
        QTest::addColumn<QString>("schema");
        QTest::newRow("TARV KV 2025") << "tarv" << 0 << "kv" << 2025 << "QS_TARV_AMB__" << "2025_kv_iv_1.0_Export";
        QTest::newRow("TARV SV 2026") << "tarv" << 0 << "sv" << 2026 << "QS_TARV_AMB__" << "2026_sv_iv_1.0_Export";
        QTest::newRow("PTARV SV 2026") << "ptarv" << 1 << "sv" << 2026 << "QS_PTARV_AMB__"
                                       << "2026_sv_vpb_1.0_Export";
        QTest::newRow("PTARV KV 2025") << "ptarv" << 1 << "kv" << 2025 << "QS_PTARV_AMB__"
                                       << "2025_kv_vpb_1.0_Export";
    }

    void configuration()
    {
        QFETCH(QString, modules);
        QFETCH(int, module);
        QFETCH(QString, billing);
        QFETCH(int, year);
        QFETCH(QString, folderStart);
        QFETCH(QString, schema);
        exporttest::choose(*screen, modules, billing, year);

        QVERIFY(screen->writeExportConfig(module));

        // No institution is stored: "_AMB_" is followed directly by the underscore.
        const QString folderName = QFileInfo(screen->outputFolder).fileName();
        QVERIFY2(QRegularExpression("^" + folderStart + stampPattern + "$").match(folderName).hasMatch(),
                 qPrintable(folderName));
        QCOMPARE(screen->outputFolder, EXPORT_DIR() + folderName);
        QVERIFY(QFileInfo(screen->outputFolder).isDir());

        const QString written = testenv::readFile(exportDir() + "/config.xml");
        QVERIFY2(written.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), qPrintable(written));
        QVERIFY(!written.contains("<!--"));
        const QString expected =
            "<config><provider><address/><email>support@tarv.example</email><fax/>"
            "<function>Softwarehersteller</function><name>Tarv Software</name>"
            "<phone>+49 30 23125000</phone><registration>SW583KQ</registration></provider><gui>false</gui>"
            "<input_path recursive=\"false\">input/</input_path>"
            "<output_path>"
            + EXPORT_DIR() + folderName + "/REPORT.nicht_einsenden/</output_path><xsd_path>iqtig/"
            + QString::number(year) + "/Daten/xsd/interface_LE/" + schema + ".xsd</xsd_path><xsl_path>iqtig/"
            + QString::number(year) + "/Daten/xsl/</xsl_path></config>";
        QCOMPARE(exporttest::canonicalXml(written), exporttest::canonicalXml(expected));
    }

    void packerChoice_data()
    {
        QTest::addColumn<QString>("modules");
        QTest::addColumn<int>("module");
        QTest::addColumn<QString>("billing");
        QTest::addColumn<int>("year");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("packer");
        QTest::newRow("survey, selective") << "ptarv" << 1 << "sv" << 2026 << "Westfalen-Lippe"
                                           << "2026_run.qs_data_and_patient_data.patientenbefragung.sh";
        QTest::newRow("survey, collective") << "ptarv" << 1 << "kv" << 2025 << "Nordrhein"
                                            << "2025_run.qs_data_and_patient_data.patientenbefragung.sh";
        QTest::newRow("institution, selective") << "tarv" << 0 << "sv" << 2026 << "Westfalen-Lippe"
                                                << "2026_run.qs_data_and_patient_data.selektiv.sh";
        QTest::newRow("institution, Nordrhein") << "tarv" << 0 << "kv" << 2025 << "Nordrhein"
                                                << "2025_run.qs_data_and_patient_data.Nordrhein.sh";
        QTest::newRow("institution, Westfalen-Lippe") << "tarv" << 0 << "kv" << 2026 << "Westfalen-Lippe"
                                                      << "2026_run.qs_data_and_patient_data.WLippe.sh";
    }

    void packerChoice()
    {
        QFETCH(QString, modules);
        QFETCH(int, module);
        QFETCH(QString, billing);
        QFETCH(int, year);
        QFETCH(QString, region);
        QFETCH(QString, packer);
        const QString guid = prepareRun(modules, billing, year, region);
        QVERIFY(screen->writeExportConfig(module));
        takeToolLog();

        QVERIFY(screen->runExportTools(module));

        const QString checked = screen->outputFolder + "/" + guid + "_Q_LE.xml";
        QVERIFY(QFileInfo::exists(checked));
        QCOMPARE(takeToolLog(), QStringList({"run_xml_check.sh|" + exportDir() + "|0",
                                             packer + "|" + exportDir() + "|1|" + checked}));
    }

    // The check program's configuration is written whole or not at all: a
    // full disk fails the run with a text that names the disk, and the
    // earlier file stays as it was.
    void configurationOnAFullDisk()
    {
        prepareRun("tarv", "kv", 2026);
        const QString config = exportDir() + "/config.xml";
        writeFile(config, "<config>earlier</config>");
        const qint64 limit = 256;
        QString error;
        {
            testenv::FileSizeLimit full(limit);
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Could not write .*config\\.xml"));
            error = testenv::errorText([&] { screen->writeExportConfig(0); });
        }
        QCOMPARE(error, "Die Datei „config.xml“ konnte im Ordner " + QDir::toNativeSeparators(exportDir())
                            + " nicht vollständig gespeichert werden. Bitte prüfen Sie, ob dort genügend "
                              "Speicherplatz frei ist.");
        QCOMPARE(testenv::readFile(config), QString("<config>earlier</config>"));

        QVERIFY(screen->writeExportConfig(0));
        QVERIFY(QFileInfo(config).size() > limit);
    }

    void failedTools_data()
    {
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("packer");
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QStringList>("started");
        QTest::addColumn<QStringList>("logs");
        QTest::addColumn<QString>("reason");
        const QString nordrhein = "2026_run.qs_data_and_patient_data.Nordrhein.sh";
        const QString checkScript = QRegularExpression::escape(exportDir() + "/run_xml_check.sh");
        const QString packerScript = QRegularExpression::escape(exportDir() + "/" + nordrhein);
        const QString checked = "[0-9a-f-]{36}_Q_LE\\.xml";
        const QString notXml = "^Das DPP " + checkScript + " hat die geprüfte Exportdatei „" + checked
                               + "“ abgelegt, die keine gültige XML-Datei ist \\(Fehler in Zeile 1\\)\\. Sie wird "
                                 "nicht weitergegeben\\.";
        const QString said = "\nLetzte Meldungen des Skripts:\n";
        const QString leaveChecked = "f=\"$out/${guid}_Q_LE.xml\"\n";
        QTest::newRow("check program missing")
            << QString() << QString() << "run_xml_check.sh" << QStringList()
            << QStringList{"^Das DPP wurde nicht gefunden: "} << "^Das DPP wurde nicht gefunden: " + checkScript + "$";
        QTest::newRow("packer missing") << QString() << QString() << nordrhein << QStringList{"run_xml_check.sh"}
                                        << QStringList{"^Das Verschlüsselungsprogramm wurde nicht gefunden: "}
                                        << "^Das Verschlüsselungsprogramm wurde nicht gefunden: " + packerScript + "$";
        QTest::newRow("check program crashes")
            << "kill -SEGV $$\n"
            << QString() << QString() << QStringList{"run_xml_check.sh"} << QStringList{"^Export tool crashed: "}
            << "^Das Programm " + checkScript + " ist abgestürzt\\.$";
        QTest::newRow("check program crashes after saying why")
            << "echo 'Kein Speicherplatz für den Bericht' >&2\nkill -SEGV $$\n"
            << QString() << QString() << QStringList{"run_xml_check.sh"}
            << QStringList{"^Export tool crashed: ", "^Error output of "}
            << "^Das Programm " + checkScript + " ist abgestürzt\\." + said + "„Kein Speicherplatz für den Bericht“$";
        // The script speaks English whatever the workstation's language, so
        // that its words can be compared.
        QTest::newRow("check program cannot start its program")
            << "LANGUAGE=; LC_ALL=C.UTF-8; /nonexistent/dpp.exe\n"
            << QString() << QString() << QStringList{"run_xml_check.sh"}
            << QStringList{"^Export tool could not start its program: ",
                           "^Error output of [^\\n]*:\n.*/nonexistent/dpp\\.exe: No such file or directory$"}
            << "^Das Skript " + checkScript + " konnte sein Programm nicht starten \\(Exit-Status 127\\)\\." + said
                   + "„line \\d+: /nonexistent/dpp\\.exe: No such file or directory“$";
        QTest::newRow("no checked file") << "exit 0\n"
                                         << QString() << QString() << QStringList{"run_xml_check.sh"}
                                         << QStringList{"^The check program left no checked export file: "}
                                         << "^Das DPP " + checkScript + " hat keine geprüfte Exportdatei abgelegt\\.$";
        QTest::newRow("no checked file, the check program says why")
            << "echo 'Schema iqtig/2026 nicht gefunden' >&2\nexit 2\n"
            << QString() << QString() << QStringList{"run_xml_check.sh"}
            << QStringList{"^The check program left no checked export file: "}
            << "^Das DPP " + checkScript + " hat keine geprüfte Exportdatei abgelegt\\." + said
                   + "„Schema iqtig/2026 nicht gefunden“$";
        // Told in the order the tools run: what the check did wrong and what
        // it said first, then that the packer is missing as well.
        QTest::newRow("no checked file, the check program says why, packer missing")
            << "echo 'Fehler in Zeile 3: Element patient unbekannt' >&2\nexit 1\n"
            << QString() << nordrhein << QStringList{"run_xml_check.sh"}
            << QStringList{"^Das Verschlüsselungsprogramm wurde nicht gefunden: ",
                           "^The check program left no checked export file: "}
            << "^Das DPP " + checkScript + " hat keine geprüfte Exportdatei abgelegt\\." + said
                   + "„Fehler in Zeile 3: Element patient unbekannt“\nAuch das Verschlüsselungsprogramm wurde nicht "
                     "gefunden: "
                   + packerScript + "$";
        QTest::newRow("checked file no XML, packer missing")
            << exporttest::checkProgramBody() + leaveChecked + "printf 'Kein Ergebnis\\n' > \"$f\"\n"
            << QString() << nordrhein << QStringList{"run_xml_check.sh"}
            << QStringList{"^Das Verschlüsselungsprogramm wurde nicht gefunden: ",
                           "^File left by a tool does not parse: "}
            << notXml + "\nAuch das Verschlüsselungsprogramm wurde nicht gefunden: " + packerScript + "$";
        QTest::newRow("checked file empty")
            << exporttest::checkProgramBody() + leaveChecked + ": > \"$f\"\n"
            << QString() << QString() << QStringList{"run_xml_check.sh"}
            << QStringList{"^File left by a tool is empty: "}
            << "^Das DPP " + checkScript
                   + " hat eine geprüfte Exportdatei abgelegt, die leer ist\\. Sie wurde gelöscht\\.$";
        QTest::newRow("checked file cut short")
            << exporttest::checkProgramBody() + leaveChecked + "head -c 60 input/INTERN.nicht_einsenden.xml > \"$f\"\n"
            << QString() << QString() << QStringList{"run_xml_check.sh"}
            << QStringList{"^File left by a tool does not parse: "} << notXml + "$";
        QTest::newRow("checked file cut short, the check program says why")
            << exporttest::checkProgramBody() + leaveChecked + "head -c 60 input/INTERN.nicht_einsenden.xml > \"$f\"\n"
                   + "echo 'Abbruch nach 60 Bytes: Datenträger voll' >&2\n"
            << QString() << QString() << QStringList{"run_xml_check.sh"}
            << QStringList{"^File left by a tool does not parse: "}
            << notXml + said + "„Abbruch nach 60 Bytes: Datenträger voll“$";
        QTest::newRow("checked file no XML")
            << exporttest::checkProgramBody() + leaveChecked + "printf 'Kein Ergebnis\\n' > \"$f\"\n"
            << QString() << QString() << QStringList{"run_xml_check.sh"}
            << QStringList{"^File left by a tool does not parse: "} << notXml + "$";
        // The check program's own status does not count; its checked file does.
        QTest::newRow("packer ends with status 1")
            << exporttest::checkProgramBody() + "echo '2 Hinweise' >&2\nexit 3\n"
            << "echo 'Zertifikat nicht gefunden' >&2\nexit 1\n"
            << QString() << QStringList{"run_xml_check.sh", nordrhein}
            << QStringList{"^Export tool failed: .*" + packerScript + ".* exit status 1$",
                           "^Error output of " + packerScript + ":\nZertifikat nicht gefunden$"}
            << "^Das Skript " + packerScript + " endete mit dem Exit-Status 1\\." + said
                   + "„Zertifikat nicht gefunden“$";
    }

    void failedTools()
    {
        QFETCH(QString, check);
        QFETCH(QString, packer);
        QFETCH(QString, removed);
        QFETCH(QStringList, started);
        QFETCH(QStringList, logs);
        QFETCH(QString, reason);
        prepareRun("tarv", "kv", 2026);
        QVERIFY(screen->writeExportConfig(0));
        if (!check.isEmpty())
            exporttest::replaceCheckProgram(check);
        if (!packer.isEmpty())
            exporttest::replacePacker("2026_run.qs_data_and_patient_data.Nordrhein.sh", packer);
        if (!removed.isEmpty())
            QFile::remove(exportDir() + "/" + removed);
        takeToolLog();

        for (const QString &log : logs)
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(log));
        QVERIFY(!screen->runExportTools(0));
        QVERIFY2(QRegularExpression(reason).match(screen->moduleFailure).hasMatch(), qPrintable(screen->moduleFailure));

        QStringList names;
        for (const QString &line : takeToolLog())
            names.append(line.section('|', 0, 0));
        QCOMPARE(names, started);
    }

    // The failure box quotes what the packer said last, in a few short
    // readable lines; the log keeps all of it.
    void quotedErrorOutput_data()
    {
        QTest::addColumn<QString>("said");
        QTest::addColumn<QStringList>("quoted");
        QTest::newRow("its own words") << "echo 'Verschluesselung fehlgeschlagen: Zertifikat nicht gefunden' >&2"
                                       << QStringList{"Verschluesselung fehlgeschlagen: Zertifikat nicht gefunden"};
        QTest::newRow("the last three lines that hold text")
            << "printf 'Zeile 1\\nZeile 2\\n\\nZeile 3\\n   \\nZeile 4\\n\\n' >&2"
            << QStringList{"Zeile 2", "Zeile 3", "Zeile 4"};
        QTest::newRow("Windows line ends, tabs and umlauts")
            << "printf 'Schlüssel\\tfür Nordrhein fehlt\\r\\nAbbruch\\r\\n' >&2"
            << QStringList{"Schlüssel für Nordrhein fehlt", "Abbruch"};
        QTest::newRow("a long line cut") << "printf 'Fehler: %s\\n' \"$(printf 'x%.0s' {1..300})\" >&2"
                                         << QStringList{"Fehler: " + QString(91, 'x') + "…"};
        QTest::newRow("binary garbage left out")
            << "printf 'Lesbare Meldung\\n\\x00\\x01\\xff\\xfe\\x80binär\\nnoch\\x1b[31m rot\\n' >&2"
            << QStringList{"Lesbare Meldung"};
        QTest::newRow("the end of a long output") << "for i in $(seq 1 20000); do echo \"Meldung $i\"; done >&2"
                                                  << QStringList{"Meldung 19998", "Meldung 19999", "Meldung 20000"};
        QTest::newRow("nothing on its error channel") << "echo 'nur auf der Standardausgabe'" << QStringList();
        QTest::newRow("nothing readable") << "printf '\\x00\\x01\\x02\\n\\xff\\xfe\\n' >&2" << QStringList();
    }

    void quotedErrorOutput()
    {
        QFETCH(QString, said);
        QFETCH(QStringList, quoted);
        prepareRun("tarv", "kv", 2026);
        QVERIFY(screen->writeExportConfig(0));
        const QString packer = exportDir() + "/2026_run.qs_data_and_patient_data.Nordrhein.sh";
        exporttest::replacePacker("2026_run.qs_data_and_patient_data.Nordrhein.sh", said + "\nexit 1\n");
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Export tool failed: "));
        if (said.contains(">&2"))
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Error output of "));
        QVERIFY(!screen->runExportTools(0));

        QString expected = "Das Skript " + packer + " endete mit dem Exit-Status 1.";
        if (!quoted.isEmpty())
            expected += "\nLetzte Meldungen des Skripts:\n„" + quoted.join("“\n„") + "“";
        QCOMPARE(screen->moduleFailure, expected);
        QVERIFY(screen->moduleFailure.size() - packer.size() < 400);
    }

    // Each tool's exit status and error output go to the log, also when it
    // did its work.
    void toolEndsLogged()
    {
        prepareRun("tarv", "kv", 2026);
        QVERIFY(screen->writeExportConfig(0));
        exporttest::replaceCheckProgram(exporttest::checkProgramBody()
                                        + "printf 'Hinweis 1\\nHinweis 2\\n' >&2\necho 'Bericht geschrieben'\n");
        const QString checkScript = QRegularExpression::escape(exportDir() + "/run_xml_check.sh");
        const QString packerScript =
            QRegularExpression::escape(exportDir() + "/2026_run.qs_data_and_patient_data.Nordrhein.sh");
        QTest::ignoreMessage(QtInfoMsg,
                             QRegularExpression("^Export tool ended: .*" + checkScript + ".* exit status 0$"));
        QTest::ignoreMessage(QtInfoMsg,
                             QRegularExpression("^Error output of " + checkScript + ":\nHinweis 1\nHinweis 2$"));
        QTest::ignoreMessage(QtInfoMsg,
                             QRegularExpression("^Export tool ended: .*" + packerScript + ".* exit status 0$"));
        QVERIFY(screen->runExportTools(0));
        QCOMPARE(screen->moduleFailure, QString());
    }

    void registrationNumber_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("inFolderName");
        QTest::newRow("plain") << "LE-4711" << "LE-4711";
        QTest::newRow("ampersand, blanks and a command") << "A&B 12; touch x" << "A&B 12; touch x";
        QTest::newRow("path separators") << "LE/47\\11" << "LE_47_11";
    }

    void registrationNumber()
    {
        QFETCH(QString, number);
        QFETCH(QString, inFolderName);
        const QString database = AppSettings::value("database_selected").toString();
        // The newest institution's number counts.
        testenv::execAdmin("INSERT INTO institutions (registration_nr, sys_created) VALUES ('OLD-1', NOW())",
                           database);
        QSqlDatabase::database().open();
        {
            QSqlQuery insert;
            insert.prepare("INSERT INTO institutions (registration_nr, sys_created) VALUES (:nr, NOW())");
            insert.bindValue(":nr", number);
            QVERIFY(insert.exec());
        }
        const QString guid = prepareRun("tarv", "kv", 2026);
        QVERIFY(screen->writeExportConfig(0));
        const QString folderName = QFileInfo(screen->outputFolder).fileName();
        QVERIFY2(folderName.startsWith("QS_TARV_AMB_" + inFolderName + "_"), qPrintable(folderName));
        QCOMPARE(QFileInfo(screen->outputFolder).absolutePath() + "/", EXPORT_DIR());
        QVERIFY(testenv::readFile(exportDir() + "/config.xml")
                    .contains("<output_path>" + (EXPORT_DIR() + folderName).toHtmlEscaped() + "/REPORT"));
        takeToolLog();

        QVERIFY(screen->runExportTools(0));
        const QString checked = screen->outputFolder + "/" + guid + "_Q_LE.xml";
        QCOMPARE(takeToolLog().value(1),
                 "2026_run.qs_data_and_patient_data.Nordrhein.sh|" + exportDir() + "|1|" + checked);
        QVERIFY(!QFileInfo::exists(exportDir() + "/x"));
        testenv::execAdmin("DELETE FROM institutions", database);
    }

    void packerCrashFailsTheModule()
    {
        prepareRun("tarv", "sv", 2025);
        QVERIFY(screen->writeExportConfig(0));
        testenv::writeScript(exportDir() + "/2025_run.qs_data_and_patient_data.selektiv.sh", "kill -KILL $$\n");
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Export tool crashed: "));
        QVERIFY(!screen->runExportTools(0));
    }

    void missingPackerKeepsTheCheckedFile()
    {
        const QString guid = prepareRun("tarv", "kv", 2026, "Westfalen-Lippe");
        QVERIFY(screen->writeExportConfig(0));
        QFile::remove(exportDir() + "/2026_run.qs_data_and_patient_data.WLippe.sh");
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Das Verschlüsselungsprogramm wurde nicht gefunden: "));
        QVERIFY(!screen->runExportTools(0));
        QVERIFY(QFileInfo::exists(screen->outputFolder + "/" + guid + "_Q_LE.xml"));
        QVERIFY(QFileInfo(screen->outputFolder + "/REPORT.nicht_einsenden").isDir());
    }
};

TARV_TEST_MAIN(TestExportHandoff)
#include "tst_exporthandoff.moc"

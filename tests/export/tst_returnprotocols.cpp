// Return protocols of the data-receiving office become an HTML page through
// the installation's stylesheet (ours, from the sources).
#include "constants.h"
#include "exportscreens.h"
#include "exporttestsupport.h"
#include "hooks.h"
#include "modaldriver.h"
#include "ruckprotokolle.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>

#include <sys/stat.h>

using testenv::writeFile;

namespace {

const QString protocol = R"(<?xml version="1.0" encoding="UTF-8"?>
<root xmlns="urn:gba:sqg">
  <header><document><id V="{0f8fad5b-d9cb-469f-a165-70867728950e}"/></document></header>
  <body><data_container><cases>
    <case><case_admin><id V="123_TARV"/></case_admin>
      <validation_item status="ERROR"><rule_id>GEBJAHR-01</rule_id><message>Das Geburtsjahr fehlt.</message></validation_item>
      <validation_item status="WARNING"><message>Therapiedauer ungewöhnlich lang.</message></validation_item>
    </case>
  </cases></data_container></body>
</root>
)";

std::function<void(QWidget *)> chooseFile(const QString &path)
{
    return [path](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        QVERIFY(dialog);
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        // Typed, as a user would: the dialog's folder view may not list a new
        // file yet.
        dialog->findChild<QLineEdit *>("fileNameEdit")->setText(path);
        QMetaObject::invokeMethod(dialog, "accept");

    };
}

QString writeInput(const QString &name, const QByteArray &content)
{
    static int count = 0;
    const QString path = testenv::rootDir() + QString("/input%1/").arg(++count) + name;
    writeFile(path, content);
    return path;
}

QStringList protocolFolders()
{
    return QDir(EXPORT_DIR()).entryList({"rueckprotokoll_*"}, QDir::Dirs);
}

// Neither the group nor others may do anything with the file or folder.
bool ownerOnly(const QString &path)
{
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther
                                            | QFileDevice::ExeOther;
    return QFileInfo::exists(path) && !(QFileInfo(path).permissions() & others);
}

QString stylesheetPath()
{
    return testenv::appDir() + "/export/rueckprotokoll/xsl_export_protocol.xsl";
}

} // namespace

class TestReturnProtocols : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QDir(EXPORT_DIR()).removeRecursively();
        const QString stylesheet = stylesheetPath();
        QDir().mkpath(QFileInfo(stylesheet).absolutePath());
        QFile::remove(stylesheet);
        QVERIFY(QFile::copy(QString(TARV_SOURCE_DIR) + "/resources/export/rueckprotokoll/xsl_export_protocol.xsl",
                            stylesheet));
    }

    void protocolBecomesHtml()
    {
        const exporttest::FolderOpener opener;
        ModalDriver driver;
        driver.handleDialog(chooseFile(writeInput("protokoll.xml", protocol.toUtf8()))).press(QMessageBox::Yes);
        const mode_t previousMask = ::umask(022);
        RuckProtokolle().processRuckprotokoll();
        ::umask(previousMask);

        const QStringList folders = protocolFolders();
        QCOMPARE(folders.size(), 1);
        QVERIFY2(QRegularExpression("^rueckprotokoll_\\d\\d\\.\\d\\d\\.\\d{4}_\\d\\d\\.\\d\\d\\.\\d\\d$")
                     .match(folders[0])
                     .hasMatch(),
                 qPrintable(folders[0]));
        const QString folder = EXPORT_DIR() + folders[0];
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Information);
        QCOMPARE(driver.boxes[0].title, QString("Rueckprotokoll"));
        QCOMPARE(driver.boxes[0].text, "Das Rückprotokoll wurde erfolgreich verarbeitet.\nDie generierte html-Datei "
                                       "wurden im Verzeichnis "
                                           + folder + " abgelegt\nWollen Sie die erzeugte Datei ansehen?");
        QCOMPARE(opener.opened(), QStringList{folder});

        const QString html = testenv::readFile(folder + "/rueckprotokoll.html");
        QVERIFY2(html.contains("<title>Rückprotokoll</title>"), qPrintable(html));
        QVERIFY(html.contains("Fehler: 1"));
        QVERIFY(html.contains("Warnungen: 1"));
        QVERIFY(html.contains("Das Geburtsjahr fehlt."));
        QVERIFY(html.contains("GEBJAHR-01"));
        QVERIFY(html.contains("Therapiedauer ungewöhnlich lang."));
        QVERIFY(html.contains("123_TARV"));
        QVERIFY(html.contains("root / body / data_container / cases / case / validation_item"));

        // The page shows the cases: the owner's only, as the export is.
        QCOMPARE(ownerOnly(EXPORT_DIR()), true);
        QCOMPARE(ownerOnly(folder), true);
        QCOMPARE(ownerOnly(folder + "/rueckprotokoll.html"), true);
    }

    // Where the folder opener fails, the folder of the page is named instead.
    void folderThatCannotBeOpenedIsNamed()
    {
        const exporttest::FolderOpener opener("exit 4\n");
        ModalDriver driver;
        driver.handleDialog(chooseFile(writeInput("protokoll.xml", protocol.toUtf8())))
            .press(QMessageBox::Yes)
            .press(QMessageBox::Ok);
        RuckProtokolle().processRuckprotokoll();

        QCOMPARE(driver.pending(), 0);
        QCOMPARE(driver.boxes.size(), 2);
        QCOMPARE(protocolFolders().size(), 1);
        QCOMPARE(driver.boxes[1].icon, QMessageBox::Warning);
        QCOMPARE(driver.boxes[1].title, QString("Rueckprotokoll"));
        QCOMPARE(driver.boxes[1].text, "Der Ordner konnte nicht geöffnet werden. Sie finden ihn unter:\n"
                                           + QDir::toNativeSeparators(EXPORT_DIR() + protocolFolders()[0]));
        QVERIFY(QFileInfo::exists(EXPORT_DIR() + protocolFolders()[0] + "/rueckprotokoll.html"));
        QCOMPARE(opener.opened(), QStringList{EXPORT_DIR() + protocolFolders()[0]});
    }

    void protocolWithoutFindings()
    {
        const QString ok = writeInput("ok.xml", "<root><header><status V=\"OK\"/></header></root>");
        ModalDriver driver;
        driver.handleDialog(chooseFile(ok)).press(QMessageBox::Cancel);
        const exporttest::FolderOpener opener;
        RuckProtokolle().processRuckprotokoll();
        QCOMPARE(opener.opened(), QStringList());
        const QString html = testenv::readFile(EXPORT_DIR() + protocolFolders().value(0) + "/rueckprotokoll.html");
        QVERIFY2(html.contains("Keine Fehler und keine Warnungen gefunden"), qPrintable(html));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("withStylesheet");
        QTest::addColumn<QString>("text");
        QTest::newRow("no file chosen") << QString() << true << "Sie müssen eine Datei auswählen";
        QTest::newRow("no stylesheet") << "protokoll.xml" << false << "Der xsl-Schema wurde nicht gefunden";
        QTest::newRow("not well-formed")
            << "broken.xml" << true
            << "Die gewählte Datei ist keine gültige XML-Datei und kann nicht als Rückprotokoll verarbeitet werden.";
        QTest::newRow("stylesheet not readable") << "protokoll.xml" << true
                                                 << "Das xsl-Schema für Rückprotokolle konnte nicht gelesen werden.";
        // libxml2 would unpack a compressed file by itself: some 200 KB that
        // unpack to 80 MB, far above the limit, are no protocol.
        QTest::newRow("gzip unpacking far above the limit")
            << "gepackt.xml" << true
            << "Die gewählte Datei ist keine gültige XML-Datei und kann nicht als Rückprotokoll verarbeitet werden.";
    }

    void refusals()
    {
        QFETCH(QString, file);
        QFETCH(bool, withStylesheet);
        QFETCH(QString, text);
        if (!withStylesheet)
            QFile::remove(stylesheetPath());
        if (QString(QTest::currentDataTag()) == "stylesheet not readable")
            writeFile(stylesheetPath(), "<xsl:stylesheet version=\"1.0\">no namespace</xsl:stylesheet>");
        if (text.contains("gültige") || text.contains("gelesen"))
            QTest::ignoreMessage(QtWarningMsg, "Error when loading XML or XSLT.");

        ModalDriver driver;
        QByteArray content = file == "broken.xml" ? "<root><unclosed></root>" : protocol.toUtf8();
        if (file == "gepackt.xml") {
            content = testenv::gzipped(content + ("<!--" + QByteArray(1016, 'x') + "-->\n").repeated(80 * 1024));
            QVERIFY(content.size() < 256 * 1024);
        }
        driver.handleDialog(chooseFile(file.isEmpty() ? QString() : writeInput(file, content))).press();
        RuckProtokolle().processRuckprotokoll();
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(driver.boxes[0].title, QString("Rueckprotokoll"));
        QCOMPARE(driver.boxes[0].text, text);
        QCOMPARE(protocolFolders(), QStringList());
    }

    // A return protocol has no document type. One with a DTD can make a
    // small file into an enormous page, or reach other files or the network:
    // such a file is refused before anything of it is expanded or fetched.
    void documentTypeRefused_data()
    {
        QTest::addColumn<QByteArray>("content");
        // 1.5 KB that become a page of 300 KB: every value is a thousand
        // times "ha ".
        QByteArray entities = "<?xml version=\"1.0\"?>\n<!DOCTYPE root [\n"
                              "<!ENTITY e0 \"ha ha ha ha ha ha ha ha ha ha \">\n"
                              "<!ENTITY e1 \"&e0;&e0;&e0;&e0;&e0;&e0;&e0;&e0;&e0;&e0;\">\n"
                              "<!ENTITY e2 \"&e1;&e1;&e1;&e1;&e1;&e1;&e1;&e1;&e1;&e1;\">\n]>\n<root><body><case>";
        entities += QByteArray("<message V=\"&e2;\"/>").repeated(100) + "</case></body></root>\n";
        QTest::newRow("entities in values") << entities;
        QTest::newRow("entity from another file")
            << QByteArray("<!DOCTYPE root [<!ENTITY secret SYSTEM \"file://" + stylesheetPath().toUtf8()
                          + "\">]>\n<root><body>&secret;</body></root>\n");
        QTest::newRow("document type from the network")
            << QByteArray("<!DOCTYPE root SYSTEM \"http://192.0.2.1/protocol.dtd\">\n<root><body/></root>\n");
        QTest::newRow("document type alone") << QByteArray("<!DOCTYPE root>\n<root><body/></root>\n");
    }

    void documentTypeRefused()
    {
        QFETCH(QByteArray, content);
        ModalDriver driver;
        driver.handleDialog(chooseFile(writeInput("protokoll.xml", content))).press();
        QTest::ignoreMessage(QtWarningMsg, "Return protocol refused: it has a document type declaration.");
        RuckProtokolle().processRuckprotokoll();
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(driver.boxes[0].title, QString("Rueckprotokoll"));
        QCOMPARE(driver.boxes[0].text, QString("Die gewählte Datei ist keine gültige XML-Datei und kann nicht als "
                                               "Rückprotokoll verarbeitet werden."));
        QCOMPARE(protocolFolders(), QStringList());
    }

    // Real return protocols are a few MB at most; a file above 50 MB is
    // refused unread. The padding after the protocol is comments of 1 KB.
    void sizeLimit_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("processed");
        const qint64 limit = 50 * 1024 * 1024;
        QTest::newRow("at the limit") << limit << true;
        QTest::newRow("one byte more") << limit + 1 << false;
    }

    void sizeLimit()
    {
        QFETCH(qint64, size);
        QFETCH(bool, processed);
        const QString path = writeInput("gross.xml", protocol.toUtf8());
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::Append));
            const QByteArray comment = "<!--" + QByteArray(1016, 'x') + "-->\n";
            const QByteArray comments = comment.repeated(1024);
            while (file.size() + comments.size() <= size)
                QVERIFY(file.write(comments) == comments.size());
            while (file.size() + comment.size() <= size)
                QVERIFY(file.write(comment) == comment.size());
            QVERIFY(file.write(QByteArray(size - file.size(), ' ')) >= 0);
        }
        QCOMPARE(QFileInfo(path).size(), size);

        ModalDriver driver;
        driver.handleDialog(chooseFile(path)).press(processed ? QMessageBox::Cancel : QMessageBox::Ok);
        if (!processed)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Return protocol refused: it is larger than "));
        RuckProtokolle().processRuckprotokoll();
        QFile::remove(path);

        QCOMPARE(driver.boxes.size(), 1);
        if (processed) {
            QCOMPARE(driver.boxes[0].icon, QMessageBox::Information);
            QCOMPARE(protocolFolders().size(), 1);
            QVERIFY(testenv::readFile(EXPORT_DIR() + protocolFolders()[0] + "/rueckprotokoll.html")
                        .contains("Das Geburtsjahr fehlt."));
        } else {
            QCOMPARE(driver.boxes[0].icon, QMessageBox::Critical);
            QCOMPARE(driver.boxes[0].text, QString("Die gewählte Datei ist größer als 50 MB und kann nicht als "
                                                   "Rückprotokoll verarbeitet werden."));
            QCOMPARE(protocolFolders(), QStringList());
        }
    }

    // The page is offered only when written whole: a disk that runs full
    // fails the step with a box that says so, and no page is left.
    void pageOnAFullDisk()
    {
        const exporttest::FolderOpener opener;
        ModalDriver driver;
        driver.handleDialog(chooseFile(writeInput("protokoll.xml", protocol.toUtf8()))).press();
        {
            testenv::FileSizeLimit full(1024);
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Could not write .*rueckprotokoll\\.html"));
            RuckProtokolle().processRuckprotokoll();
        }

        QCOMPARE(protocolFolders().size(), 1);
        const QString folder = EXPORT_DIR() + protocolFolders()[0];
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Critical);
        QCOMPARE(driver.boxes[0].title, QString("Rueckprotokoll"));
        QCOMPARE(driver.boxes[0].text, "Die Datei „rueckprotokoll.html“ konnte im Ordner "
                                           + QDir::toNativeSeparators(folder)
                                           + " nicht vollständig gespeichert werden. Bitte prüfen Sie, ob dort "
                                             "genügend Speicherplatz frei ist.");
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        QCOMPARE(opener.opened(), QStringList());
    }

    // Tens of thousands of findings: each is listed once in its table and
    // marked once in the whole protocol.
    void manyFindings()
    {
        const int count = 32000;
        QByteArray content = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root><body><cases>\n";
        for (int i = 0; i < count; ++i)
            content += QString("<case><id V=\"%1_TARV\"/><validation_item status=\"ERROR\"><rule_id>R-%1</rule_id>"
                               "<message>Fehler %1</message></validation_item><validation_item status=\"WARNING\">"
                               "<message>Warnung %1</message></validation_item></case>\n")
                           .arg(i)
                           .toUtf8();
        content += "</cases></body></root>\n";
        ModalDriver driver;
        driver.handleDialog(chooseFile(writeInput("gross.xml", content))).press(QMessageBox::Cancel);
        RuckProtokolle().processRuckprotokoll();
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Information);

        const QString html = testenv::readFile(EXPORT_DIR() + protocolFolders().value(0) + "/rueckprotokoll.html");
        QVERIFY(html.contains("<span class=\"errors\">Fehler: 32000</span>"));
        QVERIFY(html.contains("<span class=\"warnings\">Warnungen: 32000</span>"));
        QCOMPARE(html.count("<tr class=\"error\">"), count);
        QCOMPARE(html.count("<tr class=\"warning\">"), count);
        QCOMPARE(html.count("<li class=\"error\">"), count);
        QCOMPARE(html.count("<li class=\"warning\">"), count);
        for (int i : {0, count - 1}) {
            QVERIFY(html.contains(QString("<td>status = ERROR</td>\n<td>R-%1Fehler %1</td>").arg(i)));
            QVERIFY(html.contains(QString("<td>status = WARNING</td>\n<td>Warnung %1</td>").arg(i)));
        }
    }

    void hubTileRunsTheStep()
    {
        registerExportScreens();
        QVERIFY(hooks().readReturnProtocol);
        ModalDriver driver;
        driver.handleDialog(chooseFile(writeInput("protokoll.xml", protocol.toUtf8()))).press(QMessageBox::Cancel);
        hooks().readReturnProtocol();
        QCOMPARE(protocolFolders().size(), 1);

        // The export folder cannot hold the new folder: the hub shows the error.
        QDir(EXPORT_DIR()).removeRecursively();
        writeFile(EXPORT_DIR().chopped(1), "in the way");
        driver.handleDialog(chooseFile(writeInput("protokoll.xml", protocol.toUtf8())));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Directory creation failed : "));
        QCOMPARE(testenv::errorText([] { hooks().readReturnProtocol(); }),
                 QString("Directory rueckprotokoll creation failed"));
        QFile::remove(EXPORT_DIR().chopped(1));
        hooks() = Hooks();
    }
};

TARV_TEST_MAIN(TestReturnProtocols)
#include "tst_returnprotocols.moc"

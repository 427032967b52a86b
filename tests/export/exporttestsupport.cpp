/*
 * Drives a DatenExport form in tests and replaces the external programs around it with shell
 * scripts that log how they were called. Tests bring up a practice and screen, rebuild the export
 * folders, set the form's inputs, then look at the exported file, the output folders, the message
 * boxes and the tool log. The helpers share the export folder under testenv::appDir(), where the
 * scripts, their input and tools.log live. XML is compared through a canonical form, so formatting
 * and attribute order don't matter.
 */
#include "exporttestsupport.h"

#include "constants.h"
#include "datenexport.h"
#include "testenv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

namespace exporttest {

void PracticeScreen::start(bool seeded)
{
    // Seeding needs practice.name, and the form is built last so that it is constructed with the
    // seeded data already there.
    practice.start();
    if (seeded)
        testenv::seedPractice(practice.name);
    screen = std::make_unique<DatenExport>();
}

void PracticeScreen::finish()
{
    // The form goes before the practice it was built on, the reverse of start().
    screen.reset();
    practice.finish();
}

QString canonicalXml(const QString &xml)
{
    QXmlStreamReader reader(xml);
    QString out;
    QXmlStreamWriter writer(&out);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(4);
    while (!reader.atEnd()) {
        reader.readNext();
        switch (reader.tokenType()) {
        case QXmlStreamReader::StartElement: {
            writer.writeStartElement(reader.qualifiedName().toString());
            QList<QXmlStreamAttribute> attributes;
            for (const QXmlStreamAttribute &a : reader.attributes())
                attributes.append(a);
            // The reader reports namespace declarations apart from ordinary attributes, so they
            // are added back by hand. <a xmlns:x="u" b="1"> yields b, then xmlns:x after sorting.
            for (const QXmlStreamNamespaceDeclaration &ns : reader.namespaceDeclarations())
                attributes.append(QXmlStreamAttribute(
                    ns.prefix().isEmpty() ? QString("xmlns") : "xmlns:" + ns.prefix().toString(),
                    ns.namespaceUri().toString()));
            std::sort(attributes.begin(), attributes.end(), [](const auto &a, const auto &b) {
                return a.qualifiedName() < b.qualifiedName();
            });
            for (const QXmlStreamAttribute &a : attributes)
                writer.writeAttribute(a.qualifiedName().toString(), a.value().toString());
            break;
        }
        case QXmlStreamReader::EndElement:
            writer.writeEndElement();
            break;
        case QXmlStreamReader::Characters:
            // Whitespace between elements is dropped because the writer indents afresh; text with
            // other characters keeps its spaces.
            if (!reader.isWhitespace())
                writer.writeCharacters(reader.text().toString());
            break;
        case QXmlStreamReader::Comment:
            writer.writeComment(reader.text().toString());
            break;
        case QXmlStreamReader::ProcessingInstruction:
            writer.writeProcessingInstruction(reader.processingInstructionTarget().toString(),
                                              reader.processingInstructionData().toString());
            break;
        // The XML declaration and DTD end up here and do not reach the result.
        default:
            break;
        }
    }
    // Partial output is discarded on a parse error; the message and the raw input are returned
    // instead.
    if (reader.hasError())
        return "XML ERROR: " + reader.errorString() + "\n" + xml;
    return out.trimmed() + "\n";
}

// Aborts the test process through qFatal when the resource is missing or malformed, so callers
// never receive an empty document.
QDomDocument exportTemplate(const QString &name)
{
    QFile file(":/export/" + name + ".xml");
    QDomDocument document;
    if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file))
        qFatal("template %s does not parse", qPrintable(name));
    DatenExport::removeComments(document);
    return document;
}

QDateTime day(int year, int month, int dayOfMonth)
{
    return QDateTime(QDate(year, month, dayOfMonth), QTime(0, 0));
}

// Unmatched values select nothing: a modules text other than "tarv", "ptarv" or "both" unchecks
// both boxes, and a year other than 2025 or 2026 leaves both period buttons clear. The named
// widgets must exist, since the lookups are used without a null check.
void choose(DatenExport &screen, const QString &modules, const QString &billing, int year, int period,
            const QString &region)
{
    auto radio = [&screen](const char *name) { return screen.findChild<QRadioButton *>(name); };
    screen.findChild<QCheckBox *>("einrichtungsbefragung")->setChecked(modules == "tarv" || modules == "both");
    screen.findChild<QCheckBox *>("patientenbefragung")->setChecked(modules == "ptarv" || modules == "both");
    // Radio buttons of one group: clear both first, then check the one chosen.
    for (const char *name : {"kollektivvertraglich", "selektivvertraglich", "zeitraum1", "zeitraum2"}) {
        QRadioButton *button = radio(name);
        // Qt ignores setChecked(false) on the checked button of an exclusive group, so exclusivity
        // is lifted while clearing.
        button->setAutoExclusive(false);
        button->setChecked(false);
        button->setAutoExclusive(true);
    }
    if (billing == "kv")
        radio("kollektivvertraglich")->setChecked(true);
    if (billing == "sv")
        radio("selektivvertraglich")->setChecked(true);
    if (year == 2025)
        radio("zeitraum1")->setChecked(true);
    if (year == 2026)
        radio("zeitraum2")->setChecked(true);
    auto *periods = screen.findChild<QComboBox *>("kquartal");
    // findData returns -1 for an unknown period, which leaves the combo box with no selection.
    periods->setCurrentIndex(periods->findData(period));
    screen.findChild<QComboBox *>("datenannahmestelle")->setCurrentText(region);
    screen.service.form = screen.ui.get();
}

// Deleting the export folder also removes the scripts and tools.log, so the tools are installed
// after the folders are made again.
void freshExportFolders()
{
    QDir(testenv::appDir() + "/export").removeRecursively();
    QDir(EXPORT_DIR()).removeRecursively();
    makeExportFolders();
    installFakeTools();
}

QString exportFile()
{
    return testenv::appDir() + "/export/input/INTERN.nicht_einsenden.xml";
}

QStringList outputFolders()
{
    return QDir(EXPORT_DIR()).entryList({"QS_*"}, QDir::Dirs, QDir::Name);
}

QStringList boxLines(const ModalDriver &driver)
{
    QStringList seen;
    // Title and text are filled in by one arg call, so a "%3" inside a title is not taken for a
    // placeholder.
    for (const ModalDriver::Box &box : driver.boxes)
        seen.append(QString("%1|%2|%3").arg(int(box.icon)).arg(box.title, box.text));
    return seen;
}

void makeExportFolders()
{
    for (const char *folder : {"/export/input", "/export/temp"})
        QDir().mkpath(testenv::appDir() + folder);
}

namespace {

// Logs one line per call: name, working directory, argument count, then the arguments. Called in
// /x with a and b, a tool writes "name|/x|2|a|b". The log path is relative, so takeToolLog() sees
// only calls made from the export folder.
QString toolLine(const QString &name)
{
    return QString("printf '%s|%s|%s' '%1' \"$PWD\" \"$#\" >> tools.log\n"
                   "for a in \"$@\"; do printf '|%s' \"$a\" >> tools.log; done\n"
                   "echo >> tools.log\n")
        .arg(name);
}

} // namespace

// Takes the output folder from config.xml, turning &amp; back into &, and the id between braces
// from the input. With /t/A&amp;B/REPORT.nicht_einsenden/ it creates that report folder under
// /t/A&B and copies the input to /t/A&B as <id>_Q_LE.xml. The ${out//...} replacement needs bash.
QString checkProgramBody()
{
    return "out=$(sed -n 's:.*<output_path>\\(.*\\)/REPORT.nicht_einsenden/</output_path>.*:\\1:p' config.xml)\n"
           "out=${out//&amp;/\\&}\n"
        "guid=$(sed -n 's/.*<id V=\"{\\([^}]*\\)}\".*/\\1/p' input/INTERN.nicht_einsenden.xml | head -n 1)\n"
        "mkdir -p \"$out/REPORT.nicht_einsenden\"\n"
        "cp input/INTERN.nicht_einsenden.xml \"$out/${guid}_Q_LE.xml\"\n";
}

void installFakeTools()
{
    replaceCheckProgram(checkProgramBody());
    for (const QString year : {"2025", "2026"}) {
        for (const QString variant : {"patientenbefragung", "selektiv", "Nordrhein", "WLippe"}) {
            const QString name = year + "_run.qs_data_and_patient_data." + variant + ".sh";
            // An empty body makes a packer that only logs its call.
            replacePacker(name, QString());
        }
    }
}

void replaceCheckProgram(const QString &body)
{
    // Logging precedes the body, so a body that exits early or fails still leaves its line.
    testenv::writeScript(testenv::appDir() + "/export/run_xml_check.sh", toolLine("run_xml_check.sh") + body);
}

void replacePacker(const QString &name, const QString &body)
{
    testenv::writeScript(testenv::appDir() + "/export/" + name, toolLine(name) + body);
}

// Reading consumes the log: the next call returns only what was logged since.
QStringList takeToolLog()
{
    const QString path = testenv::appDir() + "/export/tools.log";
    const QStringList lines = testenv::readFile(path).split('\n', Qt::SkipEmptyParts);
    QFile::remove(path);
    return lines;
}

// Puts a folder with a logging xdg-open at the front of PATH; the rest stays reachable behind it.
// The counter gives each instance its own folder and log. Nested instances must be destroyed in
// reverse order, as each restores the PATH it found.
FolderOpener::FolderOpener(const QString &body) : previousPath(qgetenv("PATH"))
{
    static int made = 0;
    dir = testenv::rootDir() + QString("/opener-%1").arg(++made);
    testenv::writeScript(dir + "/xdg-open", "printf '%s\\n' \"$*\" >> '" + dir + "/opened.log'\n" + body);
    qputenv("PATH", QFile::encodeName(dir) + ":" + previousPath);
}

FolderOpener::~FolderOpener()
{
    qputenv("PATH", previousPath);
}

// Sorted, so the order of opening is lost; the log is kept, and repeated calls include earlier
// entries.
QStringList FolderOpener::opened() const
{
    QStringList folders = testenv::readFile(dir + "/opened.log").split('\n', Qt::SkipEmptyParts);
    folders.sort();
    return folders;
}

} // namespace exporttest

// Hand-off of an export file to the office's check and packing programs.
// They come with the installation as shell scripts in the application's
// export folder; each is started with /bin/bash and its argument list, never
// through a command line that a shell would parse. What they write stays
// the owner's only, like the export file itself.
#include "datenexport.h"
#include "ui_datenexport.h"

#include "constants.h"
#include "exportcatalogs.h"
#include "exportfiles.h"
#include "files.h"
#include "installation.h"
#include "programrun.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <stdexcept>

namespace {

QString timeStamp()
{
    return QDateTime::currentDateTime().toString("dd.MM.yyyy_hh.mm.ss");
}

QString exportToolsDir()
{
    return appDir() + "/export";
}

// One line of a tool's error output as the failure box may quote it:
// empty when it holds nothing readable. A shell names the script before its
// own messages; the box names the script already.
QString readableLine(const QString &script, QString line)
{
    constexpr qsizetype longest = 100;
    line = line.trimmed();
    if (line.startsWith(script + ": "))
        line.remove(0, script.size() + 2);
    QString text;
    for (const char32_t c : line.toUcs4()) {
        // Invisible marks (a byte order mark, say) go; a line with bytes
        // that are not text, or with control characters, is left out whole.
        if (QChar::category(c) == QChar::Other_Format)
            continue;
        if (c == QChar::ReplacementCharacter || (c != '\t' && !QChar::isPrint(c)))
            return QString();
        text += QStringView(QChar::fromUcs4(c));
    }
    text = text.simplified();
    if (text.size() > longest) {
        text.truncate(longest - 1);
        if (text.back().isHighSurrogate())
            text.chop(1);
        text += "…";
    }
    return text;
}

// The last few readable lines a tool wrote to its error channel, quoted for
// the failure box: its own words are what a practice can act on. Empty when
// it said nothing readable; the log keeps all it said.
QString lastErrorLines(const QString &script, const QString &errors)
{
    constexpr qsizetype mostLines = 3;
    static const QRegularExpression lineBreaks("[\r\n]+");
    const QStringList lines = errors.split(lineBreaks, Qt::SkipEmptyParts);
    QStringList quoted;
    for (auto line = lines.crbegin(); line != lines.crend() && quoted.size() < mostLines; ++line) {
        const QString text = readableLine(script, *line);
        if (!text.isEmpty())
            quoted.prepend("„" + text + "“");
    }
    return quoted.isEmpty() ? QString() : "\nLetzte Meldungen des Skripts:\n" + quoted.join('\n');
}

// How one tool's run ended.
struct ToolRun
{
    // Why it failed the module, in German for the result box, with the last
    // lines of its error output; empty when it did not fail.
    QString failure;
    // Those last lines, to follow the text of a failure found afterwards.
    QString said;
};

// Starts one tool and waits for it without a time limit. A tool that cannot
// be started (bash itself, or the program the script names: exit codes 126
// and 127) or that crashes fails the module, and so does any other exit
// status but 0 when it counts for that tool. Its exit status and what it
// said on its error channel go to the log either way.
ToolRun runTool(const QString &script, const QStringList &arguments, bool exitStatusCounts)
{
    const ProgramRun run = runProgram({.program = "/bin/bash",
                                       .arguments = QStringList{script} + arguments,
                                       .workingDirectory = exportToolsDir(),
                                       .privateFiles = true,
                                       .keepOutput = true});
    if (!run.started) {
        qCritical() << "Export tool could not be started:" << script << run.processError;
        return {"Das Programm " + script + " konnte nicht gestartet werden.", QString()};
    }
    ToolRun result{QString(), lastErrorLines(script, run.errors)};
    if (run.crashed) {
        qCritical() << "Export tool crashed:" << script;
        result.failure = "Das Programm " + script + " ist abgestürzt.";
    } else if (run.exitCode == 126 || run.exitCode == 127) {
        qCritical() << "Export tool could not start its program:" << script << "exit code" << run.exitCode;
        result.failure = "Das Skript " + script + " konnte sein Programm nicht starten (Exit-Status "
                         + QString::number(run.exitCode) + ").";
    } else if (exitStatusCounts && run.exitCode != 0) {
        qCritical() << "Export tool failed:" << script << "exit status" << run.exitCode;
        result.failure = "Das Skript " + script + " endete mit dem Exit-Status " + QString::number(run.exitCode) + ".";
    } else {
        qInfo() << "Export tool ended:" << script << "exit status" << run.exitCode;
    }
    const QString errors = run.errors.trimmed();
    if (!errors.isEmpty())
        (result.failure.isEmpty() ? qInfo() : qCritical()).noquote() << "Error output of" << script + ":\n" + errors;
    if (!result.failure.isEmpty())
        result.failure += result.said;
    return result;
}

// The ending of the packer script for a module, billing type and KV region.
QString packerEnding(int module, bool selective, bool collective, const QString &region)
{
    if (module == 1)
        return "_run.qs_data_and_patient_data.patientenbefragung.sh";
    if (selective)
        return "_run.qs_data_and_patient_data.selektiv.sh";
    if (collective && region == getKvRegionCatalog().value(1))
        return "_run.qs_data_and_patient_data.Nordrhein.sh";
    if (collective && region == getKvRegionCatalog().value(2))
        return "_run.qs_data_and_patient_data.WLippe.sh";
    return QString();
}

// A registration number becomes part of a folder name; separators would put
// the folder somewhere else, and the name goes into the configuration file.
QString folderSafe(QString text)
{
    text = withXmlCharactersOnly(text);
    text.replace('/', '_');
    text.replace('\\', '_');
    return text;
}

} // namespace

bool DatenExport::clearExportFolder(const QString &path)
{
    QDir dir(path);
    if (!dir.exists()) {
        qWarning() << "The directory" << path << "does not exist.";
        return false;
    }
    bool cleared = true;
    for (const QFileInfo &entry : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(entry.absoluteFilePath()).removeRecursively()
                                                                 : QFile::remove(entry.absoluteFilePath());
        if (!removed) {
            qWarning() << "Unable to delete subdirectory:" << entry.absoluteFilePath();
            cleared = false;
        }
    }
    return cleared;
}

void archiveReportFolder()
{
    const QString exportDir = EXPORT_DIR();
    if (!makePrivateFolder(exportDir)) {
        qCritical() << "Directory REPORT.nicht_einsenden creation failed :" << exportDir;
        throw std::runtime_error("Directory REPORT.nicht_einsenden creation failed");
    }
    const QString report = exportDir + "REPORT.nicht_einsenden";
    if (QFileInfo::exists(report) && !QDir().rename(report, report + "_" + timeStamp()))
        throw std::runtime_error("Directory REPORT.nicht_einsenden renaming failed");
}

QString DatenExport::registrationNumber()
{
    const InstitutionModel institution = institutionService.getLatest();
    return institution.id() != 0 ? institution.registrationNr() : QString();
}

QString DatenExport::chosenYear() const
{
    const int year = chosenExportYear(ui.get());
    return year != 0 ? QString::number(year) : QString();
}

bool DatenExport::writeExportConfig(int module)
{
    if (!QDir().mkpath(exportToolsDir())) {
        qCritical() << "Error creating export directory.";
        return false;
    }
    // Filled in from our template and written once, whole, for the owner only.
    const QString path = exportToolsDir() + "/config.xml";
    QFile file(":/export/config.xml");
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning() << "Cannot open file for reading:" << file.fileName();
        return false;
    }
    QXmlStreamReader reader(&file);
    QByteArray buffer;
    QXmlStreamWriter writer(&buffer);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();

    const QString year = chosenYear();
    const QString billing = ui->selektivvertraglich->isChecked()    ? "sv"
                            : ui->kollektivvertraglich->isChecked() ? "kv"
                                                                    : QString();
    const QString schema = year + "_" + billing + (module == 0 ? "_iv_1.0_Export" : "_vpb_1.0_Export");
    const QString moduleCode = module == 0 ? "TARV" : "PTARV";
    const QString registration = registrationNumber();
    const QString folderName = "QS_" + moduleCode + "_AMB_" + folderSafe(registration) + "_" + timeStamp();

    outputFolder = EXPORT_DIR() + folderName;
    if (!makePrivateFolder(outputFolder)) {
        qCritical() << "Directory creation failed :" << outputFolder;
        throw std::runtime_error("Directory REPORT.nicht_einsenden creation failed");
    }

    while (!reader.atEnd() && !reader.hasError()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QString name = reader.name().toString();
            if (name == "output_path") {
                QString text = reader.readElementText();
                // The export folder of this installation, never a fixed drive.
                text.replace("${export_dir}", EXPORT_DIR());
                writer.writeTextElement(name, text.replace("${output_folder}", folderName));
            } else if (name == "xsd_path") {
                QString text = reader.readElementText();
                writer.writeTextElement(name, text.replace("${year}", year).replace("${schema}", schema));
            } else if (name == "xsl_path") {
                QString text = reader.readElementText();
                writer.writeTextElement(name, text.replace("${year}", year));
            } else {
                writer.writeStartElement(name);
                writer.writeAttributes(reader.attributes());
            }
        } else if (token == QXmlStreamReader::EndElement) {
            writer.writeEndElement();
        } else if (token == QXmlStreamReader::Characters) {
            writer.writeCharacters(reader.text().toString());
        }
    }
    if (reader.hasError())
        qWarning() << "Error parsing XML:" << reader.errorString();
    file.close();
    writer.writeEndDocument();

    writePrivateFile(path, buffer);
    checkWellFormed(path);
    qDebug() << "XML config file create successfully.";
    return true;
}

bool DatenExport::runExportTools(int module)
{
    const QString check = exportToolsDir() + "/run_xml_check.sh";
    if (!QFileInfo::exists(check)) {
        qCritical() << "Das DPP wurde nicht gefunden:" << check;
        moduleFailure = "Das DPP wurde nicht gefunden: " + check;
        return false;
    }
    // The check program's own status is only logged: the checked file it
    // leaves decides. What it said explains any failure up to the packer.
    const ToolRun checkRun = runTool(check, {}, false);
    if (!checkRun.failure.isEmpty()) {
        moduleFailure = checkRun.failure;
        return false;
    }

    static const QRegularExpression braces("[\\{}]+");
    const QString guid = exportService.getLatest().guid().remove(braces);

    // The checked file is looked at before the packer: a failure is told in
    // the order the tools run, and what could not follow after it.
    const QString packer = exportToolsDir() + "/" + chosenYear()
                           + packerEnding(module, ui->selektivvertraglich->isChecked(),
                                          ui->kollektivvertraglich->isChecked(), ui->datenannahmestelle->currentText());
    const bool packerFound = QFileInfo(packer).isFile();
    if (!packerFound)
        qCritical() << "Das Verschlüsselungsprogramm wurde nicht gefunden:" << packer;
    const QString packerMissing = "Verschlüsselungsprogramm wurde nicht gefunden: " + packer;
    const QString alsoPackerMissing = packerFound ? QString() : "\nAuch das " + packerMissing;

    const QString checkedName = guid + "_Q_LE.xml";
    const QString checkedFile = outputFolder + "/" + checkedName;
    if (!QFileInfo(checkedFile).isFile()) {
        qCritical() << "The check program left no checked export file:" << checkedFile;
        moduleFailure =
            "Das DPP " + check + " hat keine geprüfte Exportdatei abgelegt." + checkRun.said + alsoPackerMissing;
        return false;
    }
    // Only a whole file goes to the packer. An empty one holds nothing worth
    // keeping and would only leave the run's folder looking like a result,
    // so the box does not name it either.
    const QString fault = handOnFault(checkedFile);
    if (!fault.isEmpty()) {
        if (QFileInfo(checkedFile).size() == 0 && QFile::remove(checkedFile))
            moduleFailure =
                "Das DPP " + check + " hat eine geprüfte Exportdatei abgelegt, die " + fault + ". Sie wurde gelöscht.";
        else
            moduleFailure = "Das DPP " + check + " hat die geprüfte Exportdatei „" + checkedName + "“ abgelegt, die "
                            + fault + ". Sie wird nicht weitergegeben.";
        moduleFailure += checkRun.said + alsoPackerMissing;
        return false;
    }
    if (!packerFound) {
        moduleFailure = "Das " + packerMissing;
        return false;
    }
    qDebug().noquote() << "Packer" << packer << checkedFile;
    moduleFailure = runTool(packer, {checkedFile}, true).failure;
    return moduleFailure.isEmpty();
}

void DatenExport::removeEmptyRunFolder()
{
    if (outputFolder.isEmpty() || !QFileInfo(outputFolder).isDir())
        return;
    // rmdir takes a folder only when it is empty, so nothing a tool wrote goes.
    QDir(outputFolder).rmdir("REPORT.nicht_einsenden");
    if (QDir().rmdir(outputFolder)) {
        qInfo() << "The failed run left nothing in its folder; removed:" << outputFolder;
        return;
    }
    qInfo() << "The failed run's folder holds what the tools left and stays:" << outputFolder;
    if (!moduleFailure.isEmpty())
        moduleFailure +=
            "\nDie Ausgaben der Programme bleiben im Ordner " + QDir::toNativeSeparators(outputFolder) + " erhalten.";
}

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

// Starts one tool and waits for it without a time limit. A tool that cannot
// be started (bash itself, or the program the script names: exit codes 126
// and 127) or that crashes fails the module, and so does any other exit
// status but 0 when it counts for that tool; the result then says why, in
// German for the result box, and is empty otherwise. Its exit status and
// what it said on its error channel go to the log either way.
QString runTool(const QString &script, const QStringList &arguments, bool exitStatusCounts)
{
    const ProgramRun run = runProgram({.program = "/bin/bash",
                                       .arguments = QStringList{script} + arguments,
                                       .workingDirectory = exportToolsDir(),
                                       .privateFiles = true,
                                       .keepOutput = true});
    if (!run.started) {
        qCritical() << "Export tool could not be started:" << script << run.processError;
        return "Das Programm " + script + " konnte nicht gestartet werden.";
    }
    QString failure;
    if (run.crashed) {
        qCritical() << "Export tool crashed:" << script;
        failure = "Das Programm " + script + " ist abgestürzt.";
    } else if (run.exitCode == 126 || run.exitCode == 127) {
        qCritical() << "Export tool could not start its program:" << script << "exit code" << run.exitCode;
        failure = "Das Skript " + script + " konnte sein Programm nicht starten (Exit-Status "
                  + QString::number(run.exitCode) + ").";
    } else if (exitStatusCounts && run.exitCode != 0) {
        qCritical() << "Export tool failed:" << script << "exit status" << run.exitCode;
        failure = "Das Skript " + script + " endete mit dem Exit-Status " + QString::number(run.exitCode) + ".";
    } else {
        qInfo() << "Export tool ended:" << script << "exit status" << run.exitCode;
    }
    const QString errors = run.errors.trimmed();
    if (!errors.isEmpty())
        (failure.isEmpty() ? qInfo() : qCritical()).noquote() << "Error output of" << script + ":\n" + errors;
    return failure;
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
    // leaves decides.
    moduleFailure = runTool(check, {}, false);
    if (!moduleFailure.isEmpty())
        return false;

    static const QRegularExpression braces("[\\{}]+");
    const QString guid = exportService.getLatest().guid().remove(braces);

    const QString packer = exportToolsDir() + "/" + chosenYear()
                           + packerEnding(module, ui->selektivvertraglich->isChecked(),
                                          ui->kollektivvertraglich->isChecked(), ui->datenannahmestelle->currentText());
    if (!QFileInfo::exists(packer) || !QFileInfo(packer).isFile()) {
        qCritical() << "Das Verschlüsselungsprogramm wurde nicht gefunden:" << packer;
        moduleFailure = "Das Verschlüsselungsprogramm wurde nicht gefunden: " + packer;
        return false;
    }
    const QString checkedFile = outputFolder + "/" + guid + "_Q_LE.xml";
    if (!QFileInfo(checkedFile).isFile()) {
        qCritical() << "The check program left no checked export file:" << checkedFile;
        moduleFailure = "Das DPP hat keine geprüfte Exportdatei abgelegt: " + checkedFile;
        return false;
    }
    // Only a whole file goes to the packer. An empty one holds nothing worth
    // keeping and would only leave the run's folder looking like a result.
    const QString fault = handOnFault(checkedFile);
    if (!fault.isEmpty()) {
        moduleFailure = "Die geprüfte Exportdatei, die das DPP " + check
                        + " abgelegt hat, wird nicht weitergegeben: " + checkedFile + " " + fault + ".";
        if (QFileInfo(checkedFile).size() == 0)
            QFile::remove(checkedFile);
        return false;
    }
    qDebug().noquote() << "Packer" << packer << checkedFile;
    moduleFailure = runTool(packer, {checkedFile}, true);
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

/*
 * Runs the export screen: it checks the choices, carries out the chosen modules one after the
 * other and reports the outcome in one box. For each module runModule renews the export record,
 * and runModuleExport then empties the working folders, fills the template, writes the export file
 * and starts the tools. The steps report through members: outputFolder and moduleFailure are
 * cleared at the start of a module and must be read before the next one starts. The service gets
 * mode, form and module number beforehand, because the template functions read them during the
 * walk.
 */
#include "datenexport.h"
#include "ui_datenexport.h"

#include "appearance.h"
#include "constants.h"
#include "documentedyears.h"
#include "exportcatalogs.h"
#include "exportfiles.h"
#include "files.h"
#include "imainwindow.h"
#include "installation.h"
#include "messagebox.h"
#include "pageenum.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QUuid>

#include <stdexcept>

namespace {

const QString boxTitle = QStringLiteral("Daten export");

void fillCombo(QComboBox *combo, const QMap<int, QString> &catalog)
{
    // The map runs in ascending key order, and so does the list. The key goes along as user data;
    // GetDocumentationByFilter reads the one chosen in kquartal back as its quarter filter.
    for (auto it = catalog.cbegin(); it != catalog.cend(); ++it)
        combo->addItem(QIcon(), it.value(), it.key());
}

} // namespace

DatenExport::DatenExport(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::DatenExport>())
{
    ui->setupUi(this);
    // A plain widget paints its style sheet's background only when asked to.
    setAttribute(Qt::WA_StyledBackground);
    // May be null, so the handlers below test it at the click.
    mainWindow = mainWindowApi();
    ui->loadingWidget->hide();
    ui->loadingWidget->raise();

    auto *shadow = new QGraphicsDropShadowEffect(ui->loadingWidget);
    shadow->setBlurRadius(20);
    shadow->setOffset(5, 5);
    shadow->setColor(QColor("#cccccc"));
    ui->loadingWidget->setGraphicsEffect(shadow);

    setFontWeight({ui->navbar_home}, QFont::Medium);
    setFontWeight({ui->label_10, ui->label_7, ui->label, ui->label_2, ui->label_3, ui->label_5}, QFont::DemiBold);

    connect(ui->navbar_content_home, &ClickableWidget::clicked, this, [this] {
        if (mainWindow)
            mainWindow->renderPage(PageEnum::Datenbank);
    });
    connect(ui->breadcrumb_admin, &QPushButton::clicked, this, [this] {
        if (mainWindow)
            mainWindow->renderPage(PageEnum::DatenbankOffnen);
    });
    // Both buttons start the same run; the number ends up in service.exportMode, from which
    // GetDataTarget names the data pool.
    connect(ui->btn_export, &QPushButton::clicked, this, [this] { startExport(1); });
    connect(ui->btn_echtexport, &QPushButton::clicked, this, [this] { startExport(2); });

    // The labels use the constants that chosenExportYear returns, so the year shown and the year
    // exported cannot drift apart.
    ui->zeitraum1->setText(QString::number(firstExportYear));
    ui->zeitraum2->setText(QString::number(secondExportYear));
    fillCombo(ui->datenannahmestelle, getKvRegionCatalog());
    fillCombo(ui->kquartal, getExportPeriodCatalog());
}

// Defined here, where ui_datenexport.h has completed Ui::DatenExport; the unique_ptr in the header
// could not delete an incomplete type.
DatenExport::~DatenExport() = default;

void DatenExport::setBusy(bool busy)
{
    // Both are locked together because the test and the real export share the same service,
    // folders and result members.
    ui->btn_export->setEnabled(!busy);
    ui->btn_echtexport->setEnabled(!busy);
    if (busy) {
        // A run blocks the event loop, so the panel is painted once now.
        ui->loadingWidget->move((width() - ui->loadingWidget->width()) / 2,
                                (height() - ui->loadingWidget->height()) / 2 - 50);
        ui->loadingWidget->show();
        ui->loadingWidget->raise();
        ui->loadingWidget->repaint();
    } else {
        ui->loadingWidget->hide();
    }
}

void DatenExport::startExport(int mode)
{
    const bool institutionModule = ui->einrichtungsbefragung->isChecked();
    const bool surveyModule = ui->patientenbefragung->isChecked();
    QString refusal;
    // The first missing choice is the one reported. Later code relies on these checks: at least
    // one module is set, and chosenYear has a year to return.
    if (!institutionModule && !surveyModule)
        refusal = "Sie müssen mindestens ein Modul auswählen";
    else if (!ui->kollektivvertraglich->isChecked() && !ui->selektivvertraglich->isChecked())
        refusal = "Sie müssen eine Abrechnungsart auswählen.";
    else if (!ui->zeitraum1->isChecked() && !ui->zeitraum2->isChecked())
        refusal = "Sie müssen einen Zeitraum auswählen";
    if (!refusal.isEmpty()) {
        showBox(QMessageBox::Critical, refusal, boxTitle);
        ui->loadingWidget->hide();
        return;
    }

    // Both must be set before the first runModule. The form is lent as a raw pointer and stays
    // owned by ui.
    service.exportMode = mode;
    service.form = ui.get();

    // The folders offered at the end are those of the modules that succeeded.
    QStringList succeededFolders;
    bool institutionResult = false;
    bool surveyResult = false;
    // Why modules failed, for the failure box; named by module when both ran.
    QStringList failures;
    // Reads what the last runModule left in moduleFailure, so it has to be called before the next
    // run clears it. With both modules chosen a line reads "Patientenbefragung: reason", with one
    // just "reason".
    auto noteFailure = [&](const QString &module) {
        if (moduleFailure.isEmpty())
            return;
        failures.append(institutionModule && surveyModule ? module + ": " + moduleFailure : moduleFailure);
    };
    setBusy(true);
    if (institutionModule) {
        institutionResult = runModule(0);
        // The folder is noted at once, since the next runModule clears outputFolder.
        if (institutionResult)
            succeededFolders.append(outputFolder);
        else
            noteFailure("Einrichtungsbefragung");
    }
    // Runs even when the first module failed; the two results are weighed together below.
    if (surveyModule) {
        surveyResult = runModule(1);
        if (surveyResult)
            succeededFolders.append(outputFolder);
        else
            noteFailure("Patientenbefragung");
    }
    setBusy(false);

    const QString folder = QDir::toNativeSeparators(EXPORT_DIR());
    // A box that offers the files of one module while the other failed also
    // says why that one failed.
    const QString question = (failures.isEmpty() ? QString() : "\n" + failures.join('\n'))
                             + "\nWollen Sie die exportierten Dateien ansehen?";
    QString text;
    int icon = QMessageBox::Information;
    // True when exactly one module was chosen. As choosing none was refused above, the other
    // branches deal with both modules. The text stays empty when nothing succeeded.
    if (institutionModule != surveyModule) {
        if (institutionResult || surveyResult)
            text = "Der Export wurde erfolgreich durchgeführt.\nDie exportierten Dateien wurden im Verzeichnis " + folder
                   + (institutionModule ? " abgelegt" : "  abgelegt") + question;
    } else if (institutionResult && surveyResult) {
        // Each module has a folder of its own; both are named and opened.
        text = "Beide Exportmodule wurden erfolgreich durchgeführt. Die exportierten Dateien wurden in den "
               "Verzeichnissen "
               + QDir::toNativeSeparators(succeededFolders[0]) + " und "
               + QDir::toNativeSeparators(succeededFolders[1]) + " abgelegt" + question;
    } else if (institutionResult) {
        icon = QMessageBox::Warning;
        text = "Der Export der Patientenbefragung is fehlgeschlagen. Allerdings der Export Einrichtungsbefragung wurde "
               "erfolgreich durchgeführt. Die exportierten Dateien wurden im Verzeichnis "
               + folder + "  abgelegt" + question;
    } else if (surveyResult) {
        icon = QMessageBox::Warning;
        text = "Der Export der Einrichtungsbefragung is fehlgeschlagen. Allerdings der Export Patientenbefragung wurde "
               "erfolgreich durchgeführt. Die exportierten Dateien wurden im Verzeichnis "
               + folder + "  abgelegt" + question;
    }
    // An empty text is the sign that no module succeeded, so there are no files to offer. Failures
    // without a noted reason leave just the general sentence.
    if (text.isEmpty()) {
        failures.prepend("Der Export ist fehlgeschlagen.");
        showBox(QMessageBox::Critical, failures.join('\n'), "Daten Export");
        return;
    }
    // A text was set, so the list holds at least one folder. A second module that failed has
    // overwritten outputFolder, and this puts back the last successful one.
    outputFolder = succeededFolders.constLast();
    const int answer = showBox(icon, text, "Daten Export", QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::Yes)
        openFolders(succeededFolders, "Daten Export");
}

bool DatenExport::runModule(int module)
{
    // Cleared first because a module can fail before writeExportConfig names its folder;
    // removeEmptyRunFolder would then act on the folder of the module before.
    moduleFailure.clear();
    outputFolder.clear();
    // A database failure or an unreadable template ends this module only.
    bool exported = false;
    runShowingFailure(boxTitle, [&] {
        createExportVorgang();
        service.module = module;
        exported = runModuleExport(module);
    });
    // Has to happen before startExport notes the failure, because it may add to moduleFailure
    // where the tools' output stays.
    if (!exported)
        removeEmptyRunFolder();
    return exported;
}

void DatenExport::createExportVorgang()
{
    // One record is carried on from run to run; an id of 0 means there is none yet. With two
    // modules this happens twice, so version 4 becomes 5 for the first and 6 for the second.
    ExportModel record = exportService.getLatest();
    // A new GUID marks this module run. runExportTools strips its braces and expects the checked
    // file under that name.
    record.setGuid(QUuid::createUuid().toString(QUuid::WithBraces));
    if (record.id() != 0) {
        bool ok = false;
        const int version = record.vorgangVersion().toInt(&ok);
        // Text that is no number counts as 0 and gives version 1. The sum is taken in 64 bits, so
        // 2147483647 becomes 2147483648 instead of overflowing an int.
        record.setVorgangVersion(QString::number(qint64(ok ? version : 0) + 1));
        exportService.update(record);
    } else {
        record.setVorgangVersion("1");
        exportService.save(record);
    }
}

bool DatenExport::runModuleExport(int module)
{
    const QString openFiles = "Einige Dateien sind geöffnet und könnten nicht gelöscht werden. Bitte stellen Sie "
                              "sicher, dass alle xml-Dateien geschlossen sind";
    // Both folders have to exist already, as clearExportFolder returns false for a missing one.
    // They are emptied so that nothing from an earlier run mixes with this one.
    const QString inputDir = appDir() + "/export/input";
    for (const QString &folder : {inputDir, appDir() + "/export/temp"}) {
        if (!clearExportFolder(folder)) {
            showBox(QMessageBox::Warning, openFiles, boxTitle);
            return false;
        }
        // They hold the export file and what the check program makes of it.
        if (!makePrivateFolder(folder)) {
            qCritical() << "Could not make the folder the owner's only:" << folder;
            throw std::runtime_error(
                ("Der Ordner " + QDir::toNativeSeparators(folder) + " konnte nicht geschützt werden.").toStdString());
        }
    }

    // Module and year pick the template: module 1 gives export_structure_ptarv, an underscore, the
    // chosen year and .xml.
    const QString resource = QString(module == 0 ? ":/export/export_structure_tarv" : ":/export/export_structure_ptarv")
                             + "_" + chosenYear() + ".xml";
    const QString exportFile = inputDir + "/" + exportFileBaseName + ".xml";
    const QString copy = copyFileToAppDir(resource, "/temp_xml_export_file.xml");
    if (!QFileInfo::exists(copy)) {
        qCritical() << "Input file does not exist.";
        return false;
    }
    QFile input(copy);
    if (!input.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCritical() << "Failed to open input file.";
        return false;
    }
    QDomDocument document;
    if (!document.setContent(&input)) {
        qCritical() << "Failed to parse XML file.";
        input.close();
        return false;
    }
    input.close();

    removeComments(document);
    // Belongs between createExportVorgang and the walk: it drops table values cached by the
    // previous module, which still hold the old GUID and version.
    service.beginRun();
    const QByteArray content = walkTemplate(document);
    // Cases that could not be selected must never go out as an empty export.
    if (service.caseSelectionFailed) {
        qCritical() << "The export cases could not be selected; nothing is exported.";
        return false;
    }

    // Only a whole, readable file goes to the tools.
    writePrivateFile(exportFile, content);
    checkWellFormed(exportFile);
    qInfo() << "xml file export";
    // Moves an earlier report aside before the tools start. If the folder cannot be made or
    // renamed this throws and ends the module.
    archiveReportFolder();
    // The order matters: writeExportConfig creates outputFolder, where runExportTools looks for
    // the checked file. When the configuration fails, the tools are not started.
    return writeExportConfig(module) && runExportTools(module);
}

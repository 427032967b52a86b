// The export walk of each template against its floor, for a smaller and a
// larger practice.
#include "benches.h"
#include "xmlreplay.h"

#include "appsettings.h"
#include "datenexport.h"
#include "documentationrepository.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDomDocument>
#include <QFile>
#include <QRadioButton>
#include <QSqlQuery>

#include <memory>
#include <stdexcept>

namespace {

struct Template
{
    QString name;     // as in the ratio lines
    QString resource; // the template the export copies and walks
    int module;       // 0 institution documentation, 1 patient survey
};

const QList<Template> templates{
    {"tarv-2025", ":/export/export_structure_tarv_2025.xml", 0},
    {"tarv-2026", ":/export/export_structure_tarv_2026.xml", 0},
    {"ptarv-2025", ":/export/export_structure_ptarv_2025.xml", 1},
    {"ptarv-2026", ":/export/export_structure_ptarv_2026.xml", 1},
};

// The export screen set for a collective-contract test export of the whole
// year. No year is chosen, so the case selection takes the complete cases of
// both years: every template walks all cases of the practice.
std::unique_ptr<DatenExport> exportScreen()
{
    auto screen = std::make_unique<DatenExport>();
    screen->findChild<QRadioButton *>("kollektivvertraglich")->setChecked(true);
    auto *periods = screen->findChild<QComboBox *>("kquartal");
    periods->setCurrentIndex(periods->findData(0));
    screen->service.exportMode = 1;
    screen->createExportVorgang();
    return screen;
}

// What the export run does between copying the template and handing the
// file to the check program: parse, walk, write.
int walk(DatenExport &screen, const Template &t, const QString &outputFile)
{
    QFile input(t.resource);
    QDomDocument document;
    if (!input.open(QIODevice::ReadOnly | QIODevice::Text) || !document.setContent(&input))
        throw std::runtime_error(("template cannot be read: " + t.resource).toStdString());
    DatenExport::removeComments(document);
    screen.service.module = t.module;
    screen.service.beginRun();
    const QByteArray content = screen.walkTemplate(document);
    if (screen.service.caseSelectionFailed)
        throw std::runtime_error("the export cases could not be selected");
    QFile output(outputFile);
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("export file cannot be written");
    output.write(content);
    return screen.service.nbrOfDocumentation;
}

struct ExportTiming
{
    int cases = 0;
    Timing program;
    Timing floor;
};

QString perSecond(int cases, const Timing &timing)
{
    return QString::number(timing.medianMs > 0 ? cases * 1000.0 / timing.medianMs : 0, 'f', 0) + " cases/s";
}

ExportTiming measureTemplate(Report &report, const Template &t, int practiceCases, int runs, const QString &workDir)
{
    ExportTiming result;
    const QString programFile = workDir + "/export-program.xml";
    const QString floorFile = workDir + "/export-floor.xml";
    std::unique_ptr<DatenExport> screen = exportScreen();
    const auto program = [&] { result.cases = walk(*screen, t, programFile); };
    // The first, untimed run also gives the document the floor writes.
    program();

    // The floor: the selection statement of the same run, every value read,
    // and the same document streamed with QXmlStreamWriter.
    QFile written(programFile);
    if (!written.open(QIODevice::ReadOnly))
        throw std::runtime_error("export file cannot be read back");
    const QList<XmlToken> tokens = recordXml(written.readAll());
    DocumentationRepository repository;
    const ExportFilter filter{{"quartal", 0}, {"zeitraum", 0}, {"isSelectivChecked", false}};
    const auto floor = [&] {
        QSqlQuery selection = repository.getExportSelection(filter);
        readAllRows(selection);
        QFile output(floorFile);
        if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("floor file cannot be written");
        writeXml(tokens, &output);
    };
    floor();
    const TimingPair timing = measureInTurns(runs, program, floor, {}, false);
    result.program = timing.program;
    result.floor = timing.floor;

    const QString name = QString("export-%1-n%2").arg(t.name).arg(practiceCases);
    report.figure(QString("%1: %2 cases walked, program %3, floor %4")
                      .arg(name)
                      .arg(result.cases)
                      .arg(perSecond(result.cases, result.program), perSecond(result.cases, result.floor)));
    report.compare(name, "walk of the template", result.program, result.floor, 3.0);
    return result;
}

} // namespace

void benchExport(Report &report, const BenchSize &size, const QString &smallPractice, const QString &largePractice,
                 const QString &workDir)
{
    QList<ExportTiming> small;
    AppSettings::setValue("database_selected", smallPractice);
    for (const Template &t : templates)
        small << measureTemplate(report, t, size.exportSmall, size.runs, workDir);

    // The larger walks take long: fewer runs.
    AppSettings::setValue("database_selected", largePractice);
    for (int i = 0; i < templates.size(); ++i) {
        const ExportTiming large =
            measureTemplate(report, templates[i], size.exportLarge, std::min(size.runs, 3), workDir);
        const double growth = large.program.medianMs / small[i].program.medianMs;
        const double floorGrowth = large.floor.medianMs / small[i].floor.medianMs;
        const QString name = QString("export-%1-growth").arg(templates[i].name);
        report.figure(QString("%1: %2 to %3 cases: program time x%4, floor time x%5")
                          .arg(name)
                          .arg(small[i].cases)
                          .arg(large.cases)
                          .arg(growth, 0, 'f', 2)
                          .arg(floorGrowth, 0, 'f', 2));
        report.ratio(name, growth, 12.0);
    }
}

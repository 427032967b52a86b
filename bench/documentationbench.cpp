// The documentation data layer under the documentation list and the export.
#include "benches.h"

#include "documentationrepository.h"
#include "documentationservice.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <stdexcept>

namespace {

// The data layer's time beside reading the same rows raw.
void figureAgainstRaw(Report &report, const QString &what, const Timing &program, int count, const QString &unit,
                      const QString &raw, const Timing &rawTiming)
{
    // Each arg() call fills the lowest-numbered marker still left, so the calls must keep the
    // order of the markers; arg(unit, raw) fills %4 and %5 in one go. A percent sign with a digit
    // inside the first text would be taken for a marker by the later calls.
    report.figure(QString("documentation data: %1 %2 ms for %3 %4; %5 %6 ms")
                      .arg(what)
                      .arg(program.medianMs, 0, 'f', 1)
                      .arg(count)
                      .arg(unit, raw)
                      .arg(rawTiming.medianMs, 0, 'f', 1));
}

} // namespace

// The query must already be executed and still stand before its first row. It is used up
// afterwards, and an empty result gives 0.
int readAllRows(QSqlQuery &query)
{
    int rows = 0;
    // The column count is the same for every row, so it is taken once, outside the loop.
    const int columns = query.record().count();
    while (query.next()) {
        // The values are dropped on purpose: fetching each one is the cost to be measured.
        for (int i = 0; i < columns; ++i)
            query.value(i);
        ++rows;
    }
    return rows;
}

void benchDocumentationData(Report &report, const BenchSize &size)
{
    DocumentationService service;
    DocumentationRepository repository;

    // Set inside the timed call, so it holds the record count of the latest run.
    int listed = 0;
    const Timing records = measure(size.runs, [&] { listed = int(service.getAll().size()); });
    const Timing listColumns = measure(size.runs, [&] {
        QSqlQuery query;
        // Without this check a failed statement would yield no rows and pass for a very fast raw
        // read.
        if (!query.exec("SELECT id, patient_id, psychotherapeut_id, verfahren, gruppentherapie, therapie_beginn, "
                        "complete, einschlussdiagnosen_20 FROM documentations ORDER BY id DESC"))
            throw std::runtime_error("documentation list statement failed");
        readAllRows(query);
    });
    figureAgainstRaw(report, "DocumentationService::getAll", records, listed, "records",
                     "the list's columns read by one SELECT", listColumns);

    // Every service opens the practice database anew when it is made.
    const Timing newService = measure(size.runs, [] { DocumentationService fresh; });
    report.figure(QString("documentation data: constructing a DocumentationService (it reconnects and checks a "
                          "column's type) %1 ms")
                      .arg(newService.medianMs, 0, 'f', 2));

    // Every complete case of every year, as an export of both years would send.
    const ExportFilter everything{{"quartal", 0}, {"zeitraum", 0}, {"isSelectivChecked", false}};
    int cases = 0;
    const Timing exportCases = measure(size.runs, [&] { cases = int(service.getExportDocumentations(everything).size()); });
    const Timing selection = measure(size.runs, [&] {
        // The selection gets the same filter as the service call above, so both times belong to
        // the same cases. It is requested anew inside the timed function because readAllRows
        // leaves a query at its end.
        QSqlQuery query = repository.getExportSelection(everything);
        readAllRows(query);
    });
    figureAgainstRaw(report, "DocumentationService::getExportDocumentations", exportCases, cases, "cases",
                     "its selection statement read raw", selection);
}

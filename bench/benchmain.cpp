// Runs every benchmark against the PostgreSQL server that scripts/bench
// started, prints the figures and one ratio line per measurement.
//
// usage: tarv_bench [--quick] [--only NAME,...] [--reuse] [--runs N] --program PATH --probe PATH
// --reuse keeps practice data that an earlier run left on the same server
// (for profiling one benchmark again and again).
#include "benches.h"
#include "practicegenerator.h"

#include "appsettings.h"
#include "databaseconnection.h"
#include "testenv.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <stdexcept>

namespace {

// The program's info and debug lines would drown the figures; what it
// reports as a warning or worse is shown, marked as the program's.
void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // The offscreen platform's note on every window shown says nothing here.
    if (type == QtDebugMsg || type == QtInfoMsg || message.contains("propagateSizeHints"))
        return;
    std::fprintf(stderr, "program: %s\n", qPrintable(message.left(300)));
}

// A message box means the program reported a failure; nobody is there to
// answer it, so the run ends with its text.
void failOnMessageBoxes()
{
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            std::fprintf(stderr, "bench: the program showed a message box: %s\n", qPrintable(box->text()));
            std::exit(1);
        }
    });
    timer->start(500);
}

} // namespace

int main(int argc, char **argv)
{
    testenv::prepare();
    const QString runtime = testenv::rootDir() + "/runtime";
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    qInstallMessageHandler(quietMessages);

    QCommandLineParser parser;
    parser.addOption({"quick", "About a tenth of the data, fewer runs."});
    parser.addOption({"program", "The program to start (the start-up benchmark).", "path"});
    parser.addOption({"probe", "The first-screen probe library.", "path"});
    parser.addOption({"runs", "Timed runs per measurement (0: only the untimed first run, for profiling).", "n"});
    parser.addOption({"reuse", "Keep the practice data of an earlier run on the same server."});
    parser.addOption({"only", "Run only these benchmarks (patient-list, documentation-list, documentation-data, export, backup, restore, startup).", "names"});
    parser.process(app);
    const bool quick = parser.isSet("quick");
    const QStringList only = parser.value("only").split(',', Qt::SkipEmptyParts);
    const auto selected = [&](const QString &name) { return only.isEmpty() || only.contains(name); };
    BenchSize size = quick ? BenchSize{1000, 100, 1000, 3} : BenchSize{10000, 1000, 10000, 5};
    if (parser.isSet("runs"))
        size.runs = parser.value("runs").toInt();

    failOnMessageBoxes();
    Report report;
    try {
        std::printf("Tarv benchmarks (%s): lists and backup with %d cases, export with %d and %d cases\n",
                    quick ? "quick" : "full", size.listRows, size.exportSmall, size.exportLarge);
        const bool reuse = parser.isSet("reuse");
        if (!reuse)
            testenv::resetSystemDatabase();
        testenv::linkClientPrograms();
        useLocalConnexion();

        const QString practice = QString("bench_practice_%1").arg(size.listRows);
        if (reuse) {
            AppSettings::setValue("database_selected", practice);
        } else {
            std::printf("Generating practice data...\n");
            testenv::dropDatabase(practice);
            createFilledPractice(practice, size.listRows, 20240901, true);
        }

        if (selected("patient-list"))
            benchPatientList(report, size);
        if (selected("documentation-list"))
            benchDocumentationList(report, size);
        if (selected("documentation-data"))
            benchDocumentationData(report, size);
        if (selected("export")) {
            const QString smaller = QString("bench_practice_%1").arg(size.exportSmall);
            if (!reuse) {
                testenv::dropDatabase(smaller);
                createFilledPractice(smaller, size.exportSmall, 20250101, false);
            }
            benchExport(report, size, smaller, practice, testenv::rootDir());
            AppSettings::setValue("database_selected", practice);
        }
        if (selected("backup"))
            benchBackup(report, size, testenv::rootDir());
        if (selected("restore"))
            benchRestore(report, size, testenv::rootDir());
        if (selected("startup"))
            benchStartUp(report, size, parser.value("program"), parser.value("probe"));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench: %s\n", e.what());
        return 1;
    }
    report.printSummary();
    return 0;
}

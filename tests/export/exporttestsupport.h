#pragma once

#include "datenexport.h"
#include "modaldriver.h"
#include "testenv.h"

#include <QDate>
#include <QDateTime>
#include <QDomDocument>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>

namespace exporttest {

// An export screen for a whole test case, on a practice database of its own
// (the seed practice in it, if asked): start() in initTestCase(), finish() in
// cleanupTestCase(). Used like the screen itself.
struct PracticeScreen
{
    testenv::PracticeDatabase practice;
    std::unique_ptr<DatenExport> screen;

    void start(bool seeded = false);
    void finish();

    DatenExport *operator->() const { return screen.get(); }
    DatenExport &operator*() const { return *screen; }
};

// The XML re-written in one fixed form: attributes sorted by name,
// whitespace-only text left out, four blanks of indentation, comments and
// processing instructions kept. Two documents that differ only in attribute
// order or layout give the same text.
QString canonicalXml(const QString &xml);

// An export template of the resources, parsed, its comments removed.
QDomDocument exportTemplate(const QString &name);

// Midnight of a day in the local zone, as the database delivers dates.
QDateTime day(int year, int month, int dayOfMonth);

// Sets the export form: module ("tarv", "ptarv", "both" or ""), billing
// ("kv", "sv" or ""), year (2025, 2026 or 0), period 0..4, region text.
void choose(DatenExport &screen, const QString &modules, const QString &billing, int year, int period = 0,
            const QString &region = QStringLiteral("Nordrhein"));

// The folders the installation puts below the application directory.
void makeExportFolders();
// The export folders emptied and made again, with the fake tools installed.
void freshExportFolders();

// The export file a run leaves for the tools, and the run's output folders
// (below EXPORT_DIR()) by name.
QString exportFile();
QStringList outputFolders();

// The boxes a driver saw, one line each: "icon|title|text".
QStringList boxLines(const ModalDriver &driver);

// Fakes of the office's check and packing programs in the application's
// export folder. The check program reads config.xml and the export file and
// leaves the checked file (GUID without braces + "_Q_LE.xml") and a report
// folder in the run's output folder; every tool appends one line to
// tools.log: its name, working directory, number of arguments and the
// arguments, separated by "|".
void installFakeTools();
// The check program replaced: the body runs instead of the faithful fake.
void replaceCheckProgram(const QString &body);
// A packer (by its file name) replaced: it still logs its start, then runs
// the body.
void replacePacker(const QString &name, const QString &body);
// The body of the faithful fake, to be combined with other steps.
QString checkProgramBody();
// The lines of tools.log, and the log emptied.
QStringList takeToolLog();

// A fake xdg-open first in PATH while it lives, as the program finds the
// desktop's folder opener: it records the folder it was asked to open and
// runs the body given (by default it ends with status 0, as after handing
// the folder to a file manager).
class FolderOpener
{
public:
    explicit FolderOpener(const QString &body = QStringLiteral("exit 0\n"));
    ~FolderOpener();
    FolderOpener(const FolderOpener &) = delete;
    FolderOpener &operator=(const FolderOpener &) = delete;

    // The folders it was asked to open, sorted (runs for several folders
    // run side by side).
    QStringList opened() const;
    // The fake itself, to be replaced by a test.
    QString program() const { return dir + "/xdg-open"; }

private:
    QByteArray previousPath;
    QString dir;
};

} // namespace exporttest

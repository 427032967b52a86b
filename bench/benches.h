#pragma once

#include "timing.h"

#include <QString>

class QSqlQuery;

// Reads every value of every row, as the least any reader of the rows does;
// returns the number of rows.
int readAllRows(QSqlQuery &query);

// How big and how often: a full run or a quick one (about a tenth of the data).
struct BenchSize
{
    int listRows;     // patients and cases of the list and backup database
    int exportSmall;  // cases of the smaller export database
    int exportLarge;  // cases of the larger export database (the list database)
    int runs;         // timed runs per measurement (median)
};

// The patient list screen refilled against the displayed columns read
// straight into a plain item model.
void benchPatientList(Report &report, const BenchSize &size);

// The documentation list screen of all cases against the same three columns
// read straight into a plain item model.
void benchDocumentationList(Report &report, const BenchSize &size);

// The documentation data layer's list records and export cases against
// reading the same rows raw (figures only).
void benchDocumentationData(Report &report, const BenchSize &size);

// The export walk of each template over the smaller and the larger practice
// against its floor, and how its time grows from the one to the other.
void benchExport(Report &report, const BenchSize &size, const QString &smallPractice, const QString &largePractice,
                 const QString &workDir);

// A backup of every registered database by the backup area against plain
// pg_dump runs of the same databases.
void benchBackup(Report &report, const BenchSize &size, const QString &workDir);

// A restore of a backup of every database by the backup area against
// creating the databases and restoring the same dumps with plain pg_restore.
void benchRestore(Report &report, const BenchSize &size, const QString &workDir);

// The installed program, started with its server stopped, until its first
// screen is painted, against the server's own start until it accepts a
// connection. Stops and starts the server: run it last.
void benchStartUp(Report &report, const BenchSize &size, const QString &program, const QString &probe);

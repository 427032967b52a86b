// A backup of the practice against plain pg_dump runs.
#include "benches.h"

#include "backupservice.h"
#include "constants.h"
#include "localserver.h"
#include "qsdatabaseservice.h"

#include <QDir>
#include <QProcess>

#include <stdexcept>

void benchBackup(Report &report, const BenchSize &size, const QString &workDir)
{
    const QString programDir = workDir + "/backup-program";
    const QString floorDir = workDir + "/backup-floor";
    const auto clear = [&] {
        QDir(programDir).removeRecursively();
        QDir(floorDir).removeRecursively();
        QDir().mkpath(floorDir);
    };
    clear();

    BackupService backups;
    BackupModel settings;
    settings.setVerzeichnis(programDir);

    // The floor: the same databases (the system database and every registered
    // one), one after the other, with the same program and format.
    QStringList databases{"qs_revuv_system"};
    {
        QsDatabaseService registry;
        for (const QsDatabaseModel &record : registry.getAll())
            databases << record.databaseName();
    }
    QProcessEnvironment environment;
    environment.insert("PGPASSWORD", DATABASE_PASSWORD());
    const auto plainDumps = [&] {
        for (const QString &database : databases) {
            QProcess dump;
            dump.setProcessEnvironment(environment);
            dump.start(localServerProgram("pg_dump"),
                       {"-h", "localhost", "-p", QString::number(LOCAL_SERVER_PORT()), "-U", "postgres", "-Fc", "-f",
                        floorDir + "/" + database + ".dump", database});
            if (!dump.waitForFinished(-1) || dump.exitCode() != 0)
                throw std::runtime_error(("pg_dump failed: " + dump.readAllStandardError()).toStdString());
        }
    };
    const TimingPair timing = measureInTurns(size.runs, [&] { backups.runBackup(settings); }, plainDumps, clear);

    // What the backup does besides the dumps: it reads the registry first.
    const Timing registry = measure(size.runs, [] { QsDatabaseService().getAll(); });
    report.figure(QString("backup: %1 databases (%2); reading the registry takes %3 ms")
                      .arg(databases.size())
                      .arg(databases.join(", "))
                      .arg(registry.medianMs, 0, 'f', 1));
    report.compare("backup", "backup of all databases", timing.program, timing.floor, 1.1);
}

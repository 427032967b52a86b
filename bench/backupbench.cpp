// A backup of the practice against plain pg_dump runs, and a restore of
// that backup against creating the databases and pg_restore of the same
// dumps.
#include "benches.h"

#include "backupservice.h"
#include "constants.h"
#include "localserver.h"
#include "qsdatabaseservice.h"
#include "testenv.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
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

void benchRestore(Report &report, const BenchSize &size, const QString &workDir)
{
    // One backup of the system database and every registered practice.
    const QString base = workDir + "/restore-source";
    QDir(base).removeRecursively();
    BackupModel settings;
    settings.setVerzeichnis(base);
    BackupService backups;
    backups.runBackup(settings);
    const QStringList folders = QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (folders.size() != 1)
        throw std::runtime_error("restore bench: no backup folder");
    const QString folder = base + "/" + folders.first();
    const QStringList dumps = QDir(folder).entryList({"*.dump"}, QDir::Files, QDir::Name);

    // The floor: each dump into a new database of its own, as the least a
    // restore does; the databases go again untimed.
    QProcessEnvironment environment;
    environment.insert("PGPASSWORD", DATABASE_PASSWORD());
    const auto floorName = [](const QString &dump) { return "floor_" + QFileInfo(dump).completeBaseName(); };
    bool floorMade = false;
    const auto plainRestores = [&] {
        floorMade = true;
        for (const QString &dump : dumps) {
            testenv::execAdmin(QString("CREATE DATABASE %1 TEMPLATE template0").arg(floorName(dump)));
            QProcess restore;
            restore.setProcessEnvironment(environment);
            restore.start(localServerProgram("pg_restore"),
                          {"-h", "localhost", "-p", QString::number(LOCAL_SERVER_PORT()), "-U", "postgres", "-d",
                           floorName(dump), "--no-owner", "--no-privileges", "--exit-on-error", folder + "/" + dump});
            if (!restore.waitForFinished(-1) || restore.exitCode() != 0)
                throw std::runtime_error(("pg_restore failed: " + restore.readAllStandardError()).toStdString());
        }
    };
    const auto dropFloor = [&] {
        if (!floorMade)
            return;
        for (const QString &dump : dumps)
            testenv::dropDatabase(floorName(dump));
        floorMade = false;
    };
    const TimingPair timing = measureInTurns(
        size.runs, [&] { backups.restore(folder); }, plainRestores, dropFloor);
    report.figure(QString("restore: %1 dumps (%2)").arg(dumps.size()).arg(dumps.join(", ")));
    report.compare("restore", "restore of all databases", timing.program, timing.floor, 2);
    // The restore closed every connection of the program.
    QSqlDatabase::database(QSqlDatabase::defaultConnection, false).close();
}

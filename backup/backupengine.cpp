// Dump and restore of the databases with the PostgreSQL programs.
#include "backuprepository.h"

#include "constants.h"
#include "databaseconnection.h"
#include "databaseintake.h"
#include "files.h"
#include "localserver.h"
#include "messagebox.h"
#include "practicedatabasekind.h"
#include "programmessage.h"
#include "programrun.h"
#include "qsdatabaseservice.h"
#include "serverdatabases.h"
#include "systemdatabase.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>

#include <stdexcept>

namespace {

// A dump holds every patient's data: only the owner may read it.
constexpr QFile::Permissions ownerFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions ownerFile = QFile::ReadOwner | QFile::WriteOwner;

bool &running()
{
    static bool value = false;
    return value;
}

// One backup or restore at a time: the progress display keeps the event loop
// turning, so a second request could otherwise arrive in the middle of one.
class RunGuard
{
public:
    RunGuard()
    {
        if (running())
            throw std::runtime_error("Eine Sicherung oder Wiederherstellung läuft bereits.");
        running() = true;
    }
    ~RunGuard() { running() = false; }
    RunGuard(const RunGuard &) = delete;
    RunGuard &operator=(const RunGuard &) = delete;
};

// Tells the progress function, when there is one, about a fixed step.
std::function<void()> reporter(const BackupProgress &progress, const QString &step, int done, int total)
{
    return [&progress, step, done, total] {
        if (progress)
            progress(step, done, total);
    };
}

QString listOrNone(const QStringList &names)
{
    return names.isEmpty() ? QStringLiteral("keine") : names.join(", ");
}

// Why a restore would refuse the database's dump, checked as the restore
// checks what it takes in; empty when it would take it.
QString refusalOf(const DatabaseServer &server, const QString &name)
{
    const DatabaseKind &kind = name == systemDatabaseName() ? systemDatabaseKind() : practiceDatabaseKind();
    ScopedServerConnection connection(server, name);
    const DatabaseFindings findings = inspectDatabase(server, kind, connection.database(), false);
    return findings.isEmpty() ? QString()
                              : "Eine Wiederherstellung würde diese Sicherung ablehnen. " + findings.refusal(kind);
}

} // namespace

bool BackupRepository::isRunning()
{
    return running();
}

void removeAllConnections()
{
    // Closed first: a handle kept elsewhere (the shared connection's) would
    // otherwise keep its session open on the server.
    for (const QString &name : QSqlDatabase::connectionNames()) {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
}

void BackupRepository::runBackup(const BackupModel &settings, const BackupProgress &progress)
{
    RunGuard guard;
    const QString base = settings.verzeichnis().isEmpty() ? defaultBackupDir() : settings.verzeichnis();
    const QDateTime start = QDateTime::currentDateTime();
    const QString folder = QDir::toNativeSeparators(base + "/backup_date_" + start.toString("yyyy_MM_dd") + "_time_"
                                                    + start.toString("HH_mm_ss_zzz"));
    const QString pgDump = localServerProgram("pg_dump");
    const QProcessEnvironment environment = postgresClientEnvironment();

    // Read first, so that a system database that cannot be opened leaves no
    // empty folder behind.
    QStringList databases{systemDatabaseName()};
    {
        QsDatabaseService registry;
        for (const QsDatabaseModel &record : registry.getAll())
            databases << record.databaseName();
    }
    const DatabaseServer server = currentDatabaseServer();

    // The folder is private before the first dump is written into it.
    if (!QDir().mkpath(base) || !QDir().mkdir(folder, ownerFolder)) {
        qCritical() << "Backup folder could not be created:" << folder;
        throw std::runtime_error(QString("Die Sicherung ist fehlgeschlagen: Der Backup-Ordner konnte nicht angelegt "
                                         "werden.\n\n%1\n\nBitte prüfen Sie das Verzeichnis in den Backup-Einstellungen.")
                                     .arg(folder)
                                     .toStdString());
    }

    QStringList saved;
    QStringList failed;     // "name: reason"
    QStringList notChecked; // saved, but the check could not run: "name: reason"
    // Why no database can be checked on this server at all, said once.
    QString noCheck;
    const int total = int(databases.size());
    for (int i = 0; i < total; ++i) {
        const QString &name = databases[i];
        const QString step = QString("Sicherung der Datenbank „%1“ (%2 von %3)").arg(name).arg(i + 1).arg(total);
        const auto tick = reporter(progress, step, i, total);
        tick();

        // A name that is not a plain database name never reaches the program's
        // command line, where it could read as an option or a connection string.
        if (name != systemDatabaseName() && !isPracticeDatabaseName(name)) {
            failed << name + ": " + QString("Ungültiger Datenbankname \"%1\"").arg(name);
            continue;
        }
        // A dump that a restore would refuse would make the whole folder one
        // that cannot be restored. Checked while pg_dump runs.
        QString refusal;
        QString unchecked;
        const auto check = [&] {
            if (!noCheck.isEmpty())
                return;
            try {
                refusal = refusalOf(server, name);
            } catch (const std::runtime_error &e) {
                // Not known either way: the dump is still written, but the
                // run does not count as a success.
                unchecked = errorText(e).trimmed();
                qWarning() << "Could not check" << name << "as a restore would:" << unchecked;
                try {
                    ServerDatabases(server).requireRightToCheck();
                } catch (const std::runtime_error &rights) {
                    noCheck = errorText(rights);
                }
            }
        };

        const QString dumpFile = folder + QDir::separator() + name + ".dump";
        qInfo() << QString("Backup database '%1' started...").arg(name);
        // Its own 30 seconds, and as long again for the locks it waits for:
        // a lock it gave up on is told as such, and the next database is
        // still backed up.
        const ProgramRun run = runProgram({.program = pgDump,
                                           .arguments = postgresClientArguments(server)
                                                        << QString("--lock-wait-timeout=%1s").arg(lockWaitSeconds)
                                                        << "-Fc" << "-f" << dumpFile << name,
                                           .environment = environment,
                                           .timeoutMs = (30 + lockWaitSeconds) * 1000,
                                           .tick = tick,
                                           .meanwhile = check});
        if (!run.output.isEmpty())
            qCritical() << "STDOUT:" << run.output;
        if (!run.errors.isEmpty())
            qCritical() << "STDERR:" << run.errors;

        if (!run.started || !run.finished) {
            // The program cannot run or hangs: the rest would go the same way.
            QFile::remove(dumpFile);
            failed << name + ": Error processing execute sql file: " + run.detail();
            for (int j = i + 1; j < total; ++j)
                failed << databases[j] + ": nicht ausgeführt, die Sicherung wurde abgebrochen";
            qInfo() << "Backup end";
            break;
        }
        qInfo() << QString("Backup database '%1' end").arg(name);

        const QFileInfo written(dumpFile);
        if (!refusal.isEmpty()) {
            qCritical() << "Backup of" << name << "left out:" << refusal;
            QFile::remove(dumpFile);
            failed << name + ": " + refusal;
        } else if (run.succeeded && written.isFile() && written.size() > 0) {
            QFile::setPermissions(dumpFile, ownerFile);
            saved << name;
            if (!unchecked.isEmpty() || !noCheck.isEmpty())
                notChecked << name + ": " + unchecked;
        } else {
            // A partial file must never pass for a backup of that database.
            QFile::remove(dumpFile);
            failed << name + ": " + (run.succeeded ? QStringLiteral("Die Sicherungsdatei ist leer.")
                                                   : programMessage(run, name));
        }
    }

    if (!failed.isEmpty() || !notChecked.isEmpty()) {
        qCritical() << "Backup failed for" << failed.size() << "of" << total << "databases," << notChecked.size()
                    << "not checked";
        QString text = "Die Sicherung ist fehlgeschlagen.";
        if (!failed.isEmpty())
            text += "\n\nNicht gesichert:\n- " + failed.join("\n- ");
        if (!noCheck.isEmpty())
            text = (failed.isEmpty() ? QString() : text + "\n\n")
                   + "Die Sicherungsdateien sind geschrieben, konnten aber nicht darauf geprüft werden, ob eine "
                     "Wiederherstellung sie annimmt: "
                   + noCheck;
        else if (!notChecked.isEmpty())
            text += "\n\nGesichert, aber nicht geprüft, ob eine Wiederherstellung sie annimmt:\n- "
                    + notChecked.join("\n- ");
        throw std::runtime_error(
            (text + QString("\n\nGesichert: %1\n\nBackup-Ordner: %2").arg(listOrNone(saved), folder)).toStdString());
    }
}

RestoreReport BackupRepository::restore(const QString &folder, const BackupProgress &progress,
                                        const StopAsked &stopAsked)
{
    RunGuard guard;
    return DatabaseRestore(folder, progress, stopAsked).run();
}

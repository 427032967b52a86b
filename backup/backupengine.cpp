// Dump and restore of the databases with the PostgreSQL programs.
#include "backuprepository.h"

#include "appsettings.h"
#include "constants.h"
#include "databaseconnection.h"
#include "qsdatabaserepository.h"
#include "qsdatabaseservice.h"
#include "utils.h"

#include <QDateTime>
#include <QDebug>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QVariantMap>

#include <stdexcept>

namespace {

const QString systemDatabase = QStringLiteral("qs_revuv_system");

const QString terminateStatement =
    QStringLiteral("SELECT pg_terminate_backend(pg_stat_activity.pid) FROM pg_stat_activity WHERE "
                   "pg_stat_activity.datname = 'qs_revuv_system' AND pid <> pg_backend_pid();");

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

// The server in use, as the start-up chose it; the password never goes here.
QStringList serverArguments()
{
    const QVariantMap server = AppSettings::value("remote_connexion").toMap();
    QStringList arguments;
    const QString host = server.value("host").toString();
    if (!host.isEmpty())
        arguments << "-h" << host;
    const int port = server.value("port").toInt();
    if (port > 0)
        arguments << "-p" << QString::number(port);
    arguments << "-U" << "postgres";
    return arguments;
}

// The result of one program run.
struct Run
{
    bool started = false;
    bool finished = false;  // ended before the time limit
    bool succeeded = false; // ended normally with exit code 0
    QString processError;   // what the process runner says when it did not start or finish
    int exitCode = 0;
    bool crashed = false;
    QString output;
    QString errors;

    // What went wrong, in the program's own words where it gave any.
    QString detail() const
    {
        if (!started || !finished)
            return processError;
        if (!errors.trimmed().isEmpty())
            return errors.trimmed();
        return crashed ? QStringLiteral("Das Programm ist abgestürzt.") : QString("Exit code %1").arg(exitCode);
    }
};

// Runs a program without a shell and waits for it, at most timeoutMs (-1: no
// limit). While it runs, tick is called now and then, so that the progress
// window stays painted.
Run runProgram(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
               int timeoutMs, const std::function<void()> &tick)
{
    Run run;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments, QIODevice::ReadOnly);
    run.started = process.waitForStarted(-1);
    if (run.started) {
        const QDeadlineTimer deadline =
            timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
        while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            if (!process.waitForFinished(100) && tick)
                tick();
        }
        run.finished = process.state() == QProcess::NotRunning;
    }
    if (!run.started || !run.finished) {
        run.processError = process.errorString();
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    run.errors = QString::fromUtf8(process.readAllStandardError());
    if (run.finished) {
        run.crashed = process.exitStatus() != QProcess::NormalExit;
        run.exitCode = process.exitCode();
        run.succeeded = !run.crashed && run.exitCode == 0;
    }
    return run;
}

// Tells the progress function, when there is one, about a fixed step.
std::function<void()> reporter(const BackupProgress &progress, const QString &step, int done, int total)
{
    return [&progress, step, done, total] {
        if (progress)
            progress(step, done, total);
    };
}

// A program's message, cut short for a message box; the log keeps all of it.
QString shortened(const QString &text)
{
    QStringList lines = text.trimmed().split('\n');
    if (lines.size() > 8) {
        lines = lines.mid(0, 8);
        lines << "…";
    }
    return lines.join('\n');
}

QString listOrNone(const QStringList &names)
{
    return names.isEmpty() ? QStringLiteral("keine") : names.join(", ");
}

} // namespace

bool BackupRepository::isRunning()
{
    return running();
}

void removeAllConnections()
{
    for (const QString &name : QSqlDatabase::connectionNames())
        QSqlDatabase::removeDatabase(name);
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
    QStringList databases{systemDatabase};
    {
        QsDatabaseService registry;
        for (const QsDatabaseModel &record : registry.getAll())
            databases << record.databaseName();
    }

    // The folder is private before the first dump is written into it.
    if (!QDir().mkpath(base) || !QDir().mkdir(folder, ownerFolder)) {
        qCritical() << "Backup folder could not be created:" << folder;
        throw std::runtime_error(QString("Die Sicherung ist fehlgeschlagen: Der Backup-Ordner konnte nicht angelegt "
                                         "werden.\n\n%1\n\nBitte prüfen Sie das Verzeichnis in den Backup-Einstellungen.")
                                     .arg(folder)
                                     .toStdString());
    }

    QStringList saved;
    QStringList failed; // "name: reason"
    const int total = int(databases.size());
    for (int i = 0; i < total; ++i) {
        const QString &name = databases[i];
        const QString step = QString("Sicherung der Datenbank „%1“ (%2 von %3)").arg(name).arg(i + 1).arg(total);
        const auto tick = reporter(progress, step, i, total);
        tick();

        // A name that is not a plain database name never reaches the program's
        // command line, where it could read as an option or a connection string.
        try {
            QsDatabaseRepository::quotedDatabaseName(name, "");
        } catch (const std::runtime_error &e) {
            failed << name + ": " + e.what();
            continue;
        }

        const QString dumpFile = folder + QDir::separator() + name + ".dump";
        qInfo() << QString("Backup database '%1' started...").arg(name);
        const Run run =
            runProgram(pgDump, serverArguments() << "-Fc" << "-f" << dumpFile << name, environment, 30000, tick);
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
        if (run.succeeded && written.isFile() && written.size() > 0) {
            QFile::setPermissions(dumpFile, ownerFile);
            saved << name;
        } else {
            // A partial file must never pass for a backup of that database.
            QFile::remove(dumpFile);
            failed << name + ": " + (run.succeeded ? QStringLiteral("Die Sicherungsdatei ist leer.")
                                                   : shortened(run.detail()));
        }
    }

    if (!failed.isEmpty()) {
        qCritical() << "Backup failed for" << failed.size() << "of" << total << "databases";
        throw std::runtime_error(QString("Die Sicherung ist fehlgeschlagen.\n\nNicht gesichert:\n- %1\n\n"
                                         "Gesichert: %2\n\nBackup-Ordner: %3")
                                     .arg(failed.join("\n- "), listOrNone(saved), folder)
                                     .toStdString());
    }
}

void BackupRepository::restore(const QString &folder, const BackupProgress &progress)
{
    RunGuard guard;
    const QString psql = localServerProgram("psql");
    const QString pgRestore = localServerProgram("pg_restore");
    const QProcessEnvironment environment = postgresClientEnvironment();

    const QDir dir(folder);
    if (!dir.exists())
        throw std::runtime_error("Das Verzeichnis des Backups existiert nicht.");
    const QStringList files = dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    if (files.isEmpty())
        throw std::runtime_error(
            QString("Der gewählte Ordner enthält keine Sicherungsdateien:\n%1\n\nBitte wählen Sie einen Ordner "
                    "„backup_date_…“ mit den .dump-Dateien. Es wurde nichts verändert.")
                .arg(QDir::toNativeSeparators(folder))
                .toStdString());

    const int total = int(files.size());
    auto pathOf = [&](const QString &file) { return QDir::toNativeSeparators(folder) + QDir::separator() + file; };

    // Every file is checked before the first database is replaced, so that a
    // damaged or foreign file stops the restore while nothing has changed.
    for (int i = 0; i < total; ++i) {
        const QString step = QString("Prüfung der Datei „%1“ (%2 von %3)").arg(files[i]).arg(i + 1).arg(total);
        const Run check =
            runProgram(pgRestore, {"--list", pathOf(files[i])}, environment, -1, reporter(progress, step, 0, total));
        if (!check.succeeded) {
            qCritical() << "Restore check failed for" << files[i] << ":" << check.errors;
            throw std::runtime_error(QString("Die Wiederherstellung wurde nicht begonnen: Die Datei „%1“ ist keine "
                                             "gültige Sicherung.\n\n%2\n\nEs wurde keine Datenbank verändert.")
                                         .arg(files[i], shortened(check.detail()))
                                         .toStdString());
        }
    }

    removeAllConnections();

    const Run terminate =
        runProgram(psql, serverArguments() << "-d" << "postgres" << "-c" << terminateStatement, environment, -1,
                   reporter(progress, "Verbindungen zur Systemdatenbank werden beendet", 0, total));
    if (!terminate.succeeded) {
        if (!terminate.processError.isEmpty())
            qCritical() << "process1 STDERR errorString:" << terminate.processError;
        if (!terminate.errors.isEmpty())
            qCritical() << "process1 STDERR readAllStandardError:" << terminate.errors;
        throw std::runtime_error(QString("Die Wiederherstellung wurde nicht begonnen, es wurde keine Datenbank "
                                         "verändert.\n\nprocess1 Error processing execute sql file: %1")
                                     .arg(shortened(terminate.detail()))
                                     .toStdString());
    }

    QStringList restored;
    for (int i = 0; i < total; ++i) {
        const QString &file = files[i];
        const QString step = QString("Wiederherstellung aus „%1“ (%2 von %3)").arg(file).arg(i + 1).arg(total);
        qInfo() << QString("Restoration database '%1' started...").arg(file);
        const Run run = runProgram(pgRestore,
                                   serverArguments() << "-d" << "postgres" << "--clean" << "--if-exists" << "--create"
                                                     << pathOf(file),
                                   environment, -1, reporter(progress, step, i, total));
        if (!run.succeeded) {
            if (!run.processError.isEmpty())
                qCritical() << "STDERR errorString:" << run.processError;
            if (!run.errors.isEmpty())
                qCritical() << "STDERR readAllStandardError:" << run.errors;
            const QString text =
                QString("Die Wiederherstellung ist bei der Datei „%1“ fehlgeschlagen:\n\n%2\n\n"
                        "Wiederhergestellt: %3\nNicht wiederhergestellt: %4")
                    .arg(file, shortened(run.detail()), listOrNone(restored), files.mid(i).join(", "));
            qCritical() << text;
            qInfo() << "Restoration end";
            throw std::runtime_error(text.toStdString());
        }
        if (!run.output.isEmpty())
            qDebug() << "STDOUT:" << run.output;
        qInfo() << QString("Restoration database '%1' end").arg(file);
        restored << file;
    }
}

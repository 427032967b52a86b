// Dump and restore of the databases with the PostgreSQL programs.
#include "backuprepository.h"

#include "constants.h"
#include "databaseconnection.h"
#include "databaseintake.h"
#include "files.h"
#include "localserver.h"
#include "messagebox.h"
#include "programrun.h"
#include "qsdatabaseservice.h"
#include "serverdatabases.h"
#include "sqlhelpers.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <optional>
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

// The database a dump was made from, as its table of contents names it;
// empty when it names none that a restore may replace.
QString dumpedDatabaseName(const QString &listing)
{
    static const QRegularExpression line("^;\\s+dbname: (.*)$", QRegularExpression::MultilineOption);
    const QString name = line.match(listing).captured(1).trimmed();
    // The server's own databases are never ours to replace.
    if (name == "postgres" || name == "template0" || name == "template1" || !isProgramDatabaseName(name))
        return QString();
    return name;
}

// The practice databases the registry in a system database names; none when
// that database is not there. Read only from a system database the program
// made or took in.
QStringList registeredDatabases(ServerDatabases &server, const QString &systemDatabase)
{
    QStringList names;
    if (!server.exists(systemDatabase))
        return names;
    ScopedServerConnection connection(server.server(), systemDatabase);
    QSqlQuery query = execDirect("SELECT database_name FROM qs_databases", QString(), connection.database());
    while (query.next())
        names << query.value(0).toString();
    return names;
}

// The outcome of restoring a dump into a new database of its own: that
// database's name, or why it failed.
struct Restored
{
    QString database;
    QString failure;
};

QString unchangedNote(const QString &name)
{
    return QString("\n\nDie Datenbank „%1“ ist unverändert geblieben.").arg(name);
}

// Restores the dump of the database `name` into a new database, which is
// taken over only when it holds what the program makes (see DatabaseIntake).
// The live database is not touched.
Restored restoreIntoNewDatabase(ServerDatabases &server, const QString &name, const QString &pgRestore,
                                const QString &dumpFile, const std::function<void()> &tick)
{
    std::optional<DatabaseIntake> intake;
    try {
        intake.emplace(server, server.unusedName("restore"),
                       name == systemDatabaseName() ? DatabaseKind::System : DatabaseKind::Practice);
    } catch (const std::runtime_error &e) {
        qCritical() << "Restore: no database could be made for" << name << ":" << errorText(e);
        return {QString(), errorText(e).trimmed() + unchangedNote(name)};
    }

    // The dump is restored as the intake's role, without its owners and
    // rights: what it holds runs without the server's rights.
    const ProgramRun run = runProgram({.program = pgRestore,
                                       .arguments = intake->clientArguments()
                                                    + QStringList{"--no-owner", "--no-privileges", "--exit-on-error",
                                                                  dumpFile},
                                       .environment = intake->clientEnvironment(),
                                       .tick = tick});
    if (!run.succeeded) {
        if (!run.processError.isEmpty())
            qCritical() << "STDERR errorString:" << run.processError;
        if (!run.errors.isEmpty())
            qCritical() << "STDERR readAllStandardError:" << run.errors;
        return {QString(), shortened(run.detail()) + unchangedNote(name)};
    }
    if (!run.output.isEmpty())
        qDebug() << "STDOUT:" << run.output;
    try {
        intake->handOver();
    } catch (const std::runtime_error &e) {
        return {QString(), errorText(e).trimmed() + unchangedNote(name)};
    }
    return {intake->name(), QString()};
}

void dropQuietly(ServerDatabases &server, const QString &database)
{
    try {
        server.drop(database);
    } catch (const std::runtime_error &e) {
        qCritical() << "Restore: the unfinished database" << database << "could not be dropped:" << errorText(e);
    }
}

// Puts the restored database `fresh` in the place of the live database
// `name`, or leaves the live one exactly as it was. Returns why it failed,
// with what became of the live database; empty on success.
QString replaceDatabase(ServerDatabases &server, const QString &name, const QString &fresh)
{
    const QString unchanged = unchangedNote(name);
    bool live = false;
    QString aside;
    try {
        live = server.exists(name);
        if (live) {
            aside = server.unusedName("replaced");
            server.endSessionsAndRename(name, aside);
        }
    } catch (const std::runtime_error &e) {
        qCritical() << "Restore: the database" << name << "could not be taken out of use:" << errorText(e);
        dropQuietly(server, fresh);
        return errorText(e).trimmed() + unchanged;
    }

    try {
        server.rename(fresh, name);
    } catch (const std::runtime_error &e) {
        qCritical() << "Restore: the restored copy could not take the name" << name << ":" << errorText(e);
        QString text = errorText(e).trimmed();
        if (!live) {
            text += unchanged;
        } else {
            try {
                server.rename(aside, name);
                text += unchanged;
            } catch (const std::runtime_error &back) {
                qCritical() << "Restore: the database" << name << "stays under the name" << aside << ":"
                            << errorText(back);
                text += QString("\n\nDie bisherige Datenbank „%1“ liegt jetzt unter dem Namen „%2“.").arg(name, aside);
            }
        }
        dropQuietly(server, fresh);
        return text;
    }

    if (live) {
        try {
            server.drop(aside);
        } catch (const std::runtime_error &e) {
            qCritical() << "Restore: the replaced database" << aside << "could not be dropped:" << errorText(e);
        }
    }
    return QString();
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
        if (!isProgramDatabaseName(name)) {
            failed << name + ": " + QString("Ungültiger Datenbankname \"%1\"").arg(name);
            continue;
        }

        const QString dumpFile = folder + QDir::separator() + name + ".dump";
        qInfo() << QString("Backup database '%1' started...").arg(name);
        const ProgramRun run = runProgram({.program = pgDump,
                                           .arguments = postgresClientArguments(currentDatabaseServer())
                                                        << "-Fc" << "-f" << dumpFile << name,
                                           .environment = environment,
                                           .timeoutMs = 30000,
                                           .tick = tick});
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

QStringList BackupRepository::restore(const QString &folder, const BackupProgress &progress)
{
    RunGuard guard;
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
    QStringList databases;
    for (int i = 0; i < total; ++i) {
        const QString step = QString("Prüfung der Datei „%1“ (%2 von %3)").arg(files[i]).arg(i + 1).arg(total);
        const ProgramRun check = runProgram({.program = pgRestore,
                                             .arguments = {"--list", pathOf(files[i])},
                                             .environment = environment,
                                             .tick = reporter(progress, step, 0, total)});
        const QString name = check.succeeded ? dumpedDatabaseName(check.output) : QString();
        if (name.isEmpty()) {
            qCritical() << "Restore check failed for" << files[i] << ":" << check.errors;
            const QString reason = check.succeeded ? QStringLiteral("Sie nennt keine Datenbank des Programms.")
                                                   : shortened(check.detail());
            throw std::runtime_error(QString("Die Wiederherstellung wurde nicht begonnen: Die Datei „%1“ ist keine "
                                             "gültige Sicherung.\n\n%2\n\nEs wurde keine Datenbank verändert.")
                                         .arg(files[i], reason)
                                         .toStdString());
        }
        databases << name;
    }

    // None of the program's own sessions may keep a database open that is
    // about to be replaced.
    removeAllConnections();

    std::optional<ServerDatabases> server;
    QStringList known{systemDatabaseName()};
    try {
        server.emplace();
        known << registeredDatabases(*server, systemDatabaseName());
    } catch (const std::runtime_error &e) {
        qCritical() << "Restore: the database server could not be reached:" << errorText(e);
        throw std::runtime_error(QString("Die Wiederherstellung wurde nicht begonnen, es wurde keine Datenbank "
                                         "verändert.\n\n%1")
                                     .arg(errorText(e).trimmed())
                                     .toStdString());
    }

    QStringList restored;
    QStringList skipped;
    // The backup's system database, restored and checked but not yet in place.
    QString preparedSystem;
    auto fail = [&](const QString &file, const QString &failure, const QStringList &notRestored) {
        if (!preparedSystem.isEmpty())
            dropQuietly(*server, preparedSystem);
        const QString text = QString("Die Wiederherstellung ist bei der Datei „%1“ fehlgeschlagen:\n\n%2\n\n"
                                     "Wiederhergestellt: %3\nNicht wiederhergestellt: %4")
                                 .arg(file, failure, listOrNone(restored), notRestored.join(", "));
        qCritical() << text;
        qInfo() << "Restoration end";
        throw std::runtime_error(text.toStdString());
    };
    auto stepOf = [&](int i) {
        return reporter(progress, QString("Wiederherstellung aus „%1“ (%2 von %3)").arg(files[i]).arg(i + 1).arg(total),
                        i, total);
    };

    // The backup's registry tells which practice databases it may replace,
    // but only once its system database passed the check: that one is
    // restored first and takes the live one's place in its turn.
    const int systemIndex = int(databases.indexOf(systemDatabaseName()));
    if (systemIndex >= 0) {
        const Restored system = restoreIntoNewDatabase(*server, systemDatabaseName(), pgRestore,
                                                       pathOf(files[systemIndex]), stepOf(systemIndex));
        if (!system.failure.isEmpty())
            fail(files[systemIndex], system.failure, files);
        preparedSystem = system.database;
        try {
            known << registeredDatabases(*server, preparedSystem);
        } catch (const std::runtime_error &e) {
            fail(files[systemIndex], errorText(e).trimmed() + unchangedNote(systemDatabaseName()), files);
        }
    }

    for (int i = 0; i < total; ++i) {
        const QString &file = files[i];
        const QString &name = databases[i];
        // A database the program never registered is not its to replace.
        if (!known.contains(name)) {
            qWarning() << "Restore: skipped" << file << ", its database" << name << "is not registered";
            skipped << file;
            continue;
        }
        qInfo() << QString("Restoration database '%1' started...").arg(file);
        QString fresh;
        if (i == systemIndex) {
            fresh = preparedSystem;
            preparedSystem.clear();
        } else {
            const Restored practice = restoreIntoNewDatabase(*server, name, pgRestore, pathOf(file), stepOf(i));
            if (!practice.failure.isEmpty())
                fail(file, practice.failure, skipped + files.mid(i));
            fresh = practice.database;
        }
        const QString failure = replaceDatabase(*server, name, fresh);
        if (!failure.isEmpty())
            fail(file, failure, skipped + files.mid(i));
        qInfo() << QString("Restoration database '%1' end").arg(file);
        restored << file;
    }
    return skipped;
}

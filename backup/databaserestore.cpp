#include "databaserestore.h"

#include "backuprepository.h"
#include "databaseconnection.h"
#include "databaseintake.h"
#include "localserver.h"
#include "practicedatabasekind.h"
#include "programoutput.h"
#include "programrun.h"
#include "qsdatabaserepository.h"
#include "serverfailure.h"
#include "serverversion.h"
#include "sqlhelpers.h"
#include "systemdatabase.h"
#include "transaction.h"
#include "workbeside.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace {

const QString nothingChanged = QStringLiteral("Es wurde keine Datenbank verändert.");

[[noreturn]] void notBegun(const QString &why)
{
    const QString text = QString("Die Wiederherstellung wurde nicht begonnen: %1\n\n%2").arg(why, nothingChanged);
    qCritical() << text;
    throw std::runtime_error(text.toStdString());
}

// The newest pg_restore of the server's version or a newer one: an older
// one cannot read the dumps of that server's pg_dump, and the newest reads
// also those a newer pg_dump on another workstation wrote. Asked of the
// server before any file is read.
ClientPrograms restorePrograms()
{
    int version = 0;
    try {
        version = currentServerVersion();
    } catch (const std::runtime_error &e) {
        notBegun(errorText(e).trimmed());
    }
    try {
        return fittingClientPrograms(version, QString(), ProgramChoice::Newest);
    } catch (const ClientProgramsTooOld &e) {
        notBegun(e.reason());
    }
}

// Why pg_restore could not read the file: a dump of a newer pg_dump than
// pg_restore is named with the version it needs.
QString unreadable(const QString &file, const QString &path, const ProgramRun &check, const ClientPrograms &programs)
{
    const QString writtenBy = dumpProgramVersion(path);
    const int needed = writtenBy.section('.', 0, 0).toInt();
    if (!check.succeeded && needed > programs.major && programs.major > 0) {
        qCritical() << "The dump" << file << "was written by pg_dump" << writtenBy << ", pg_restore is of version"
                    << programs.major;
        return QString("Die Datei „%1“ wurde mit pg_dump %2 geschrieben; pg_restore dieses Arbeitsplatzes hat die "
                       "Version %3 und kann sie nicht lesen. Um diesen Ordner wiederherzustellen, braucht Tarv die "
                       "PostgreSQL-Programme der Version %4 oder einer neueren.\n\nBitte lassen Sie auf diesem "
                       "Arbeitsplatz das Paket „postgresql-client-%4“ installieren.")
            .arg(file, writtenBy)
            .arg(programs.major)
            .arg(needed);
    }
    return QString("Die Datei „%1“ ist keine gültige Sicherung.\n\n%2")
        .arg(file, check.succeeded ? QStringLiteral("Sie nennt keine Datenbank.") : programMessage(check));
}

QString shown(const QString &bezeichnung, const QString &database)
{
    return QString("„%1“ (%2)").arg(bezeichnung, database);
}

} // namespace

QString RestoreReport::text() const
{
    QStringList paragraphs;
    if (!notRestored.isEmpty())
        paragraphs << "Nicht wiederhergestellt:\n- " + notRestored.join("\n- ");
    if (!registrations.isEmpty())
        paragraphs << "Angemeldete Datenbanken:\n- " + registrations.join("\n- ");
    paragraphs << remarks;
    return paragraphs.join("\n\n");
}

DatabaseRestore::DatabaseRestore(const QString &folder, const WorkProgress &progress, const StopAsked &stopAsked)
    : folder(folder), progress(progress), stopAsked(stopAsked)
{
}

DatabaseRestore::~DatabaseRestore() = default;

RestoreReport DatabaseRestore::run()
{
    try {
        readFolder();
        startOnServer();
        prepareDumps();
        stopIfAsked();
        writeRegistry();
        // The last moment at which a stop leaves everything as it was: one
        // asked until the window says it is too late still counts.
        stopAsked.noLongerPossible();
        stopIfAsked();
    } catch (const std::runtime_error &e) {
        discardPrepared();
        // Nothing changed: a stop the user asked for is told as carried
        // out, also when the restore failed meanwhile for another reason.
        if (stopAsked())
            throw stoppedInstead(e, stoppedText());
        throw;
    }
    try {
        swap();
    } catch (const Failed &) {
        discardPrepared();
        throw;
    }
    dropReplaced();
    std::sort(report.notRestored.begin(), report.notRestored.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    qInfo() << "Restoration end";
    return report;
}

std::function<void()> DatabaseRestore::reporter(const QString &step)
{
    return [this, step, at = done] {
        if (progress)
            progress(step, at, total);
    };
}

QString DatabaseRestore::pathOf(const QString &file) const
{
    return QDir::toNativeSeparators(folder) + QDir::separator() + file;
}

// Every file is read before anything is touched: a file that is no dump or
// two dumps of one database stop the restore while nothing changed.
void DatabaseRestore::readFolder()
{
    listFolder();
    total = int(files.size()) * 2 + 1;
    programs = restorePrograms();
    const QString pgRestore = programs.program("pg_restore");
    // Each check only reads its file, so several run side by side, each
    // beside this thread; their results are taken in the folder's order, as
    // if run one after the other. Whatever ends the reading stops the checks
    // still at work.
    std::atomic_bool stopChecks = false;
    const std::size_t count = files.size();
    std::vector<ProgramRun> results(count);
    std::vector<std::unique_ptr<WorkBeside>> checks;
    const auto endChecks = qScopeGuard([&] {
        stopChecks = true;
        checks.clear();
    });
    const std::size_t sideBySide = std::max(QThread::idealThreadCount(), 2);
    const auto startChecksUpTo = [&](std::size_t end) {
        for (std::size_t at = checks.size(); at < std::min(end, count); ++at) {
            ProgramCall call{.program = pgRestore,
                             .arguments = {"--list", pathOf(files[qsizetype(at)])},
                             .environment = postgresClientEnvironment(),
                             .watch = [&stopChecks] { return stopChecks ? QStringLiteral("Stopped") : QString(); }};
            checks.push_back(std::make_unique<WorkBeside>([&stopChecks, &result = results[at], call] {
                if (!stopChecks)
                    result = runProgram(call);
            }));
        }
    };
    for (std::size_t at = 0; at < count; ++at) {
        startChecksUpTo(at + sideBySide);
        const QString &file = files[qsizetype(at)];
        stopIfAsked();
        const auto tick = reporter(QString("Prüfung der Datei „%1“").arg(file));
        tick();
        // The user can stop it, asked about once a second as while a
        // program runs.
        QDeadlineTimer nextAsk(1000);
        checks[at]->wait([&] {
            tick();
            if (nextAsk.hasExpired()) {
                stopIfAsked();
                nextAsk.setRemainingTime(1000);
            }
        });
        stopIfAsked();
        ++done;
        takeFile(file, results[at]);
    }
}

// Only plain files are dumps the program wrote; anything else is named.
void DatabaseRestore::listFolder()
{
    const QDir dir(folder);
    if (!dir.exists())
        throw std::runtime_error("Das Verzeichnis des Backups existiert nicht.");
    for (const QFileInfo &entry :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                           QDir::Name | QDir::IgnoreCase)) {
        const QString name = entry.fileName();
        if (name.startsWith('.'))
            report.notRestored << name + ": eine versteckte Datei";
        else if (entry.isSymLink())
            report.notRestored << name + ": eine Verknüpfung, keine Sicherungsdatei";
        else if (entry.isDir())
            report.notRestored << name + ": ein Ordner";
        else if (!entry.isFile())
            report.notRestored << name + ": keine gewöhnliche Datei";
        else
            files << name;
    }
    if (files.isEmpty())
        throw std::runtime_error(
            QString("Der gewählte Ordner enthält keine Sicherungsdateien:\n%1\n\nBitte wählen Sie einen Ordner "
                    "„backup_date_…“ mit den .dump-Dateien. Es wurde nichts verändert.")
                .arg(QDir::toNativeSeparators(folder))
                .toStdString());
}

// What pg_restore read of the file decides: a file it cannot read, or a
// second dump of one database, refuses the folder; a dump of a database that
// is not the program's, or under another name than its database's, is
// named; every other one is restored.
void DatabaseRestore::takeFile(const QString &file, const ProgramRun &check)
{
    static const QRegularExpression header("^;\\s+dbname: (.*)$", QRegularExpression::MultilineOption);
    const QString database = check.succeeded ? header.match(check.output).captured(1).trimmed() : QString();
    if (database.isEmpty()) {
        qCritical() << "Restore check failed for" << file << ":" << check.errors;
        notBegun(unreadable(file, pathOf(file), check, programs));
    }
    if (fileOf.contains(database))
        notBegun(QString("Die Dateien „%1“ und „%2“ enthalten beide die Datenbank „%3“; es ist nicht klar, "
                         "welche gilt.")
                     .arg(fileOf[database], file, database));
    fileOf[database] = file;
    if (database != systemDatabaseName() && !isPracticeDatabaseName(database))
        report.notRestored
            << QString("%1: enthält die Datenbank „%2“, die keine Datenbank des Programms ist").arg(file, database);
    else if (file != database + ".dump")
        report.notRestored << QString("%1: enthält die Datenbank „%2“; eine Sicherung des Programms hieße „%2.dump“")
                                  .arg(file, database);
    else
        dumps.append({file, database});
}

void DatabaseRestore::startOnServer()
{
    try {
        holdRegistry();
        readServerDatabases();
        removeLeftovers();
        readLiveRegistry();
    } catch (const std::runtime_error &e) {
        qCritical() << "Restore: could not start on the database server:" << errorText(e);
        notBegun(errorText(e).trimmed());
    }
}

void DatabaseRestore::holdRegistry()
{
    // None of the program's own sessions may keep a database open that is
    // about to be replaced.
    removeAllConnections();
    server.emplace();
    server->claims().holdRegistry();
}

void DatabaseRestore::readServerDatabases()
{
    // Leftovers of cut-off work (all "tarv-…") count for nothing.
    for (const ServerDatabase &database : server->databases())
        onServer.insert(database.name);
    if (onServer.contains(systemDatabaseName()))
        liveSystem.emplace(server->server(), systemDatabaseName());
}

void DatabaseRestore::removeLeftovers()
{
    removeLeftoverRegistrations(*server, liveSystem ? liveSystem->database() : QSqlDatabase());
}

void DatabaseRestore::readLiveRegistry()
{
    if (liveSystem)
        live = registrationsIn(liveSystem->database());
    for (const Registration &row : live)
        if (isPracticeDatabaseName(row.databaseName))
            registered.insert(row.databaseName);
}

QList<DatabaseRestore::Registration> DatabaseRestore::registrationsIn(const QSqlDatabase &systemDatabase)
{
    QList<Registration> rows;
    QSqlQuery query = execDirect("SELECT id, bezeichnung, paket, modul, database_name FROM qs_databases ORDER BY id",
                                 "Die Liste der Praxisdatenbanken konnte nicht gelesen werden: ", systemDatabase);
    while (query.next())
        rows.append({query.value(0).toInt(), query.value(1).toString(), query.value(2).toString(),
                     query.value(3).toString(), query.value(4).toString()});
    return rows;
}

DatabaseRestore::Failed DatabaseRestore::failure(const QString &heading, const QString &why)
{
    const QString text = QString("%1\n\n%2\n\n%3").arg(heading, why, nothingChanged);
    qCritical() << text;
    return Failed(text.toStdString());
}

DatabaseRestore::Failed DatabaseRestore::failureAt(const QString &file, const QString &why)
{
    return failure(QString("Die Wiederherstellung ist bei der Datei „%1“ fehlgeschlagen:").arg(file), why);
}

void DatabaseRestore::dropPrepared()
{
    // No session of ours may keep a database from being dropped.
    restoredSystemSession.reset();
    if (!server)
        return;
    for (const QString &restored : prepared) {
        try {
            server->runRetryingAfterRestart([&] { server->drop(restored); });
        } catch (const std::runtime_error &e) {
            qCritical() << "Restore: the unfinished database" << restored << "could not be dropped:" << errorText(e);
        }
    }
}

void DatabaseRestore::discardPrepared()
{
    // Nothing of the run stays: neither the dump still waiting for its
    // check nor the databases already taken over.
    pending.reset();
    dropPrepared();
    qInfo() << "Restoration end";
}

QString DatabaseRestore::stoppedText()
{
    return "Sie haben die Wiederherstellung abgebrochen.\n\n" + nothingChanged;
}

void DatabaseRestore::stopIfAsked()
{
    if (!stopAsked())
        return;
    qWarning() << "Restore stopped by the user";
    throw Failed(stoppedText().toStdString());
}


void DatabaseRestore::restore(const Dump &dump, const DatabaseKind &kind)
{
    stopIfAsked();
    qInfo() << QString("Restoration database '%1' started...").arg(dump.file);
    const auto tick = reporter(QString("Wiederherstellung aus „%1“").arg(dump.file));
    tick();
    std::unique_ptr<DatabaseIntake> intake;
    try {
        intake = std::make_unique<DatabaseIntake>(*server, server->unusedName(WorkDatabase::Restore), kind);
    } catch (const std::runtime_error &e) {
        throw failureAt(dump.file, errorText(e).trimmed());
    }
    // The failure of the hand-over done while pg_restore runs: it fails the
    // whole restore, so pg_restore is stopped at once.
    std::optional<Failed> earlier;
    const auto stopped = watchForStop(stopAsked);
    // Restored as the intake's role, without the dump's owners and rights:
    // what it holds runs without the server's rights. Without its tablespaces
    // too: a table an administrator moved into one of its own comes back into
    // the database's own one (pg_restore's sessions start with the default
    // tablespace empty), where the role may create it.
    const auto handOverMeanwhile = [&] {
        try {
            handOverPending();
        } catch (const Failed &e) {
            earlier.emplace(e);
        }
    };
    const ProgramRun run = intake->runFillingProgram(
        {.program = programs.program("pg_restore"),
         .arguments = {"--no-owner", "--no-privileges", "--no-tablespaces", "--exit-on-error", pathOf(dump.file)},
         .tick = tick,
         .meanwhile = handOverMeanwhile,
         .watch = [&] { return earlier ? QStringLiteral("An earlier dump was refused") : stopped(); }},
        dump.database);
    ++done;
    if (earlier)
        throw *earlier;
    // Also after a run that succeeded: the user may have asked in its last
    // moments.
    stopIfAsked();
    if (!run.succeeded) {
        if (!run.processError.isEmpty())
            qCritical() << "STDERR errorString:" << run.processError;
        if (!run.errors.isEmpty())
            qCritical() << "STDERR readAllStandardError:" << run.errors;
        throw failureAt(dump.file, programMessage(run, dump.database));
    }
    if (!run.output.isEmpty())
        qDebug() << "STDOUT:" << run.output;
    pending = Pending{dump, std::move(intake)};
}

void DatabaseRestore::handOverPending()
{
    if (!pending)
        return;
    const Pending restored = std::move(*pending);
    pending.reset();
    reporter(QString("Prüfung der Wiederherstellung aus „%1“").arg(restored.dump.file))();
    // The system database's registry is read on the session of its
    // hand-over: one login less per restore.
    const bool system = restored.dump.database == systemDatabaseName();
    try {
        restored.intake->handOver(system ? &restoredSystemSession : nullptr);
    } catch (const std::runtime_error &e) {
        restoredSystemSession.reset();
        throw failureAt(restored.dump.file, errorText(e).trimmed());
    }
    prepared[restored.dump.file] = restored.intake->name();
    qInfo() << QString("Restoration database '%1' end").arg(restored.dump.file);
    if (!system)
        return;
    // The backup's registry counts only once its system database passed the
    // check.
    restoredSystem = restored.intake->name();
    try {
        backupRows = registrationsIn(restoredSystemSession->database());
    } catch (const std::runtime_error &e) {
        throw failureAt(restored.dump.file, errorText(e).trimmed());
    }
    for (const Registration &row : backupRows)
        inBackup.insert(row.databaseName);
}

// The system database first. A live practice database is replaced only when
// the live registry names it; the backup's registry may bring back only what
// the server lacks. Each dump is checked while the next one is restored.
void DatabaseRestore::prepareDumps()
{
    for (const Dump &dump : dumps)
        if (dump.database == systemDatabaseName())
            restore(dump, systemDatabaseKind());

    for (const Dump &dump : dumps) {
        if (dump.database == systemDatabaseName())
            continue;
        // Whether the backup's registry brings it back is known only once the
        // system database is taken over.
        if (!registered.contains(dump.database))
            handOverPending();
        const bool foreign = onServer.contains(dump.database);
        if (!registered.contains(dump.database) && (foreign || !inBackup.contains(dump.database))) {
            qWarning() << "Restore: skipped" << dump.file << ", its database" << dump.database
                       << "is not the program's";
            report.notRestored << QString(foreign ? "%1: die Datenbank „%2“ gibt es auf dem Server, das Programm hat "
                                                    "sie aber nicht angemeldet; sie bleibt, wie sie ist"
                                                  : "%1: das Programm hat die Datenbank „%2“ nicht angemeldet")
                                      .arg(dump.file, dump.database);
            continue;
        }
        restore(dump, practiceDatabaseKind());
        restoredNames.insert(dump.database);
    }
    handOverPending();
}

// The restored registry names only databases that are the program's after
// the restore, and keeps today's registrations of databases the backup does
// not know.
void DatabaseRestore::writeRegistry()
{
    if (restoredSystem.isEmpty()) {
        // Without a registry of its own the folder keeps today's, and every
        // practice it restores nothing of keeps today's data.
        for (const Registration &row : live)
            if (registered.contains(row.databaseName) && !restoredNames.contains(row.databaseName))
                nameWithoutDump(row);
        return;
    }
    try {
        const QSqlDatabase connection = restoredSystemSession->database();
        Transaction transaction(connection);
        for (const Registration &row : backupRows) {
            QString why;
            if (!isPracticeDatabaseName(row.databaseName))
                why = "kein gültiger Datenbankname";
            else if (restoredNames.contains(row.databaseName))
                continue;
            else if (!onServer.contains(row.databaseName))
                why = "der Ordner enthält keine Sicherung dieser Datenbank";
            else if (registered.contains(row.databaseName)) {
                nameWithoutDump(row);
                continue;
            } else {
                why = "die Datenbank gibt es auf dem Server, sie gehört aber nicht zum Programm";
            }
            execPrepared("DELETE FROM qs_databases WHERE id = :id", {{":id", row.id}}, QString(), connection);
            report.registrations
                << QString("%1 nicht übernommen: %2").arg(shown(row.bezeichnung, row.databaseName), why);
        }
        for (const Registration &row : live) {
            if (!isPracticeDatabaseName(row.databaseName) || inBackup.contains(row.databaseName)
                || !onServer.contains(row.databaseName))
                continue;
            execPrepared("INSERT INTO qs_databases (bezeichnung, paket, modul, database_name) VALUES "
                         "(:bezeichnung, :paket, :modul, :database_name)",
                         {{":bezeichnung", row.bezeichnung},
                          {":paket", row.paket},
                          {":modul", row.modul},
                          {":database_name", row.databaseName}},
                         QString(), connection);
            inBackup.insert(row.databaseName);
            report.registrations << QString("%1 bleibt angemeldet; die Sicherung kennt diese Anmeldung nicht")
                                        .arg(shown(row.bezeichnung, row.databaseName));
        }
        transaction.commit();
    } catch (const std::runtime_error &e) {
        throw failureAt(fileOf[systemDatabaseName()], errorText(e).trimmed());
    }
    // The swap ends every session on the databases it moves.
    restoredSystemSession.reset();
}

// A backup cut off before the practice's dump was written: the practice
// keeps today's data and its registration, and the user is told that it is
// not at the backup's state.
void DatabaseRestore::nameWithoutDump(const Registration &row)
{
    qWarning() << "Restore: the folder holds no dump of the registered database" << row.databaseName
               << "- it stays as it is";
    report.registrations << QString("%1 nicht wiederhergestellt: der Ordner enthält keine Sicherung dieser Datenbank; "
                                    "sie bleibt, wie sie ist")
                                .arg(shown(row.bezeichnung, row.databaseName));
}

// All at once, in the folder's order; what was decided at the start must
// still hold.
void DatabaseRestore::swap()
{
    // A practice as the user knows it: by today's registry, else by the
    // backup's for one that comes back.
    QMap<QString, QString> practices;
    for (const QList<Registration> &rows : {backupRows, live})
        for (const Registration &row : rows)
            practices.insert(row.databaseName, row.bezeichnung);
    QList<Replacement> replacements;
    for (const Dump &dump : dumps) {
        if (!prepared.contains(dump.file))
            continue;
        const QString shownAs = dump.database == systemDatabaseName()
                                    ? QString("die Systemdatenbank „%1“").arg(dump.database)
                                : practices.contains(dump.database)
                                    ? "die Datenbank der Praxis " + shown(practices[dump.database], dump.database)
                                    : QString();
        replacements.append({prepared[dump.file], dump.database, onServer.contains(dump.database), shownAs});
    }
    reporter("Die wiederhergestellten Datenbanken werden eingesetzt")();
    const QString heading = QStringLiteral("Die wiederhergestellten Datenbanken konnten nicht eingesetzt werden:");
    try {
        // The claim keeps the program's workstations away, not a person
        // changing the registry by hand.
        QSet<QString> stillRegistered;
        if (liveSystem)
            for (const Registration &row : registrationsIn(liveSystem->database()))
                stillRegistered.insert(row.databaseName);
        // The swap ends every session on the databases it moves.
        liveSystem.reset();
        for (const QString &name : restoredNames)
            if (registered.contains(name) && !stillRegistered.contains(name))
                throw std::runtime_error(QString("Die Datenbank „%1“ wurde während der Wiederherstellung abgemeldet.")
                                             .arg(name)
                                             .toStdString());
        replaced = server->swap(replacements);
    } catch (const SwapInDoubt &e) {
        const QString text =
            QString("Die Verbindung zum Datenbankserver brach ab, als die wiederhergestellten Datenbanken eingesetzt "
                    "wurden. Ob sie eingesetzt sind, konnte Tarv danach nicht feststellen: %1\n\nBitte starten Sie "
                    "Tarv neu, sobald der Datenbankserver wieder erreichbar ist, und prüfen Sie, ob die Daten den "
                    "Stand der Sicherung oder den bisherigen Stand zeigen; es gilt der eine oder der andere, nie ein "
                    "Gemisch.")
                .arg(QString::fromUtf8(e.what()));
        qCritical() << text;
        throw std::runtime_error(text.toStdString());
    } catch (const std::runtime_error &e) {
        throw failure(heading, errorText(e).trimmed());
    }
    if (server->swapConfirmedAfterFailure())
        report.remarks << "Die Verbindung zum Datenbankserver brach beim Einsetzen der wiederhergestellten Datenbanken "
                          "ab; Tarv hat danach beim Server nachgefragt: alle sind eingesetzt.";
}

void DatabaseRestore::dropReplaced()
{
    ++done;
    for (const QString &old : replaced) {
        try {
            server->drop(old);
        } catch (const std::runtime_error &e) {
            // Gone with the next start or intake.
            qCritical() << "Restore: the replaced database" << old << "could not be dropped:" << errorText(e);
        }
    }
}

#include "databaserestore.h"

#include "backuprepository.h"
#include "databaseconnection.h"
#include "databaseintake.h"
#include "localserver.h"
#include "messagebox.h"
#include "practicedatabasekind.h"
#include "programmessage.h"
#include "programrun.h"
#include "qsdatabaserepository.h"
#include "serverdatabases.h"
#include "sqlhelpers.h"
#include "systemdatabase.h"
#include "transaction.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace {

const QString nothingChanged = QStringLiteral("Es wurde keine Datenbank verändert.");

[[noreturn]] void notBegun(const QString &why)
{
    const QString text = QString("Die Wiederherstellung wurde nicht begonnen: %1\n\n%2").arg(why, nothingChanged);
    qCritical() << text;
    throw std::runtime_error(text.toStdString());
}

// One row of a registry of practice databases.
struct Registration
{
    int id = 0;
    QString bezeichnung;
    QString paket;
    QString modul;
    QString databaseName;
};

QList<Registration> registrationsIn(const DatabaseServer &server, const QString &systemDatabase)
{
    QList<Registration> rows;
    ScopedServerConnection connection(server, systemDatabase);
    QSqlQuery query = execDirect("SELECT id, bezeichnung, paket, modul, database_name FROM qs_databases ORDER BY id",
                                 QString(), connection.database());
    while (query.next())
        rows.append({query.value(0).toInt(), query.value(1).toString(), query.value(2).toString(),
                     query.value(3).toString(), query.value(4).toString()});
    return rows;
}

QString shown(const Registration &row)
{
    return QString("„%1“ (%2)").arg(row.bezeichnung, row.databaseName);
}

// A dump of the folder, and the database it holds.
struct Dump
{
    QString file;
    QString database;
};

} // namespace

QString RestoreReport::text() const
{
    QString text;
    if (!notRestored.isEmpty())
        text += "Nicht wiederhergestellt:\n- " + notRestored.join("\n- ");
    if (!registrations.isEmpty())
        text += QString(text.isEmpty() ? "" : "\n\n") + "Angemeldete Datenbanken:\n- " + registrations.join("\n- ");
    return text;
}

DatabaseRestore::DatabaseRestore(const QString &folder, const BackupProgress &progress)
    : folder(folder), progress(progress)
{
}

RestoreReport DatabaseRestore::run()
{
    const QDir dir(folder);
    if (!dir.exists())
        throw std::runtime_error("Das Verzeichnis des Backups existiert nicht.");
    RestoreReport report;

    // Only plain files are dumps the program wrote; anything else is named.
    QStringList files;
    for (const QFileInfo &entry : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                        | QDir::NoDotAndDotDot,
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

    const int total = int(files.size()) * 2 + 1;
    int done = 0;
    auto step = [&](const QString &text) {
        const int at = done;
        return [this, text, at, total] {
            if (progress)
                progress(text, at, total);
        };
    };
    auto pathOf = [&](const QString &file) { return QDir::toNativeSeparators(folder) + QDir::separator() + file; };
    const QString pgRestore = localServerProgram("pg_restore");

    // Every file is read before anything is touched: a file that is no dump
    // or two dumps of one database stop the restore while nothing changed.
    QList<Dump> dumps;
    QMap<QString, QString> fileOf; // database -> file
    for (const QString &file : files) {
        const auto tick = step(QString("Prüfung der Datei „%1“").arg(file));
        tick();
        const ProgramRun check = runProgram({.program = pgRestore,
                                             .arguments = {"--list", pathOf(file)},
                                             .environment = postgresClientEnvironment(),
                                             .timeoutMs = 60000,
                                             .tick = tick});
        ++done;
        static const QRegularExpression header("^;\\s+dbname: (.*)$", QRegularExpression::MultilineOption);
        const QString database = check.succeeded ? header.match(check.output).captured(1).trimmed() : QString();
        if (database.isEmpty()) {
            qCritical() << "Restore check failed for" << file << ":" << check.errors;
            notBegun(QString("Die Datei „%1“ ist keine gültige Sicherung.\n\n%2")
                         .arg(file, check.succeeded ? QStringLiteral("Sie nennt keine Datenbank.")
                                                    : programMessage(check)));
        }
        if (fileOf.contains(database))
            notBegun(QString("Die Dateien „%1“ und „%2“ enthalten beide die Datenbank „%3“; es ist nicht klar, "
                             "welche gilt.")
                         .arg(fileOf[database], file, database));
        fileOf[database] = file;
        if (database != systemDatabaseName() && !isPracticeDatabaseName(database))
            report.notRestored << QString("%1: enthält die Datenbank „%2“, die keine Datenbank des Programms ist")
                                      .arg(file, database);
        else if (file != database + ".dump")
            report.notRestored << QString("%1: enthält die Datenbank „%2“; eine Sicherung des Programms hieße „%2.dump“")
                                      .arg(file, database);
        else
            dumps.append({file, database});
    }

    // None of the program's own sessions may keep a database open that is
    // about to be replaced.
    removeAllConnections();

    std::optional<ServerDatabases> server;
    QList<Registration> live;
    // The databases on the server before anything of the restore is made.
    QSet<QString> onServer;
    try {
        server.emplace();
        removeLeftoverRegistrations(*server);
        for (const QString &name : readColumn(execDirect("SELECT datname FROM pg_database", QString(),
                                                         server->database())))
            onServer.insert(name);
        if (onServer.contains(systemDatabaseName()))
            live = registrationsIn(server->server(), systemDatabaseName());
    } catch (const std::runtime_error &e) {
        qCritical() << "Restore: the database server could not be reached:" << errorText(e);
        notBegun(errorText(e).trimmed());
    }
    QSet<QString> registered;
    for (const Registration &row : live)
        if (isPracticeDatabaseName(row.databaseName))
            registered.insert(row.databaseName);

    // What is restored so far, by file; dropped again unless it takes its
    // place.
    QMap<QString, QString> prepared;
    auto failure = [&](const QString &heading, const QString &why) {
        for (const QString &restored : prepared) {
            try {
                server->drop(restored);
            } catch (const std::runtime_error &e) {
                qCritical() << "Restore: the unfinished database" << restored << "could not be dropped:"
                            << errorText(e);
            }
        }
        const QString text = QString("%1\n\n%2\n\n%3").arg(heading, why, nothingChanged);
        qCritical() << text;
        qInfo() << "Restoration end";
        return std::runtime_error(text.toStdString());
    };
    auto failedAt = [](const QString &file) {
        return QString("Die Wiederherstellung ist bei der Datei „%1“ fehlgeschlagen:").arg(file);
    };
    // Restores a dump into a new database, which is taken over only when it
    // holds what the program makes of its kind.
    auto restore = [&](const Dump &dump, const DatabaseKind &kind) {
        qInfo() << QString("Restoration database '%1' started...").arg(dump.file);
        const auto tick = step(QString("Wiederherstellung aus „%1“").arg(dump.file));
        tick();
        std::optional<DatabaseIntake> intake;
        try {
            intake.emplace(*server, server->unusedName("restore"), kind);
        } catch (const std::runtime_error &e) {
            throw failure(failedAt(dump.file), errorText(e).trimmed());
        }
        // Restored as the intake's role, without the dump's owners and
        // rights: what it holds runs without the server's rights.
        const ProgramRun run = runProgram({.program = pgRestore,
                                           .arguments = intake->clientArguments()
                                                        + QStringList{"--no-owner", "--no-privileges",
                                                                      "--exit-on-error", pathOf(dump.file)},
                                           .environment = intake->clientEnvironment(),
                                           .tick = tick,
                                           .watch = [&] { return intake->lockWaitExceeded(dump.database); }});
        ++done;
        if (!run.succeeded) {
            if (!run.processError.isEmpty())
                qCritical() << "STDERR errorString:" << run.processError;
            if (!run.errors.isEmpty())
                qCritical() << "STDERR readAllStandardError:" << run.errors;
            throw failure(failedAt(dump.file), programMessage(run, dump.database));
        }
        if (!run.output.isEmpty())
            qDebug() << "STDOUT:" << run.output;
        try {
            intake->handOver();
        } catch (const std::runtime_error &e) {
            throw failure(failedAt(dump.file), errorText(e).trimmed());
        }
        prepared[dump.file] = intake->name();
        qInfo() << QString("Restoration database '%1' end").arg(dump.file);
        return intake->name();
    };

    // The backup's registry counts only once its system database passed the
    // check.
    QList<Registration> backupRows;
    QString restoredSystem;
    for (const Dump &dump : dumps) {
        if (dump.database != systemDatabaseName())
            continue;
        restoredSystem = restore(dump, systemDatabaseKind());
        try {
            backupRows = registrationsIn(server->server(), restoredSystem);
        } catch (const std::runtime_error &e) {
            throw failure(failedAt(dump.file), errorText(e).trimmed());
        }
    }
    QSet<QString> inBackup;
    for (const Registration &row : backupRows)
        inBackup.insert(row.databaseName);

    // A live practice database is replaced only when the live registry names
    // it; the backup's registry may bring back only what the server lacks.
    QSet<QString> restoredNames;
    for (const Dump &dump : dumps) {
        if (dump.database == systemDatabaseName())
            continue;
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

    // The restored registry names only databases that are the program's
    // after the restore, and keeps today's registrations of databases the
    // backup does not know.
    if (!restoredSystem.isEmpty()) {
        try {
            ScopedServerConnection connection(server->server(), restoredSystem);
            Transaction transaction(connection.database());
            for (const Registration &row : backupRows) {
                QString why;
                if (!isPracticeDatabaseName(row.databaseName))
                    why = "kein gültiger Datenbankname";
                else if (restoredNames.contains(row.databaseName))
                    continue;
                else if (!onServer.contains(row.databaseName))
                    why = "der Ordner enthält keine Sicherung dieser Datenbank";
                else if (registered.contains(row.databaseName))
                    continue;
                else
                    why = "die Datenbank gibt es auf dem Server, sie gehört aber nicht zum Programm";
                execPrepared("DELETE FROM qs_databases WHERE id = :id", {{":id", row.id}}, QString(),
                             connection.database());
                report.registrations << QString("%1 nicht übernommen: %2").arg(shown(row), why);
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
                             QString(), connection.database());
                inBackup.insert(row.databaseName);
                report.registrations << QString("%1 bleibt angemeldet; die Sicherung kennt diese Anmeldung nicht")
                                            .arg(shown(row));
            }
            transaction.commit();
        } catch (const std::runtime_error &e) {
            throw failure(failedAt(fileOf[systemDatabaseName()]), errorText(e).trimmed());
        }
    }

    // All at once, in the folder's order.
    QList<QPair<QString, QString>> replacements;
    for (const Dump &dump : dumps)
        if (prepared.contains(dump.file))
            replacements.append({prepared[dump.file], dump.database});
    step("Die wiederhergestellten Datenbanken werden eingesetzt")();
    QStringList replaced;
    try {
        replaced = server->swap(replacements);
    } catch (const std::runtime_error &e) {
        throw failure("Die wiederhergestellten Datenbanken konnten nicht eingesetzt werden:", errorText(e).trimmed());
    }
    for (const QString &old : replaced) {
        try {
            server->drop(old);
        } catch (const std::runtime_error &e) {
            // Gone with the next start or intake.
            qCritical() << "Restore: the replaced database" << old << "could not be dropped:" << errorText(e);
        }
    }
    std::sort(report.notRestored.begin(), report.notRestored.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    qInfo() << "Restoration end";
    return report;
}

// Dump and restore of the databases with the PostgreSQL programs.
#include "backuprepository.h"

#include "answerlimit.h"
#include "constants.h"
#include "databaseconnection.h"
#include "databaseintake.h"
#include "files.h"
#include "localserver.h"
#include "nameclaims.h"
#include "practicedatabasekind.h"
#include "programoutput.h"
#include "programrun.h"
#include "qsdatabaseservice.h"
#include "serverdatabases.h"
#include "serverfailure.h"
#include "servertexts.h"
#include "serverversion.h"
#include "sqlhelpers.h"
#include "systemdatabase.h"
#include "watchedprogram.h"
#include "workbeside.h"
#include "workprogress.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>

#include <fcntl.h>
#include <linux/limits.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// A dump holds every patient's data: only the owner may read it.
constexpr QFile::Permissions ownerFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Set beside the window, where the work runs, and read on its thread.
std::atomic_bool &running()
{
    static std::atomic_bool value = false;
    return value;
}

// One backup or restore at a time: the progress display keeps the event loop
// turning, so a second request could otherwise arrive in the middle of one.
class RunGuard
{
public:
    RunGuard()
    {
        if (running().exchange(true))
            throw std::runtime_error("Eine Sicherung oder Wiederherstellung läuft bereits.");
    }
    ~RunGuard() { running() = false; }
    RunGuard(const RunGuard &) = delete;
    RunGuard &operator=(const RunGuard &) = delete;
};

// Tells the progress function, when there is one, about a fixed step.
std::function<void()> reporter(const WorkProgress &progress, const QString &step, int done, int total)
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

// Why a restore would refuse the database's dump, checked on db as the
// restore checks what it takes in; empty when it would take it.
QString refusalOf(const DatabaseServer &server, const QString &name, const QSqlDatabase &db)
{
    const DatabaseKind &kind = name == systemDatabaseName() ? systemDatabaseKind() : practiceDatabaseKind();
    const DatabaseFindings findings = inspectDatabase(server, kind, db, false);
    return findings.isEmpty() ? QString()
                              : "Eine Wiederherstellung würde diese Sicherung ablehnen. " + findings.refusal(kind);
}

// Flushes a folder's entries to the disk. Some filesystems cannot flush a
// folder at all and answer EINVAL: the folder then counts as flushed, or
// every backup there would fail.
bool flushFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool flushed = ::fsync(fd) == 0;
    const int why = errno;
    ::close(fd);
    if (!flushed && why == EINVAL) {
        qWarning() << "The filesystem of" << folder << "cannot flush a folder; it counts as flushed";
        return true;
    }
    errno = why;
    return flushed;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// An open file description's lock on the whole file: held until its last
// handle closes, and refused while another description holds a conflicting
// one, in this process or another, whatever the clocks say.
bool lockWhole(int fd, short type)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Whether a lock was refused because the file system takes none (a network
// share without lock support), not because another holds one.
bool takesNoLocks(int error)
{
    return error == ENOLCK || error == EOPNOTSUPP;
}

// The extended attribute of a stopped backup's folder that names the files
// in it the backup did not write, NUL after each: a later backup's clean-up
// leaves them, also one under the hidden name of a dump. It goes with the
// folder, so that every workstation backing up there reads it.
constexpr char foreignAttribute[] = "user.tarv.foreign";

// Names the files in the folder's attribute; the system's reason (for the
// log) when it cannot, else empty.
QString nameForeign(const QString &folder, const QStringList &names)
{
    QByteArray value;
    for (const QString &name : names)
        value += QFile::encodeName(name) + '\0';
    if (::lsetxattr(QFile::encodeName(folder).constData(), foreignAttribute, value.constData(), value.size(), 0) == 0)
        return QString();
    return englishSystemError(errno);
}

// The files a stopped backup named as not its own in its folder; none where
// the folder has no such attribute or cannot tell.
QSet<QString> namedForeign(const QString &folder)
{
    QByteArray value(XATTR_SIZE_MAX, '\0');
    const ssize_t size =
        ::lgetxattr(QFile::encodeName(folder).constData(), foreignAttribute, value.data(), value.size());
    QSet<QString> names;
    if (size > 0)
        for (const QByteArray &name : value.first(size).split('\0'))
            if (!name.isEmpty())
                names.insert(QFile::decodeName(name));
    return names;
}

// The dump of one database, written whole or not at all: pg_dump writes it
// under a hidden name, which a restore does not take for a dump, and it
// takes its own name only once it is whole. A backup cut off leaves nothing
// that passes for a dump. While it is written, the run holds a lock on it:
// another run's clean-up leaves alone what it cannot lock (pg_dump ends
// with the run that started it). A folder that takes no locks is written
// to without one: no clean-up can lock the file there either.
class DumpFile
{
public:
    explicit DumpFile(const QString &path)
        : path(path), part(QFileInfo(path).dir().filePath("." + QFileInfo(path).fileName() + ".part"))
    {
    }
    ~DumpFile()
    {
        if (!committed && handle >= 0 && stillHere())
            QFile::remove(part);
        if (handle >= 0)
            ::close(handle);
    }
    DumpFile(const DumpFile &) = delete;
    DumpFile &operator=(const DumpFile &) = delete;

    // Makes the hidden file, private and locked, for pg_dump to write; why
    // not, else empty. Another run's clean-up may remove it between its
    // making and its lock: it is then made again.
    QString create()
    {
        QString why;
        // The reason the system gave for refusing the lock, if it did.
        QString refused;
        for (int attempt = 0; attempt < 3; ++attempt) {
            handle =
                ::open(QFile::encodeName(part).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (handle < 0) {
                // The reason of an earlier try stays the one told.
                if (why.isEmpty())
                    why = QString::fromLocal8Bit(strerror(errno));
                break;
            }
            if (lockWhole(handle, F_WRLCK)) {
                if (stillHere())
                    return QString();
                why = QStringLiteral("removed before it was locked");
            } else if (const int error = errno; takesNoLocks(error)) {
                // The file is the run's: it is written, and removed by the
                // run when its dump fails.
                qWarning().noquote() << QString("The backup folder takes no file locks (%1): %2 is written without one")
                                            .arg(QString::fromLocal8Bit(strerror(error)), part);
                if (stillHere())
                    return QString();
                why = QStringLiteral("removed before it was written");
            } else {
                why = refused = QString::fromLocal8Bit(strerror(error));
                // Made by this run and not locked (another run's clean-up
                // looked at it meanwhile): removed, so that it can be made
                // again.
                if (stillHere())
                    ::unlink(QFile::encodeName(part).constData());
            }
            qWarning().noquote() << QString("Could not lock %1 (%2)").arg(part, why)
                                        + (attempt < 2 ? "; it is tried again" : "");
            ::close(handle);
            handle = -1;
        }
        qCritical().noquote() << QString("Could not make and lock %1: %2").arg(part, why);
        // A refused lock says nothing of the room left in the folder.
        if (!refused.isEmpty())
            return QString("Die Sicherungsdatei „%1“ konnte im Ordner %2 nicht gesperrt werden (Meldung des Systems: "
                           "%3). Bitte prüfen Sie den Backup-Ordner und starten Sie die Sicherung noch einmal.")
                .arg(QFileInfo(path).fileName(), QDir::toNativeSeparators(QFileInfo(path).absolutePath()), refused);
        return incompleteFileText(path);
    }

    // Where pg_dump writes it.
    const QString &writing() const { return part; }
    // Whether the written file took the dump's name.
    bool named() const { return committed; }

    // Gives the written file its name; why not, else empty. The file is on
    // the disk before it takes its name, and the name is on the disk before
    // the dump counts as saved: a power cut leaves either the whole dump or
    // no dump of that name. The file is flushed through the run's own
    // handle, which may write: a network share's client skips the flush of
    // a handle that may only read.
    QString commit()
    {
        if (!stillHere()) {
            qCritical() << "The dump" << part << "was removed while it was written";
            return QStringLiteral("Die Sicherungsdatei wurde entfernt, während sie geschrieben wurde.");
        }
        struct stat written;
        if (::fstat(handle, &written) != 0 || written.st_size == 0)
            return QStringLiteral("Die Sicherungsdatei ist leer.");
        if (::fsync(handle) != 0) {
            qCritical() << "Could not flush the dump" << part << "to the disk:" << strerror(errno);
            return incompleteFileText(path);
        }
        committed = QFile::rename(part, path);
        if (!committed)
            return incompleteFileText(path);
        const QString folder = QFileInfo(path).absolutePath();
        if (flushFolder(folder))
            return QString();
        // Its name may not be on the disk: it is not saved, and no file of
        // that name says otherwise.
        qCritical() << "Could not flush the backup folder" << folder << "to the disk:" << strerror(errno);
        QFile::remove(path);
        return QString("Der Backup-Ordner %1 konnte nach dem Schreiben der Sicherungsdatei nicht auf den Datenträger "
                       "geschrieben werden; die Sicherungsdatei ist nicht gespeichert. Bitte prüfen Sie den "
                       "Datenträger des Backup-Ordners.")
            .arg(QDir::toNativeSeparators(folder));
    }

    // Why pg_dump could not write it whole when the folder takes no more of
    // it (its disk is full, or the file may grow no larger), else empty:
    // told by the folder itself, whatever language pg_dump speaks.
    QString folderFull() const
    {
        QFile file(part);
        if (!file.exists())
            return QString();
        const QByteArray more(64 * 1024, '\0');
        if (file.open(QIODevice::Append) && file.write(more) == more.size() && file.flush())
            return QString();
        qCritical() << "The backup folder takes no more of" << part << ":" << file.errorString();
        return incompleteFileText(path);
    }

    // The hidden file of the database's dump.
    static QString partName(const QString &database) { return "." + database + ".dump.part"; }

    // Removes the hidden file a dump cut off (killed, a power cut) left: it
    // holds patient data and never becomes a dump. Only a plain file of this
    // user that no run holds, as a run holds the file it writes; nothing a
    // link points to, and no special file. Where the folder takes no locks,
    // a run at work cannot be told from one cut off: the file stays.
    static void removeLeftOver(const QString &path)
    {
        const QByteArray native = QFile::encodeName(path);
        struct stat entry;
        if (::lstat(native.constData(), &entry) != 0 || !S_ISREG(entry.st_mode) || entry.st_uid != ::geteuid())
            return;
        const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat opened;
        struct stat now;
        if (::fstat(fd, &opened) == 0 && sameFile(entry, opened)) {
            if (!lockWhole(fd, F_RDLCK)) {
                if (const int error = errno; takesNoLocks(error))
                    qWarning().noquote() << QString("Left %1: the backup folder takes no file locks (%2), so whether "
                                                    "the backup that wrote it is over cannot be told")
                                                .arg(path, QString::fromLocal8Bit(strerror(error)));
            } else if (::lstat(native.constData(), &now) == 0 && sameFile(now, opened)) {
                if (::unlink(native.constData()) == 0)
                    qInfo() << "Removed" << path << "left by a backup that was cut off";
                else
                    qWarning() << "Could not remove" << path << "left by a backup that was cut off:" << strerror(errno);
            }
        }
        ::close(fd);
    }

private:
    // Whether the hidden name still names the file the run writes.
    bool stillHere() const
    {
        struct stat named;
        struct stat held;
        return handle >= 0 && ::stat(QFile::encodeName(part).constData(), &named) == 0 && ::fstat(handle, &held) == 0
               && sameFile(named, held);
    }

    const QString path;
    const QString part;
    int handle = -1;
    bool committed = false;
};

// Whether a restore would take the dump of a database, checked while
// pg_dump writes it: a dump a restore would refuse would make the whole
// folder one that cannot be restored. On a session of its own beside the
// backup's thread, so that the program's watch and the user's stop go on
// while the check waits for the server (a database locked by another
// session, a network gone silent).
class RestoreCheck
{
public:
    // noCheck: why no database can be checked on this server at all, said
    // once for the whole backup.
    RestoreCheck(const DatabaseServer &server, const QString &name, QString &noCheck)
        : server(server), name(name), noCheck(noCheck)
    {
    }
    RestoreCheck(const RestoreCheck &) = delete;
    RestoreCheck &operator=(const RestoreCheck &) = delete;

    // Always on a session of its own, also for the database the watcher is
    // on: a check that waits for a lock there would hold the backup's stop.
    void start()
    {
        if (!noCheck.isEmpty())
            return;
        checking.emplace([this] {
            ScopedServerConnection connection(server, name);
            session = sessionPid(connection.database());
            if (!ending)
                refusal = refusalOf(server, name, connection.database());
        });
    }

    // Waits for the check beside. Once the user asks to stop the backup, its
    // session is ended: it could wait on for a lock as long as pg_dump did.
    void finish(const QSqlDatabase &watcher, const StopAsked &stopAsked, const std::function<void()> &tick)
    {
        if (!checking)
            return;
        QDeadlineTimer nextAsk(0);
        try {
            checking->wait([&] {
                tick();
                if (ending || !nextAsk.hasExpired())
                    return;
                if (stopAsked())
                    end(watcher);
                nextAsk.setRemainingTime(1000);
            });
        } catch (const std::runtime_error &e) {
            const auto *failure = dynamic_cast<const ServerFailure *>(&e);
            if (ending && failure && failure->trouble() == Trouble::SessionEnded)
                qInfo() << "The check of" << name << "was ended with the stopped backup";
            else
                notCheckable(e);
        }
    }

    QString refusal;   // why a restore would refuse the dump
    QString unchecked; // why it could not be checked

private:
    // Not known either way: the dump is still written, but the backup does
    // not count as a success.
    void notCheckable(const std::runtime_error &e)
    {
        unchecked = errorText(e).trimmed();
        qWarning() << "Could not check" << name << "as a restore would:" << unchecked;
        try {
            ServerDatabases(server).requireRightToCheck();
        } catch (const ServerFailure &) {
            // The server cannot be asked: its failure is told with the
            // dump's.
        } catch (const std::runtime_error &rights) {
            noCheck = errorText(rights);
        }
    }

    void end(const QSqlDatabase &watcher)
    {
        // Either the check sees this before it begins, or its session is
        // known here.
        ending = true;
        const int pid = session;
        if (pid == 0)
            return;
        try {
            const AnswerLimit limit(watchAnswerSeconds);
            terminateSessions(watcher, "pid = :pid", {{":pid", pid}},
                              "Die Prüfung einer abgebrochenen Sicherung konnte nicht beendet werden: ");
        } catch (const std::runtime_error &e) {
            qWarning() << "Could not end the check of" << name << ":" << errorText(e);
        }
    }

    const DatabaseServer &server;
    const QString name;
    QString &noCheck;
    std::optional<WorkBeside> checking;
    std::atomic_int session = 0;
    std::atomic_bool ending = false;
};

// One backup: the databases to dump and the folder, and what came of each.
class BackupRun
{
public:
    BackupRun(const BackupModel &settings, const WorkProgress &progress, const StopAsked &stopAsked)
        : settings(settings), progress(progress), stopAsked(stopAsked)
    {
    }

    void run()
    {
        try {
            backUpAll();
        } catch (const std::runtime_error &e) {
            // A stop the user asked for is carried out, also when the backup
            // failed meanwhile for another reason.
            if (!stopAsked())
                throw;
            // Logged as a failure only when it was one.
            const std::runtime_error stopped = stoppedInstead(e, BackupRepository::stoppedText());
            const QString stays = removeWritten();
            if (stays.isEmpty())
                throw stopped;
            throw std::runtime_error((BackupRepository::stoppedText() + "\n\n" + stays).toStdString());
        }
    }

private:
    void backUpAll()
    {
        stopIfAsked();
        try {
            readRegistry();
        } catch (const std::runtime_error &e) {
            // The server refused before anything was written (no connection
            // free, a login refused): the user reads that the backup failed.
            qCritical() << "Backup: the registry could not be read:" << errorText(e);
            throw std::runtime_error(("Die Sicherung ist fehlgeschlagen: " + errorText(e).trimmed()).toStdString());
        }
        // Refused before the folder is made when the workstation has no
        // pg_dump that can dump this server; the refusal says it all.
        pgDump = fittingClientPrograms(serverVersion(watcher), "Die Sicherung ist nicht möglich.").program("pg_dump");
        stopIfAsked();
        makeFolder();
        removeLeftOverParts();
        const int total = int(databases.size());
        for (int i = 0; i < total; ++i) {
            stopIfAsked();
            if (backUp(i))
                continue;
            // The program cannot run or the server is gone: the rest would
            // go the same way.
            for (int j = i + 1; j < total; ++j)
                failed << databases[j] + ": nicht ausgeführt, die Sicherung wurde abgebrochen";
            break;
        }
        // Every dump is written and checked, and the folder holds what it
        // will hold: the last moment at which a stop removes it. One asked
        // until the window says it is too late still counts.
        stopAsked.noLongerPossible();
        stopIfAsked();
        qInfo() << "Backup end";
        report();
    }

    void stopIfAsked() const
    {
        if (!stopAsked())
            return;
        qWarning() << "Backup stopped by the user";
        throw std::runtime_error(BackupRepository::stoppedText().toStdString());
    }

    // A stopped backup leaves nothing that could be taken for a backup: the
    // dumps it saved go, and its folder with them. A file of its dump cut
    // off goes with that dump. What the user reads of a folder that stays,
    // else empty.
    QString removeWritten() const
    {
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            return QString();
        for (const QString &name : saved) {
            QFile dump(folder + QDir::separator() + name + ".dump");
            if (!dump.remove())
                qWarning().noquote() << "Could not remove" << dump.fileName() << "of the stopped backup:"
                                     << dump.errorString();
        }
        if (QDir().rmdir(folder)) {
            qInfo() << "Removed the folder of the stopped backup" << folder;
            return QString();
        }
        // Files someone else put into the folder meanwhile, also under the
        // name of a dump this run did not reach, are not the backup's to
        // remove.
        QStringList own;
        QStringList foreign;
        for (const QString &entry :
             QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
            (written.contains(entry) ? own : foreign) << entry;
        const QString shown = QDir::toNativeSeparators(folder);
        if (foreign.isEmpty()) {
            qWarning() << "The folder of the stopped backup" << folder << "could not be removed";
            return QString("Der Ordner %1 konnte nicht ganz entfernt werden; bitte löschen Sie ihn, er enthält kein "
                           "vollständiges Backup.")
                .arg(shown);
        }
        qInfo().noquote() << QString("The folder of the stopped backup %1 stays: it holds files the backup did not "
                                     "write (%2)")
                                 .arg(folder, foreign.join(", "));
        QString text = QString("Der Ordner %1 bleibt bestehen, weil er Dateien enthält, die das Backup nicht "
                               "geschrieben hat: %2.")
                           .arg(shown, foreign.join(", "));
        // A later backup leaves what the folder names as not its own. Where
        // the folder cannot name them, its clean-up takes a file under the
        // hidden name of a dump for one a backup cut off left.
        QStringList mayGo;
        if (const QString why = nameForeign(folder, foreign); !why.isEmpty()) {
            const QSet<QString> parts = partNames();
            for (const QString &name : foreign)
                if (parts.contains(name))
                    mayGo << name;
            QString warning =
                QString("Could not record in the folder %1 which files the stopped backup did not write (%2)")
                    .arg(folder, why);
            if (!mayGo.isEmpty())
                warning += "; a later backup may remove " + mayGo.join(", ");
            qWarning().noquote() << warning;
        }
        if (mayGo.isEmpty())
            text += " Solche Dateien entfernt Tarv nicht.";
        else
            text += QString(" Ein späteres Backup kann davon entfernen, was den Namen einer unfertigen "
                            "Sicherungsdatei trägt: %1. Bitte verschieben Sie das an einen anderen Ort, wenn Sie es "
                            "behalten möchten.")
                        .arg(mayGo.join(", "))
                    + (mayGo.size() < foreign.size() ? " Die anderen Dateien entfernt Tarv nicht." : "");
        if (own.isEmpty())
            text += " Die Sicherungsdateien dieses Backups sind daraus entfernt.";
        else
            text += QString(" Die Sicherungsdateien %1 dieses Backups konnten nicht entfernt werden; bitte löschen Sie "
                            "sie, sie ergeben kein vollständiges Backup.")
                        .arg(own.join(", "));
        return text;
    }

    // The system database and every registered practice database, and how
    // the server lists them. Read first, so that a system database that
    // cannot be opened leaves no empty folder behind.
    void readRegistry()
    {
        databases = QStringList{systemDatabaseName()} + registeredDatabases();
        // The shared session, open on the system database now, also watches
        // the dumps: a session of its own would cost a connection on every
        // backup.
        watcher = DatabaseConnection::instance().database();
        for (const ServerDatabase &database :
             listDatabases("Die Datenbanken des Servers konnten nicht gelesen werden: ", watcher))
            onServer.insert(database.name, database);
    }

    // Asked of the shared session when it is open on the system database:
    // opening it again, as the registry's service does, costs a connection
    // on every backup. A session that does not answer is opened afresh.
    static QStringList registeredDatabases()
    {
        const QSqlDatabase shared = DatabaseConnection::instance().database();
        if (shared.isOpen() && shared.databaseName() == systemDatabaseName()) {
            try {
                return readColumn(
                    execDirect("SELECT database_name FROM qs_databases ORDER BY bezeichnung ASC", QString(), shared));
            } catch (const std::runtime_error &e) {
                qWarning() << "The shared session did not read the registry, it is opened again:" << errorText(e);
            }
        }
        QStringList names;
        QsDatabaseService registry;
        for (const QsDatabaseModel &record : registry.getAll())
            names << record.databaseName();
        return names;
    }

    // A new dated folder, private before the first dump is written into it.
    void makeFolder()
    {
        const QString base = settings.verzeichnis().isEmpty() ? defaultBackupDir() : settings.verzeichnis();
        const QDateTime start = QDateTime::currentDateTime();
        folder = QDir::toNativeSeparators(base + "/backup_date_" + start.toString("yyyy_MM_dd") + "_time_"
                                          + start.toString("HH_mm_ss_zzz"));
        if (QDir().mkpath(base) && QDir().mkdir(folder, ownerFolder)) {
            baseFolder = base;
            // The dated folder's name is on the disk before any dump in it
            // counts as saved.
            if (flushFolder(base))
                return;
            qCritical() << "Could not flush the base folder" << base << "to the disk:" << strerror(errno);
            QDir().rmdir(folder);
            throw std::runtime_error(QString("Die Sicherung ist fehlgeschlagen: Der Backup-Ordner %1 konnte nicht auf "
                                             "den Datenträger geschrieben werden. Es wurde keine Datenbank gesichert. "
                                             "Bitte prüfen Sie den Datenträger des Backup-Ordners.")
                                         .arg(QDir::toNativeSeparators(base))
                                         .toStdString());
        }
        qCritical() << "Backup folder could not be created:" << folder;
        throw std::runtime_error(
            QString("Die Sicherung ist fehlgeschlagen: Der Backup-Ordner konnte nicht angelegt "
                    "werden.\n\n%1\n\nBitte prüfen Sie das Verzeichnis in den Backup-Einstellungen.")
                .arg(folder)
                .toStdString());
    }

    // What earlier backups cut off (killed, a power cut, the program closed
    // while it ran) left in their folders: only the hidden files of the
    // program's databases' dumps that never became whole, nothing else of
    // the folder. A backup another workstation runs into the same folder
    // right now holds the files it writes, which stay, however old they
    // look, and so do the files a stopped backup named as not its own.
    void removeLeftOverParts() const
    {
        static const QRegularExpression backupFolder("^backup_date_");
        const QSet<QString> ours = partNames();
        const QDir base(baseFolder);
        for (const QString &name : base.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
            if (!backupFolder.match(name).hasMatch())
                continue;
            const QDir earlier(base.filePath(name));
            const QSet<QString> foreign = namedForeign(earlier.path());
            for (const QString &file : earlier.entryList(QDir::AllEntries | QDir::Hidden | QDir::System)) {
                if (!ours.contains(file))
                    continue;
                if (foreign.contains(file))
                    qInfo().noquote() << QString("Left %1: a stopped backup named it as a file it did not write")
                                             .arg(earlier.filePath(file));
                else
                    DumpFile::removeLeftOver(earlier.filePath(file));
            }
        }
    }

    // The hidden files of the dumps of this run's databases.
    QSet<QString> partNames() const
    {
        QSet<QString> names;
        for (const QString &name : databases)
            names.insert(DumpFile::partName(name));
        return names;
    }

    // Whether another workstation registers the database right now: its
    // registration names it in the registry and claims the name before the
    // database has it.
    bool registrationAtWork(const QString &name)
    {
        if (onServer.contains(name))
            return false;
        try {
            // Claims live in the database "postgres", where every workstation
            // takes them: a session there, only for such a name.
            ScopedServerConnection claimsSession(server, "postgres");
            NameClaims claims;
            claims.useSession(claimsSession.database());
            return !claims.tryTakeAndLetGo(name);
        } catch (const std::runtime_error &e) {
            qWarning() << "Could not ask whether" << name << "is being registered:" << errorText(e);
            return false;
        }
    }

    // A registered database the server does not have, asked again now: a
    // registration may have finished since the list was read. Not known:
    // pg_dump tells.
    bool missingOnServer(const QString &name)
    {
        if (onServer.contains(name))
            return false;
        try {
            return !databaseExists(name, QString(), watcher);
        } catch (const std::runtime_error &e) {
            qWarning() << "Could not ask whether" << name << "is on the server:" << errorText(e);
            return false;
        }
    }

    // Why the database is not dumped at all; empty when it is.
    QString notToDump(const QString &name)
    {
        // A name that is not a plain database name never reaches the program's
        // command line, where it could read as an option or a connection string.
        if (name != systemDatabaseName() && !isPracticeDatabaseName(name))
            return QString("Ungültiger Datenbankname \"%1\"").arg(name);
        if (onServer.contains(name) && !onServer[name].valid)
            return invalidDatabaseText(name);
        if (registrationAtWork(name)) {
            qWarning() << "Backup skipped" << name << ": another workstation is registering it";
            return "Ein anderer Arbeitsplatz meldet diese Praxisdatenbank gerade an; sie ist noch nicht auf dem "
                   "Datenbankserver und wurde übersprungen. Bitte sichern Sie erneut, sobald die Anmeldung "
                   "abgeschlossen ist.";
        }
        if (missingOnServer(name)) {
            qWarning() << "Backup skipped" << name << ": it is registered, but not on the server";
            return "Diese Praxisdatenbank ist angemeldet, auf dem Datenbankserver gibt es sie aber nicht; sie wurde "
                   "übersprungen.";
        }
        return QString();
    }

    // Dumps one database and checks it as a restore would. false when the
    // rest cannot be backed up either.
    bool backUp(int index)
    {
        const QString &name = databases[index];
        const int total = int(databases.size());
        const QString step = QString("Sicherung der Datenbank „%1“ (%2 von %3)").arg(name).arg(index + 1).arg(total);
        const auto tick = reporter(progress, step, index, total);
        tick();
        if (const QString why = notToDump(name); !why.isEmpty()) {
            failed << name + ": " + why;
            return true;
        }
        DumpFile dump(folder + QDir::separator() + name + ".dump");
        if (const QString why = dump.create(); !why.isEmpty()) {
            failed << name + ": " + why;
            return true;
        }
        written << DumpFile::partName(name);
        qInfo() << QString("Backup database '%1' started...").arg(name);
        RestoreCheck check(server, name, noCheck);
        // pg_dump waits for its locks as long as they last: the watch stops
        // it once one of its sessions has waited lockWaitSeconds, and the
        // next database is still backed up. It logs in as the program's
        // user, so its sessions are told apart by a name of their own. Its
        // file is private from the start.
        const ProgramRun run =
            runWatchedProgram([this] { return watcher; },
                              {.program = pgDump,
                               .arguments = postgresClientArguments(server)
                                            << "-Fc"
                                            << "-f" << dump.writing() << "-d" << postgresConnectionString(name),
                               .environment = postgresClientEnvironment(),
                               .timeoutMs = (30 + lockWaitSeconds) * 1000,
                               .privateFiles = true,
                               .tick = tick,
                               .meanwhile = [&] { check.start(); },
                               .watch = watchForStop(stopAsked)},
                              ProgramSessions::named(), name);
        check.finish(watcher, stopAsked, tick);
        if (!run.output.isEmpty())
            qCritical() << "STDOUT:" << run.output;
        if (!run.errors.isEmpty())
            qCritical() << "STDERR:" << run.errors;
        // Its file goes with the dump, unsaved.
        stopIfAsked();
        return keep(name, dump, run, check);
    }

    // Saves the dump pg_dump wrote when it is whole and a restore would take
    // it; else names why not. false when the rest cannot be backed up
    // either.
    bool keep(const QString &name, DumpFile &dump, const ProgramRun &run, const RestoreCheck &check)
    {
        if (!run.started) {
            qCritical() << "pg_dump could not be started:" << run.processError;
            failed << name + ": "
                          + QString("Das Programm pg_dump konnte nicht gestartet werden: %1").arg(run.processError);
            return false;
        }
        QString why;
        if (!run.succeeded) {
            why = dump.folderFull();
            if (why.isEmpty())
                why = run.finished || !run.stoppedBecause.isEmpty()
                          ? programMessage(run, name, server)
                          : QString("pg_dump hat die Datenbank nicht innerhalb von %1 Sekunden gesichert und wurde "
                                    "beendet.")
                                .arg(30 + lockWaitSeconds);
        } else if (!check.refusal.isEmpty()) {
            why = check.refusal;
        } else {
            why = dump.commit();
            if (dump.named())
                written << name + ".dump";
        }
        if (!why.isEmpty()) {
            qCritical() << "Backup of" << name << "failed:" << why;
            failed << name + ": " + why;
            // The server gone, which pg_dump need not say in words the
            // program knows, is asked of the server itself.
            return run.succeeded || serverReached();
        }
        qInfo() << QString("Backup database '%1' end").arg(name);
        saved << name;
        if (!check.unchecked.isEmpty() || !noCheck.isEmpty())
            notChecked << name + ": " + check.unchecked;
        return true;
    }

    bool serverReached()
    {
        try {
            ScopedServerConnection probe(server, "postgres");
            return true;
        } catch (const std::runtime_error &e) {
            qCritical() << "The database server cannot be reached any more:" << errorText(e);
            return false;
        }
    }

    // Fails, naming the databases that were not saved and why, unless every
    // dump was written and checked.
    void report() const
    {
        // The folder went while the backup worked (removed, or its drive
        // gone): nothing written there is saved.
        if (!QFileInfo(folder).isDir()) {
            qCritical() << "The backup folder" << folder << "is gone after the backup";
            throw std::runtime_error(QString("Die Sicherung ist fehlgeschlagen: Der Backup-Ordner %1 wurde während "
                                             "der Sicherung entfernt oder ist nicht mehr erreichbar. Es wurde keine "
                                             "Datenbank gesichert. Bitte prüfen Sie das Verzeichnis in den "
                                             "Backup-Einstellungen und starten Sie die Sicherung noch einmal.")
                                         .arg(folder)
                                         .toStdString());
        }
        if (failed.isEmpty() && notChecked.isEmpty())
            return;
        qCritical() << "Backup failed for" << failed.size() << "of" << databases.size() << "databases,"
                    << notChecked.size() << "not checked";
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
        text += QString("\n\nGesichert: %1\n\nBackup-Ordner: %2").arg(listOrNone(saved), folder);
        // A restore of such a folder keeps today's list of practice
        // databases.
        if (!saved.contains(systemDatabaseName()))
            text += QString("\n\nDer Backup-Ordner enthält keine Sicherung der Systemdatenbank „%1“ mit der Liste der "
                            "Praxisdatenbanken.")
                        .arg(systemDatabaseName());
        throw std::runtime_error(text.toStdString());
    }

    const BackupModel &settings;
    const WorkProgress &progress;
    const StopAsked &stopAsked;
    const DatabaseServer server = currentDatabaseServer();
    QStringList databases;
    // The session on the server which watches the dumps: the shared one.
    QSqlDatabase watcher;
    QString pgDump;
    QMap<QString, ServerDatabase> onServer;
    QString baseFolder;
    QString folder;
    // The names of the files this run made in its folder.
    QSet<QString> written;

    QStringList saved;
    QStringList failed;     // "name: reason"
    QStringList notChecked; // saved, but the check could not run: "name: reason"
    // Why no database can be checked on this server at all, said once.
    QString noCheck;
};

} // namespace

bool BackupRepository::isRunning()
{
    return running();
}

void removeAllConnections()
{
    // The shared connection's handle goes first: a connection still held is
    // only half removed, and Qt says so.
    DatabaseConnection::instance().release();
    if (!isMainThread()) {
        // Work beside the window has the shared connection with it (see
        // WorkBeside); every other one is the window's thread's and goes
        // there.
        if (QSqlDatabase::contains(QSqlDatabase::defaultConnection)) {
            QSqlDatabase::database(QSqlDatabase::defaultConnection, false).close();
            QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
        }
        onMainThread(removeAllConnections);
        return;
    }
    for (const QString &name : QSqlDatabase::connectionNames()) {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
}

QString BackupRepository::stoppedText()
{
    return QStringLiteral("Sie haben das Backup abgebrochen.\n\nEs wurde kein Backup angelegt.");
}

void BackupRepository::runBackup(const BackupModel &settings, const WorkProgress &progress,
                                 const StopAsked &stopAsked)
{
    RunGuard guard;
    BackupRun(settings, progress, stopAsked).run();
}

RestoreReport BackupRepository::restore(const QString &folder, const WorkProgress &progress, const StopAsked &stopAsked)
{
    RunGuard guard;
    return DatabaseRestore(folder, progress, stopAsked).run();
}

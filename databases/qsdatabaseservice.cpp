#include "qsdatabaseservice.h"

#include "files.h"
#include "hooks.h"
#include "listtables.h"
#include "serverdatabases.h"
#include "serverfailure.h"
#include "serverversion.h"
#include "transaction.h"
#include "tryuntil.h"
#include "workbeside.h"
#include "workprogress.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QRegularExpression>
#include <QSqlRecord>

#include <exception>
#include <optional>
#include <stdexcept>

namespace {

const QString goneEntry = QStringLiteral("Die ausgewählte Datenbank");

QsDatabaseModel fromQuery(const QSqlQuery &query)
{
    const QSqlRecord row = query.record();
    QsDatabaseModel record;
    record.setId(row.value("id").toInt());
    record.setBezeichnung(row.value("bezeichnung").toString());
    record.setPaket(row.value("paket").toString());
    record.setModul(row.value("modul").toString());
    record.setDatabaseName(row.value("database_name").toString());
    return record;
}

QsDatabaseModel firstRow(QSqlQuery query)
{
    return query.next() ? fromQuery(query) : QsDatabaseModel();
}

} // namespace

int QsDatabaseService::save(const QsDatabaseModel &record)
{
    return repository.insert(record);
}

void QsDatabaseService::updateBezeichnung(const QsDatabaseModel &record)
{
    if (repository.updateBezeichnung(record) == 0)
        throw EntryGone(goneEntry);
}

void QsDatabaseService::rename(const QsDatabaseModel &record)
{
    repository.rename(record);
}

void QsDatabaseService::remove(int id)
{
    repository.remove(id);
}

QsDatabaseModel QsDatabaseService::getById(int id)
{
    QSqlQuery query = repository.getById(id);
    if (!query.next())
        throw EntryGone::inOwnWords("Die ausgewählte Datenbank existiert nicht!");
    return fromQuery(query);
}

QsDatabaseModel QsDatabaseService::getByBezeichnungAndName(const QString &bezeichnung, const QString &databaseName)
{
    return firstRow(repository.getByBezeichnungAndName(bezeichnung, databaseName));
}

QsDatabaseModel QsDatabaseService::getByDatabaseName(const QString &databaseName)
{
    return firstRow(repository.getByDatabaseName(databaseName));
}

QsDatabaseModel QsDatabaseService::getLatest()
{
    return firstRow(repository.getLatest());
}

QList<QsDatabaseModel> QsDatabaseService::getAll()
{
    QSqlQuery query = repository.getAll();
    QList<QsDatabaseModel> records;
    while (query.next())
        records.append(fromQuery(query));
    return records;
}

int QsDatabaseService::count()
{
    return repository.count();
}

bool QsDatabaseService::countByNameOrDatabaseName(const QString &bezeichnung, const QString &databaseName)
{
    return repository.countByNameOrDatabaseName(bezeichnung, databaseName);
}

bool QsDatabaseService::existsOnServer(const QString &databaseName)
{
    return repository.existsOnServer(databaseName);
}

void QsDatabaseService::dropDatabase(const QString &databaseName)
{
    repository.dropDatabase(databaseName);
}

QString QsDatabaseService::sanitizeName(const QString &name)
{
    static const QRegularExpression notAllowed("[^a-zA-Z0-9 _]");
    static const QRegularExpression blank(" ");
    QString result = name.trimmed();
    result.replace(notAllowed, QString());
    result.replace(blank, "_");
    return result.toLower();
}

QString QsDatabaseService::databaseNameFor(const QString &sanitized, int id)
{
    const QString suffix = "_" + QString::number(id);
    // sanitizeName leaves ASCII only: one byte per character.
    return sanitized.left(63 - suffix.size()) + suffix;
}

QString QsDatabaseService::writeTempSqlFile(const QString &sourcePath)
{
    return copyFileToAppDir(sourcePath, "/temp_sql_file.sql");
}

void QsDatabaseService::runSqlFile(const QString &filePath, const QString &databaseName)
{
    repository.runSqlFile(filePath, databaseName);
}

bool QsDatabaseService::nameTaken(const QString &bezeichnung)
{
    return countByNameOrDatabaseName(bezeichnung, sanitizeName(bezeichnung));
}

QString QsDatabaseService::nameTakenText()
{
    return QStringLiteral("Es gibt bereits eine Datenbank mit diesem Namen");
}

QString QsDatabaseService::registeredNameTakenText()
{
    return QStringLiteral("Es gibt bereits eine Datenbank mit diesem Namen. Bitte die anzumeldene Datenbank "
                          "umbennenen und erneut versuchen.");
}

QsDatabaseModel QsDatabaseService::createDatabase(const QString &bezeichnung, const WorkProgress &progress,
                                                  const StopAsked &stopAsked)
{
    // The program's own script: any psql runs it, also one older than the
    // server.
    return registerDatabase(bezeichnung, writeTempSqlFile(":/migrations/V1__init_database.sql"),
                            clientProgramsFor(currentServerVersion()), "die neue Datenbank wurde nicht angelegt",
                            nameTakenText(), progress, stopAsked);
}

QsDatabaseModel QsDatabaseService::registerSqlFile(const QString &bezeichnung, const QString &filePath,
                                                   const WorkProgress &progress, const StopAsked &stopAsked)
{
    // A file from outside may need what only programs of the server's
    // version understand: refused before anything is changed.
    const ClientPrograms programs =
        fittingClientPrograms(currentServerVersion(), "Die Datenbank kann nicht angemeldet werden.");
    return registerDatabase(bezeichnung, filePath, programs, "die Datenbank wurde nicht angemeldet",
                            registeredNameTakenText(), progress, stopAsked);
}

namespace {

// The failure of connecting is headed as the work's own failures are.
ServerDatabases &connectForRegistry(std::optional<ServerDatabases> &server, const char *errorPrefix)
{
    try {
        server.emplace();
    } catch (const std::runtime_error &e) {
        throw std::runtime_error(errorPrefix + std::string(e.what()));
    }
    // Until this one is done, no other workstation registers, removes or
    // restores a practice database.
    server->claims().holdRegistry();
    return *server;
}

} // namespace

QsDatabaseModel QsDatabaseService::registerDatabase(const QString &bezeichnung, const QString &filePath,
                                                    const ClientPrograms &programs, const QString &notDone,
                                                    const QString &nameTakenText, const WorkProgress &progress,
                                                    const StopAsked &stopAsked)
{
    const QString stopped = QString("Sie haben den Vorgang abgebrochen; %1. Es wurde nichts verändert.").arg(notDone);
    std::optional<ServerDatabases> connected;
    QsDatabaseModel record;
    record.setBezeichnung(bezeichnung);
    record.setPaket("QS");
    record.setModul("QS-RevUV");
    try {
        ServerDatabases &server = connectForRegistry(connected, "Error processing execute sql file: ");
        removeLeftoverRegistrations(server);
        // Asked again now that the registry is claimed: another workstation
        // may have registered the name since the screen asked.
        if (nameTaken(bezeichnung))
            throw std::runtime_error(nameTakenText.toStdString());
        // The row names its database by its id. The id is drawn and the name
        // claimed before the row goes up, under that name only: a backup or
        // a clean-up that reads the registry meanwhile finds the name claimed
        // and leaves it alone.
        record.setId(repository.nextId());
        record.setDatabaseName(databaseNameFor(sanitizeName(bezeichnung), record.id()));
        if (!isPracticeDatabaseName(record.databaseName()))
            throw std::runtime_error(
                QString("Ungültiger Datenbankname \"%1\"; %2.").arg(record.databaseName(), notDone).toStdString());
        server.claims().hold(record.databaseName());
        // A database of that name that nobody registered is not ours to
        // replace.
        if (server.exists(record.databaseName()))
            throw std::runtime_error(QString("Auf dem Server gibt es bereits eine Datenbank mit dem Namen \"%1\". "
                                             "Sie wird nicht überschrieben; %2.")
                                         .arg(record.databaseName(), notDone)
                                         .toStdString());
        save(record);
    } catch (const CommitInDoubt &) {
        // The row may be stored: that is no stop carried out.
        throw;
    } catch (const std::runtime_error &e) {
        // Nothing is changed yet: a stop the user asked for meanwhile is
        // told as carried out.
        if (stopAsked())
            throw stoppedInstead(e, stopped);
        throw;
    }
    ServerDatabases &server = *connected;
    if (hooks().registrationRowShown)
        onMainThread(hooks().registrationRowShown);
    try {
        repository.runSqlFile(server, filePath, record.databaseName(), programs, progress, stopAsked);
    } catch (const std::exception &failure) {
        // Nothing of the file is left on the server; the row would look like a
        // usable registration.
        bool takenBack = true;
        try {
            takeBack(record.id());
        } catch (const std::runtime_error &e) {
            takenBack = false;
            qWarning() << "Could not take back the registration of" << record.databaseName() << ":" << errorText(e);
        }
        if (takenBack && stopAsked())
            throw stoppedInstead(failure, stopped);
        throw;
    }
    return record;
}

void QsDatabaseService::takeBack(int id)
{
    // As the clean-up does: a session lost on the way (a short network drop,
    // a server restarted) is opened again by the next statement, tried for
    // up to half a minute; any other failure is told at once.
    std::exception_ptr lastFailure;
    const bool takenBack = tryUntil(QDeadlineTimer(reconnectWaitMs), std::chrono::milliseconds(500), [&] {
        try {
            remove(id);
            return true;
        } catch (const std::runtime_error &e) {
            if (!connectionLost(DatabaseConnection::instance().database()))
                throw;
            qWarning() << "The session was lost while taking back a registration:" << errorText(e);
            lastFailure = std::current_exception();
            return false;
        }
    });
    if (!takenBack)
        std::rethrow_exception(lastFailure);
}

void QsDatabaseService::removeDatabase(int id)
{
    std::optional<ServerDatabases> connected;
    ServerDatabases &server = connectForRegistry(connected, "Error when drop database: ");
    // Read again with the registry held: removed by another workstation since
    // the list was read, it is told as such, not as removed here.
    const QsDatabaseModel stored = getById(id);
    // The database goes first: when it cannot be dropped (another
    // workstation still works in it), its row stays, so the practice's data
    // are not left on the server where no list shows them. A row whose
    // database has gone can be removed again.
    repository.dropDatabase(server, stored.databaseName());
    remove(stored.id());
}

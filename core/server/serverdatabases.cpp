#include "serverdatabases.h"

#include "appsettings.h"
#include "servertexts.h"
#include "serverversion.h"
#include "sqlhelpers.h"
#include "transaction.h"
#include "tryuntil.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>

#include <libpq-fe.h>

#include <stdexcept>

namespace {

// How long the server may take to make or remove a whole database. It waits
// there for every one of its processes (a checkpoint; newer servers also wait
// until each process has let go of the database's files), and a process that
// never answers would hold the program for ever.
constexpr int wholeDatabaseSeconds = lockWaitSeconds;

const char *const listFailure = "Die Datenbanken des Servers konnten nicht gelesen werden: ";

// The sessions of clients in a database (pg_stat_activity, the database
// bound as :name), other than the session asking: workstations, an
// administrator's psql. The server's own processes there, its autovacuum
// workers above all, are no sessions in use: renaming and dropping the
// database end them whatever the login, and a login that is no superuser
// may not end them itself. Such a login sees no backend_type of a process
// it may not look into (a superuser's session, the server's own); of those,
// only the server's own have no user.
const char *const clientSessionsIn =
    "datname = :name AND pid <> pg_backend_pid() "
    "AND (backend_type = 'client backend' OR backend_type IS NULL AND usesysid IS NOT NULL)";

// Whether the login may end such a session, as pg_terminate_backend decides:
// a superuser's session only a superuser; any other one a login that has the
// rights of the session's role (it is that role, or a member of it that
// inherits its rights) or those of pg_signal_backend.
const char *const loginMayEndIt =
    "((SELECT rolsuper FROM pg_roles WHERE rolname = current_user) "
    "OR NOT coalesce((SELECT rolsuper FROM pg_roles WHERE oid = usesysid), false)) "
    "AND (coalesce(pg_has_role(usesysid, 'USAGE'), false) OR pg_has_role('pg_signal_backend', 'USAGE'))";

// A session as the log names it.
const char *const sessionForTheLog = "format('process %s of %s, application \"%s\"', pid, usename, application_name)";

// The work databases and login roles this workstation made on a server and
// has not removed yet, by server, kept in its settings: the next clean-up
// knows what a run of its own cut off on a silent network left, and removes
// it without waiting for a role's login to run out.
const QString ownWorkKey = QStringLiteral("unfinished_server_work");

QMutex &ownWorkMutex()
{
    static QMutex mutex;
    return mutex;
}

QStringList ownWork(const DatabaseServer &server)
{
    const QMutexLocker lock(&ownWorkMutex());
    return AppSettings::value(ownWorkKey).toMap().value(server.displayName()).toStringList();
}

void noteOwnWork(const DatabaseServer &server, const QString &name, bool made)
{
    const QMutexLocker lock(&ownWorkMutex());
    QVariantMap all = AppSettings::value(ownWorkKey).toMap();
    QStringList names = all.value(server.displayName()).toStringList();
    // Already noted as it is: nothing to write.
    if (names.contains(name) == made)
        return;
    names.removeAll(name);
    if (made)
        names.append(name);
    if (!names.isEmpty())
        all.insert(server.displayName(), names);
    else
        all.remove(server.displayName());
    if (!all.isEmpty())
        AppSettings::setValue(ownWorkKey, all);
    else
        AppSettings::remove(ownWorkKey);
}

[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

QString workPurpose(WorkDatabase purpose)
{
    switch (purpose) {
    case WorkDatabase::Intake:
        return QStringLiteral("intake");
    case WorkDatabase::Restore:
        return QStringLiteral("restore");
    case WorkDatabase::Replaced:
        return QStringLiteral("replaced");
    case WorkDatabase::Reference:
        return QStringLiteral("reference");
    }
    return QStringLiteral("work");
}

} // namespace

QString systemDatabaseName()
{
    return QStringLiteral("qs_revuv_system");
}

bool isPracticeDatabaseName(const QString &name)
{
    static const QRegularExpression allowed("^[a-z0-9_]{1,63}$");
    static const QStringList reserved{"postgres", "template0", "template1", systemDatabaseName()};
    return allowed.match(name).hasMatch() && !reserved.contains(name);
}

QString workDatabasePrefix()
{
    return QStringLiteral("tarv-");
}

QString workDatabasePrefix(WorkDatabase purpose)
{
    return workDatabasePrefix() + workPurpose(purpose) + "-";
}

QString loginRolePrefix()
{
    return QStringLiteral("tarv_script_");
}

QList<ServerDatabase> listDatabases(const QString &errorPrefix, const QSqlDatabase &db, const QString &name)
{
    const QString columns =
        "SELECT datname, pg_get_userbyid(datdba), datconnlimit <> -2, datacl IS NOT NULL FROM pg_database";
    QSqlQuery query = name.isNull()
                          ? execDirect(columns + " ORDER BY datname", errorPrefix, db)
                          : execPrepared(columns + " WHERE datname = :name", {{":name", name}}, errorPrefix, db);
    QList<ServerDatabase> databases;
    while (query.next())
        databases.append(
            {query.value(0).toString(), query.value(1).toString(), query.value(2).toBool(), query.value(3).toBool()});
    return databases;
}

bool databaseExists(const QString &name, const QString &errorPrefix, const QSqlDatabase &db)
{
    return !listDatabases(errorPrefix, db, name).isEmpty();
}

ServerDatabases::ServerDatabases(const DatabaseServer &server) : address(server)
{
    connect();
}

void ServerDatabases::connect()
{
    connection.reset();
    try {
        connection.emplace(address, "postgres");
        QSqlQuery user = execDirect("SELECT current_user", QString(), database());
        login = user.next() ? user.value(0).toString() : QString();
    } catch (const ServerFailure &e) {
        connection.reset();
        throw unreachableServer(address.displayName(), e);
    }
    nameClaims.useSession(database());
}

void ServerDatabases::connectAgain()
{
    // A server that did not come back in time will not come back for the
    // next step of the same work either.
    if (lost)
        throw *lost;
    std::optional<ServerFailure> last;
    const bool connected = tryUntil(QDeadlineTimer(reconnectWaitMs), std::chrono::seconds(1), [&] {
        try {
            connect();
            return true;
        } catch (const ServerFailure &e) {
            last.emplace(e);
        } catch (const std::runtime_error &e) {
            last.emplace(errorText(e), Trouble::ServerGone);
        }
        return false;
    });
    if (connected)
        return;
    qCritical() << "The database server" << address.displayName()
                << "could not be reached again; giving up:" << errorText(*last);
    lost = last;
    throw *lost;
}

QSqlDatabase ServerDatabases::database() const
{
    if (!connection)
        throw lost ? *lost
                   : ServerFailure("Die Verbindung zum Datenbankserver ist verloren gegangen.", Trouble::ServerGone);
    return connection->database();
}

bool ServerDatabases::sessionLost()
{
    if (!connection)
        return true;
    try {
        execDirect("SELECT 1", QString(), database());
        return false;
    } catch (const std::runtime_error &) {
        return true;
    }
}

void ServerDatabases::runRetryingAfterRestart(const std::function<void()> &work)
{
    try {
        work();
    } catch (const std::runtime_error &e) {
        // Given up already: the server did not come back for an earlier step.
        if (lost || !sessionLost())
            throw;
        qWarning() << "The session on the database server was lost, connecting again:" << errorText(e);
        connectAgain();
        work();
    }
}

QString ServerDatabases::quoted(const QString &name) const
{
    // The client library's own escaping: the driver's leaves a name that
    // begins or ends with a double quote as it is and splits one at a dot.
    PGconn *const pg = clientConnection(database());
    const QByteArray bytes = name.toUtf8();
    char *escaped = pg ? PQescapeIdentifier(pg, bytes.constData(), size_t(bytes.size())) : nullptr;
    if (!escaped)
        fail(QString("Der Name „%1“ konnte nicht für den Datenbankserver aufbereitet werden: %2")
                 .arg(name, pg ? QString::fromUtf8(PQerrorMessage(pg)).trimmed()
                               : QStringLiteral("keine Verbindung zum Datenbankserver")));
    const QString result = QString::fromUtf8(escaped);
    PQfreemem(escaped);
    return result;
}

void ServerDatabases::execServerStatement(const QString &sql, const QString &failure, const QString &subject)
{
    try {
        execDirect(sql, failure + ": ", database());
    } catch (const StatementError &e) {
        // The session is on the maintenance database; the lock it waited
        // for is the subject's.
        if (e.trouble() == Trouble::LockWait && !subject.isEmpty())
            throw StatementError(failure + ": " + lockWaitMessage(subject), e.trouble(), e.words(), e.state());
        // Which step met a full disk or a server gone tells the user nothing
        // and would name the program's own work databases and roles.
        if (isServerWide(e.trouble()))
            throw StatementError(explainedServerText(e.words(), e.trouble()), e.trouble(), e.words(), e.state());
        throw;
    }
}

void ServerDatabases::execServerStatementWithTimeLimit(const QString &sql, const QString &failure,
                                                       const QString &subject)
{
    // Not in a transaction (the server runs these statements in none), so
    // the limit is set for the session and taken back afterwards.
    const QString limit = QString("SET statement_timeout = '%1s'").arg(wholeDatabaseSeconds);
    execServerStatement(limit, failure);
    auto takeBack = [this] {
        try {
            execDirect("RESET statement_timeout", QString(), database());
        } catch (const std::runtime_error &e) {
            qWarning() << "Could not take back the time limit of a statement:" << errorText(e);
        }
    };
    try {
        execServerStatement(sql, failure, subject);
    } catch (const StatementError &e) {
        takeBack();
        // 57014: the statement was cancelled, here by its time limit.
        if (e.state() == "57014") {
            qCritical().noquote() << failure + ":" << e.words();
            // Before version 15 the server makes and drops a database only
            // after writing all its changed data to disk, which on a busy
            // server takes long without anything being wrong.
            const QString why = serverVersion(database()) < 150000 ? serverBusyMessage(wholeDatabaseSeconds)
                                                                   : serverWaitMessage(wholeDatabaseSeconds);
            throw StatementError(failure + ": " + why, e.trouble(), e.words(), e.state());
        }
        throw;
    }
    takeBack();
}

QList<ServerDatabase> ServerDatabases::databases()
{
    return listDatabases(listFailure, database());
}

bool ServerDatabases::exists(const QString &name)
{
    return databaseExists(name, listFailure, database());
}

QString ServerDatabases::unusedName(WorkDatabase purpose)
{
    for (;;) {
        const QString name =
            workDatabasePrefix(purpose) + QString("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QChar('0'));
        if (!exists(name) && nameClaims.holdIfFree(name))
            return name;
    }
}

void ServerDatabases::create(const QString &name)
{
    if (name.startsWith(workDatabasePrefix()))
        noteOwnWork(address, name, true);
    execServerStatementWithTimeLimit("CREATE DATABASE " + quoted(name) + " TEMPLATE template0",
                                     QString("Die Datenbank „%1“ konnte nicht angelegt werden").arg(name), "template0");
}

void ServerDatabases::drop(const QString &name)
{
    execServerStatementWithTimeLimit("DROP DATABASE IF EXISTS " + quoted(name),
                                     QString("Die Datenbank „%1“ konnte nicht entfernt werden").arg(name), name);
    noteOwnWork(address, name, false);
}

void ServerDatabases::rename(const QString &from, const QString &to)
{
    execServerStatement("ALTER DATABASE " + quoted(from) + " RENAME TO " + quoted(to),
                        QString("Die Datenbank „%1“ konnte nicht in „%2“ umbenannt werden").arg(from, to), from);
    noteOwnWork(address, from, false);
}

void ServerDatabases::endSessions(const QString &name)
{
    const QString failure = QString("Die Sitzungen in der Datenbank „%1“ konnten nicht beendet werden: ").arg(name);
    try {
        terminateSessions(database(), clientSessionsIn, {{":name", name}}, failure);
    } catch (const StatementError &e) {
        // 42501: a session the login may not end, such as an
        // administrator's psql as a superuser: the database is in use.
        if (e.state() != "42501")
            throw;
        throw StatementError(failure + explainedServerText(e.words(), Trouble::InUse), Trouble::InUse, e.words(),
                             e.state());
    }
}

void ServerDatabases::setOwner(const QString &database, const QString &role)
{
    execServerStatement("ALTER DATABASE " + quoted(database) + " OWNER TO " + quoted(role),
                        QString("Der Eigentümer der Datenbank „%1“ konnte nicht gesetzt werden").arg(database),
                        database);
}

void ServerDatabases::resetDatabase(const QString &name)
{
    const QString failure =
        QString("Die Einstellungen der Datenbank „%1“ konnten nicht zurückgesetzt werden").arg(name);
    execServerStatement("ALTER DATABASE " + quoted(name) + " RESET ALL", failure, name);
    execServerStatement("ALTER DATABASE " + quoted(name)
                            + " WITH ALLOW_CONNECTIONS true CONNECTION LIMIT -1 IS_TEMPLATE false",
                        failure, name);
    // Its owner may have taken the right to connect from everybody, the
    // program's login included; such a database is refused anyway (it holds
    // rights), but must still be cleaned up.
    QSqlQuery right = execPrepared("SELECT has_database_privilege(current_user, :name, 'CONNECT')", {{":name", name}},
                                   failure + ": ", database());
    if (right.next() && !right.value(0).toBool())
        execServerStatement("GRANT CONNECT ON DATABASE " + quoted(name) + " TO CURRENT_USER", failure, name);
}

QStringList ServerDatabases::sessionsIn(const QString &database)
{
    return readColumn(execPrepared(QString("SELECT %1 FROM pg_stat_activity WHERE %2 ORDER BY pid")
                                       .arg(sessionForTheLog, clientSessionsIn),
                                   {{":name", database}}, QString(), this->database()));
}

void ServerDatabases::refuseSessionsNotToEnd(const QList<Replacement> &replacements)
{
    const QString failure = "Die Sitzungen in den zu ersetzenden Datenbanken konnten nicht gelesen werden: ";
    readActivityAfresh(database(), failure);
    QStringList sentences;
    QStringList logged;
    for (const Replacement &replacement : replacements) {
        QStringList users;
        int sessions = 0;
        // The new database too: a session there is ended before its renaming.
        for (const QString &name : {replacement.name, replacement.fresh}) {
            QSqlQuery found = execPrepared(
                QString("SELECT coalesce(usename, usesysid::text), %1 FROM pg_stat_activity WHERE %2 AND NOT (%3) "
                        "ORDER BY pid")
                    .arg(sessionForTheLog, clientSessionsIn, loginMayEndIt),
                {{":name", name}}, failure, database());
            while (found.next()) {
                ++sessions;
                if (!users.contains(found.value(0).toString()))
                    users << found.value(0).toString();
                logged << name + ": " + found.value(1).toString();
            }
        }
        if (sessions == 0)
            continue;
        QString place = replacement.shownAs.isEmpty() ? QString("die Datenbank „%1“").arg(replacement.name)
                                                      : replacement.shownAs;
        place[0] = place[0].toUpper();
        sentences << QString("%1 wird noch von %2 %3 „%4“ benutzt, die Tarv nicht beenden darf.")
                         .arg(place, sessions == 1 ? "einer Sitzung" : "Sitzungen",
                              users.size() == 1 ? "des Benutzers" : "der Benutzer", users.join("“, „"));
    }
    if (logged.isEmpty())
        return;
    qWarning().noquote() << "Nothing swapped: client sessions the login may not end are in the databases to replace ("
                                + logged.join("; ") + ")";
    const bool one = logged.size() == 1;
    fail(sentences.join(' ')
         + QString(" %1 zuerst enden. Bitte beenden Sie sie auf dem Datenbankserver oder lassen Sie sie von der "
                   "Verwaltung des Datenbankservers beenden, und versuchen Sie es dann noch einmal.")
               .arg(one ? "Diese Sitzung eines anderen Benutzers muss" : "Diese Sitzungen anderer Benutzer müssen"));
}

QStringList ServerDatabases::swap(const QList<Replacement> &replacements)
{
    confirmedAfterFailure = false;
    for (int attempt = 1;; ++attempt) {
        QStringList asides;
        std::optional<Transaction> transaction;
        try {
            transaction.emplace(database());
            // Ending the sessions in one database and then meeting one that
            // may not be ended in the next would have ended work for nothing.
            refuseSessionsNotToEnd(replacements);
            for (const Replacement &replacement : replacements) {
                const bool there = exists(replacement.name);
                if (there && !replacement.replacesLive)
                    fail(QString("Auf dem Server wurde während der Wiederherstellung die Datenbank „%1“ angelegt. Die "
                                 "Wiederherstellung ersetzt sie nicht.")
                             .arg(replacement.name));
                if (!there && replacement.replacesLive)
                    fail(QString("Die Datenbank „%1“ wurde während der Wiederherstellung vom Server entfernt.")
                             .arg(replacement.name));
                if (there) {
                    const QString aside = unusedName(WorkDatabase::Replaced);
                    endSessions(replacement.name);
                    rename(replacement.name, aside);
                    asides << aside;
                }
                endSessions(replacement.fresh);
                rename(replacement.fresh, replacement.name);
            }
        } catch (const StatementError &e) {
            // A workstation that connected between the end of its session
            // and the renaming is ended on the next try; nothing else is
            // mended by trying again, neither a session the login may not
            // end (42501).
            qWarning() << "Swapping in the restored databases failed, attempt" << attempt << ":" << errorText(e);
            if (e.trouble() != Trouble::InUse || e.state() == "42501" || attempt == 3)
                throw;
            continue;
        }
        try {
            transaction->commit();
            // Stored, as the server told a new session afterwards: the
            // swap's own session is gone, the work goes on on a new one.
            if (transaction->answerWasLost()) {
                transaction.reset();
                confirmedAfterFailure = true;
                try {
                    connectAgain();
                } catch (const std::runtime_error &e) {
                    // The swap stands; what follows on the session fails and
                    // says so.
                    qWarning() << "No new session after the swap:" << errorText(e);
                }
            }
        } catch (const std::runtime_error &e) {
            // The server may have committed all the same, its answer lost on
            // the way: only the server can tell.
            qCritical() << "The commit of the swap failed:" << errorText(e);
            transaction.reset();
            if (!swappedAfterAll(replacements, asides))
                fail(QString("Die wiederhergestellten Datenbanken konnten nicht eingesetzt werden: %1")
                         .arg(errorText(e).trimmed()));
            confirmedAfterFailure = true;
        }
        return asides;
    }
}

bool ServerDatabases::swappedAfterAll(const QList<Replacement> &replacements, const QStringList &asides)
{
    QString why;
    try {
        connectAgain();
        QSet<QString> names;
        for (const ServerDatabase &database : databases())
            names.insert(database.name);
        bool allSwapped = true;
        bool noneSwapped = true;
        for (const QString &aside : asides) {
            allSwapped = allSwapped && names.contains(aside);
            noneSwapped = noneSwapped && !names.contains(aside);
        }
        for (const Replacement &replacement : replacements) {
            allSwapped = allSwapped && !names.contains(replacement.fresh) && names.contains(replacement.name);
            noneSwapped = noneSwapped && names.contains(replacement.fresh);
        }
        if (allSwapped || noneSwapped) {
            qInfo() << "After the failed commit the server holds the swap" << (allSwapped ? "done" : "not done");
            return allSwapped;
        }
        why = "Der Server zeigt einen Teil der Datenbanken ersetzt, einen Teil nicht.";
    } catch (const std::runtime_error &e) {
        // The message this goes into gives advice of its own.
        why = serverWords(e);
    }
    qCritical() << "Whether the swap took place cannot be told:" << why;
    throw SwapInDoubt(why.toStdString());
}

void ServerDatabases::requireRightsToTakeIn()
{
    requireRights(true);
}

void ServerDatabases::requireRightToCheck()
{
    requireRights(false);
}

void ServerDatabases::requireRights(bool roles)
{
    QSqlQuery rights =
        execDirect("SELECT rolsuper, rolcreatedb, rolcreaterole FROM pg_roles WHERE rolname = current_user",
                   "Die Rechte des Datenbank-Benutzers konnten nicht gelesen werden: ", database());
    if (!rights.next() || rights.value(0).toBool())
        return;
    QStringList what;
    QStringList names;
    if (!rights.value(1).toBool()) {
        what << "Datenbanken";
        names << "CREATEDB";
    }
    if (roles && !rights.value(2).toBool()) {
        what << "Rollen";
        names << "CREATEROLE";
    }
    if (what.isEmpty())
        return;
    fail(QString(
             "Der Datenbank-Benutzer „%1“ darf auf dem Datenbankserver %2 keine %3 anlegen (Recht %4). Tarv braucht "
             "dieses Recht, um Datenbanken anzulegen, anzumelden und wiederherzustellen. Bitte lassen Sie es von der "
             "Verwaltung des Datenbankservers vergeben.")
             .arg(login, address.displayName(), what.join(" und "), names.join(" und ")));
}

QString ServerDatabases::passwordHash(const QString &role, const QString &password)
{
    // The hash the server keeps, made by the client library as the server
    // asks for it: the password itself never appears in a statement, which
    // the server may log.
    PGconn *const pg = clientConnection(database());
    char *hash =
        pg ? PQencryptPasswordConn(pg, password.toUtf8().constData(), role.toUtf8().constData(), nullptr) : nullptr;
    const QString failure = "Das Kennwort einer Anmelderolle konnte nicht vorbereitet werden";
    if (!hash)
        fail(QString("%1: %2").arg(failure, pg ? QString::fromUtf8(PQerrorMessage(pg)).trimmed()
                                               : QStringLiteral("keine Verbindung zum Datenbankserver")));
    const QString stored = QString::fromUtf8(hash);
    PQfreemem(hash);
    static const QRegularExpression hashShape("^[A-Za-z0-9$:+/=-]+$");
    if (!hashShape.match(stored).hasMatch())
        fail(failure + ".");
    return stored;
}

void ServerDatabases::createLoginRole(const QString &role, const QString &password)
{
    noteOwnWork(address, role, true);
    execServerStatement(QString("CREATE ROLE %1 LOGIN PASSWORD '%2' VALID UNTIL '%3' ROLE %4")
                            .arg(quoted(role), passwordHash(role, password), loginEnd(), quoted(login)),
                        QString("Die Anmelderolle „%1“ konnte nicht angelegt werden").arg(role));
}

QString ServerDatabases::loginEnd()
{
    // The server's clock, not the workstation's: a workstation behind its
    // server would make a login that has already run out.
    QSqlQuery until = execDirect("SELECT (now() + interval '10 minutes')::text",
                                 "Die Uhrzeit des Datenbankservers konnte nicht gelesen werden: ", database());
    return until.next() ? until.value(0).toString() : QString();
}

void ServerDatabases::restoreLogin(const QString &role, const QString &password, const QString &database)
{
    const QString failure = QString("Die Anmeldung der Rolle „%1“ konnte nicht wiederhergestellt werden").arg(role);
    execServerStatement("ALTER ROLE " + quoted(role) + " RESET ALL", failure);
    execServerStatement("ALTER ROLE " + quoted(role) + " IN DATABASE " + quoted(database) + " RESET ALL", failure);
    execServerStatement(QString("ALTER ROLE %1 LOGIN CONNECTION LIMIT -1 PASSWORD '%2' VALID UNTIL '%3'")
                            .arg(quoted(role), passwordHash(role, password), loginEnd()),
                        failure);
}

void ServerDatabases::endSessionsOf(const QString &role)
{
    terminateSessions(database(), "usename = :role", {{":role", role}},
                      QString("Die Sitzungen der Rolle „%1“ konnten nicht beendet werden: ").arg(role));
}

void ServerDatabases::lockOut(const QString &role)
{
    execServerStatement("ALTER ROLE " + quoted(role) + " NOLOGIN",
                        QString("Die Anmeldung der Rolle „%1“ konnte nicht gesperrt werden").arg(role));
    endSessionsOf(role);
}

void ServerDatabases::stopRole(const QString &role)
{
    rollBackPreparedTransactions(role);
    // A session of the role may be in a transaction that changed the role:
    // it goes before the login is locked.
    endSessionsOf(role);
    lockOut(role);
}

void ServerDatabases::rollBackPreparedTransactions(const QString &role)
{
    rollBackPrepared(role, QString());
}

void ServerDatabases::rollBackPrepared(const QString &role, const QString &database)
{
    const QString whose = role.isEmpty() ? database : role;
    const QString failure =
        QString("Eine vorbereitete Transaktion der Rolle „%1“ konnte nicht zurückgenommen werden: ").arg(whose);
    // By the role that prepared them and by the database they were made in:
    // a transaction prepared after SET ROLE belongs to the role set (such as
    // pg_database_owner, which the owner of a database may become), not to
    // the role that logged in.
    QSqlQuery prepared;
    try {
        prepared = execDirect("SELECT p.gid, p.database, p.owner, pg_catalog.pg_get_userbyid(d.datdba) "
                              "FROM pg_catalog.pg_prepared_xacts p "
                              "JOIN pg_catalog.pg_database d ON d.datname = p.database",
                              "Die vorbereiteten Transaktionen auf dem Datenbankserver konnten nicht gelesen werden: ",
                              this->database());
    } catch (const StatementError &e) {
        // Nothing was found yet that could not be taken back: a server gone
        // or a session ended is told as what it is.
        if (isServerWide(e.trouble()))
            throw StatementError(explainedServerText(e.words(), e.trouble()), e.trouble(), e.words(), e.state());
        throw;
    }
    while (prepared.next()) {
        const QString where = prepared.value(1).toString();
        const QString owner = prepared.value(2).toString();
        const QString databaseOwner = prepared.value(3).toString();
        const bool ours = role.isEmpty() ? where == database : owner == role || databaseOwner == role;
        if (!ours)
            continue;
        // Only in its own database, by a superuser or by its owner: the
        // program's login is a member of the role, or owns the database (and
        // so may act as pg_database_owner there), and acts as the owner.
        std::optional<ScopedServerConnection> connected;
        try {
            connected.emplace(address, where);
        } catch (const std::runtime_error &e) {
            // The role may have kept the program's login out of a database
            // of its own before it prepared the transaction: it is let in
            // again first. Nobody else's database is touched.
            if (role.isEmpty() ? where != database : databaseOwner != role)
                throw;
            qWarning() << "Could not connect to" << where
                       << "to roll back a prepared transaction, trying again after "
                          "resetting it:"
                       << errorText(e);
            resetDatabase(where);
            connected.emplace(address, where);
        }
        const ScopedServerConnection &there = *connected;
        execDirect("SET search_path = pg_catalog, pg_temp", failure, there.database());
        execDirect("SET ROLE " + quoted(owner), failure, there.database());
        // The identifier is the role's own choice: quoted by the server's own
        // function.
        QSqlQuery statement = execPrepared("SELECT 'ROLLBACK PREPARED ' || pg_catalog.quote_literal(:gid)",
                                           {{":gid", prepared.value(0)}}, failure, there.database());
        statement.next();
        execDirect(statement.value(0).toString(), failure, there.database());
        qInfo() << "Rolled back a prepared transaction of" << owner << "in" << where;
    }
}

QStringList ServerDatabases::databasesWithObjectsOf(const QString &role)
{
    return readColumn(execPrepared("SELECT DISTINCT d.datname FROM pg_shdepend s JOIN pg_database d ON d.oid = s.dbid "
                                   "WHERE s.refclassid = 'pg_authid'::regclass "
                                   "AND s.refobjid = (SELECT oid FROM pg_roles WHERE rolname = :role) ORDER BY 1",
                                   {{":role", role}},
                                   QString("Die Objekte der Rolle „%1“ konnten nicht gelesen werden: ").arg(role),
                                   database()));
}

void ServerDatabases::handOver(const QString &role, const QString &database,
                               std::optional<ScopedServerConnection> *keep)
{
    lockOut(role);
    {
        std::optional<ScopedServerConnection> own;
        std::optional<ScopedServerConnection> &connection = keep ? *keep : own;
        connection.emplace(address, database);
        execDirect("REASSIGN OWNED BY " + quoted(role) + " TO CURRENT_USER",
                   QString("Die Datenbank „%1“ konnte nicht übernommen werden: ").arg(database),
                   connection->database());
    }
    dropRole(role);
}

void ServerDatabases::removeRole(const QString &role)
{
    stopRole(role);
    dropRole(role);
}

void ServerDatabases::dropRole(const QString &role)
{
    const QString failure = QString("Die Anmelderolle „%1“ konnte nicht entfernt werden").arg(role);
    for (const ServerDatabase &owned : databases()) {
        if (owned.owner != role)
            continue;
        if (owned.valid) {
            resetDatabase(owned.name);
            endSessions(owned.name);
        }
        drop(owned.name);
    }
    for (const QString &elsewhere : databasesWithObjectsOf(role)) {
        ScopedServerConnection there(address, elsewhere);
        execDirect("DROP OWNED BY " + quoted(role), failure + ": ", there.database());
    }
    execServerStatement("DROP ROLE " + quoted(role), failure);
    noteOwnWork(address, role, false);
}

void ServerDatabases::removeLeftovers()
{
    QList<ServerDatabase> all;
    QStringList roles;
    const QStringList own = ownWork(address);
    try {
        all = databases();
        QSqlQuery found = execPrepared(
            "SELECT rolname, coalesce(rolvaliduntil < now(), false) FROM pg_roles WHERE starts_with(rolname, :prefix)",
            {{":prefix", loginRolePrefix()}}, QString(), database());
        QSet<QString> present;
        while (found.next()) {
            const QString role = found.value(0).toString();
            present.insert(role);
            // Another workstation's role may be at work until its login has
            // run out; one of this workstation's own is not.
            if (found.value(1).toBool() || own.contains(role))
                roles << role;
        }
        for (const ServerDatabase &database : std::as_const(all))
            present.insert(database.name);
        for (const QString &name : own)
            if (!present.contains(name))
                noteOwnWork(address, name, false);
    } catch (const std::runtime_error &e) {
        qWarning() << "Could not look for what work cut off earlier left behind:" << errorText(e);
        return;
    }
    // Each on its own: one that cannot be removed is tried again next time
    // and keeps none of the others. A session of the program's own left
    // holding the claim on its own work (its connection lost on a silent
    // network) is ended first.
    auto removeOne = [this, &own](const QString &name, const char *what, const std::function<void()> &remove) {
        try {
            if (own.contains(name))
                nameClaims.endHolderOf(name);
            nameClaims.whileHolding(name, remove);
        } catch (const std::runtime_error &e) {
            qWarning() << "Could not remove the" << what << name << "left by work that was cut off:" << errorText(e);
        }
    };
    // A role nobody claims belongs to no work under way, also when a session
    // of it is left (a program cut off while its statement waited): that
    // session is ended with the role, and its databases go with it.
    for (const QString &role : roles) {
        removeOne(role, "login role", [&] {
            removeRole(role);
            qInfo() << "Removed the login role" << role << "left by work that was cut off";
        });
    }
    if (!roles.isEmpty()) {
        try {
            all = databases();
        } catch (const std::runtime_error &e) {
            qWarning() << "Could not look for what work cut off earlier left behind:" << errorText(e);
            return;
        }
    }
    for (const ServerDatabase &leftover : all) {
        // One its login role still owns goes with that role, once its login
        // has run out: the role may hold it with a prepared transaction.
        if (!leftover.name.startsWith(workDatabasePrefix()) || leftover.owner.startsWith(loginRolePrefix()))
            continue;
        removeOne(leftover.name, "database", [&] {
            // A DROP DATABASE that was cut off leaves an invalid database,
            // on which the server allows nothing but dropping it.
            if (leftover.valid) {
                // Sessions in a work database of the program's own are its
                // lost connections'.
                if (own.contains(leftover.name)) {
                    endSessions(leftover.name);
                } else if (const QStringList sessions = sessionsIn(leftover.name); !sessions.isEmpty()) {
                    qInfo().noquote() << QString("Kept the database %1 left by work that was cut off: a client "
                                                 "session is connected to it (%2)")
                                             .arg(leftover.name, sessions.join("; "));
                    return;
                }
                resetDatabase(leftover.name);
                // A prepared transaction in it, whoever owns it, would keep it
                // from being dropped for ever.
                rollBackPrepared(QString(), leftover.name);
            }
            drop(leftover.name);
            qInfo() << "Removed the database" << leftover.name << "left by work that was cut off";
        });
    }
}

/*
 * Creates, swaps and removes databases and login roles through one session on the server's
 * "postgres" database. A name being worked on is claimed by an advisory lock of that session,
 * which other workstations find taken and which the server frees when the session ends; `claimed`
 * remembers the names this object holds. Databases under temporary names are swapped in by
 * renaming within one transaction. What cut-off work left behind is recognised by its name, a
 * claim that can be had and no session using it, and is then taken apart in the order the server's
 * dependencies demand.
 */
#include "serverdatabases.h"

#include "messagebox.h"
#include "sqlhelpers.h"
#include "transaction.h"

#include <QDebug>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>

#include <libpq-fe.h>

#include <stdexcept>

namespace {

// The first half of the key of every name claim; the second is the name's
// hash on the server.
constexpr int claimKey = 73110002;

} // namespace

QString systemDatabaseName()
{
    return QStringLiteral("qs_revuv_system");
}

bool isPracticeDatabaseName(const QString &name)
{
    // PostgreSQL by default keeps 63 bytes of a name, and these characters take one byte each. The
    // hyphen in the names unusedName() makes keeps those out of this set.
    static const QRegularExpression allowed("^[a-z0-9_]{1,63}$");
    static const QStringList reserved{"postgres", "template0", "template1", systemDatabaseName()};
    return allowed.match(name).hasMatch() && !reserved.contains(name);
}

void limitLockWaits(const QSqlDatabase &db)
{
    // The setting belongs to the session, so each newly opened connection needs its own call. A
    // statement that waits longer for a lock then fails instead of hanging.
    execDirect("SET lock_timeout = '30s'", QString(), db);
}

bool databaseExists(const QString &name, const QString &errorPrefix, const QSqlDatabase &db)
{
    return execPrepared("SELECT 1 FROM pg_database WHERE datname = :name", {{":name", name}}, errorPrefix, db).next();
}

// Connected to "postgres" because a database cannot be renamed or dropped by a session that is
// itself in it. Advisory locks also count per database, so claims meet only between sessions in
// the same one.
ServerDatabases::ServerDatabases(const DatabaseServer &server) : address(server), connection(server, "postgres")
{
    limitLockWaits(database());
    QSqlQuery user = execDirect("SELECT current_user", QString(), database());
    login = user.next() ? user.value(0).toString() : QString();
}

QString ServerDatabases::quoted(const QString &name) const
{
    // Names in statements such as CREATE DATABASE cannot be bound as values. Unquoted, the hyphen
    // of a "tarv-" name would be a syntax error.
    return database().driver()->escapeIdentifier(name, QSqlDriver::TableName);
}

void ServerDatabases::run(const QString &sql)
{
    execDirect(sql, QString(), database());
}

bool ServerDatabases::exists(const QString &name)
{
    return databaseExists(name, QString(), database());
}

bool ServerDatabases::tryClaim(const QString &name)
{
    // Answers at once, without waiting. The same session gets a lock it already holds again, so
    // callers look in `claimed` first. Two names with the same hash share one lock, and one may
    // then be refused although nobody works on it.
    QSqlQuery query = execPrepared("SELECT pg_try_advisory_lock(:key, hashtext(:name))",
                                   {{":key", claimKey}, {":name", name}}, QString(), database());
    return query.next() && query.value(0).toBool();
}

void ServerDatabases::release(const QString &name)
{
    // Gives back one taking of the lock and leaves `claimed` as it is: meant for a name taken by
    // tryClaim() alone.
    execPrepared("SELECT pg_advisory_unlock(:key, hashtext(:name))", {{":key", claimKey}, {":name", name}}, QString(),
                 database());
}

void ServerDatabases::claim(const QString &name)
{
    if (claimed.contains(name))
        return;
    if (!tryClaim(name))
        throw std::runtime_error(QString("Another workstation is working on \"%1\".").arg(name).toStdString());
    claimed.insert(name);
}

bool ServerDatabases::unclaimed(const QString &name)
{
    // Takes the claim for a moment to find out; another workstation may have it right after the
    // answer.
    if (claimed.contains(name) || !tryClaim(name))
        return false;
    release(name);
    return true;
}

QString ServerDatabases::unusedName(const QString &purpose)
{
    for (;;) {
        // Eight hex digits, padded with zeros: the purpose "replaced" and the number 255 give
        // "tarv-replaced-000000ff".
        const QString name =
            QString("tarv-%1-%2").arg(purpose).arg(QRandomGenerator::global()->generate(), 8, 16, QChar('0'));
        if (exists(name) || !tryClaim(name))
            continue;
        // The claim is kept after returning, so that removeLeftovers() on another workstation
        // passes over the database while this session lasts.
        claimed.insert(name);
        return name;
    }
}

void ServerDatabases::create(const QString &name)
{
    // template0 holds nothing added locally, so a restore does not run into objects that template1
    // may have gained. The server refuses this statement inside a transaction.
    run("CREATE DATABASE " + quoted(name) + " TEMPLATE template0");
}

void ServerDatabases::drop(const QString &name)
{
    run("DROP DATABASE IF EXISTS " + quoted(name));
}

void ServerDatabases::rename(const QString &from, const QString &to)
{
    // Unlike creating and dropping, renaming may run inside a transaction, which swap() builds on.
    // It fails while another session is in the database.
    run("ALTER DATABASE " + quoted(from) + " RENAME TO " + quoted(to));
}

void ServerDatabases::endSessions(const QString &name)
{
    // Waits up to 5000 ms for each session to be gone. The outcome is not read, and nothing keeps
    // a new session from connecting afterwards.
    execPrepared("SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity WHERE datname = :name "
                 "AND pid <> pg_backend_pid()",
                 {{":name", name}}, QString(), database());
}

void ServerDatabases::setOwner(const QString &database, const QString &role)
{
    run("ALTER DATABASE " + quoted(database) + " OWNER TO " + quoted(role));
}

void ServerDatabases::resetDatabase(const QString &name)
{
    run("ALTER DATABASE " + quoted(name) + " RESET ALL");
    // The server refuses to drop a database marked as a template; -1 means no limit on
    // connections.
    run("ALTER DATABASE " + quoted(name) + " WITH ALLOW_CONNECTIONS true CONNECTION LIMIT -1 IS_TEMPLATE false");
}

bool ServerDatabases::inUse(const QString &database)
{
    return execPrepared("SELECT 1 FROM pg_stat_activity WHERE datname = :name AND pid <> pg_backend_pid()",
                        {{":name", database}}, QString(), this->database())
        .next();
}

// Gives each fresh database its final name and returns the names under which the replaced ones now
// stand. For the pair ("tarv-a", "praxis"), an existing "praxis" first becomes "tarv-replaced-…",
// then "tarv-a" becomes "praxis". Without an existing one nothing is added to the result, which
// can thus be shorter than the list of pairs.
QStringList ServerDatabases::swap(const QList<QPair<QString, QString>> &replacements)
{
    for (int attempt = 1;; ++attempt) {
        // Begun anew on each try, as a rollback gives the databases set aside their old names
        // back. Sessions ended and claims taken are not undone by it.
        QStringList asides;
        try {
            Transaction transaction(database());
            for (const auto &[fresh, name] : replacements) {
                if (exists(name)) {
                    const QString aside = unusedName("replaced");
                    endSessions(name);
                    rename(name, aside);
                    asides << aside;
                }
                endSessions(fresh);
                rename(fresh, name);
            }
            transaction.commit();
            return asides;
        } catch (const std::runtime_error &e) {
            // A workstation that connected between the end of its session
            // and the renaming: it is ended on the next try.
            qWarning() << "Swapping in the restored databases failed, attempt" << attempt << ":" << errorText(e);
            // The transaction has gone out of scope before this point, so the next try starts on a
            // connection without an open unit. The third failure goes to the caller.
            if (attempt == 3)
                throw;
        }
    }
}

void ServerDatabases::requireRightsToTakeIn()
{
    QSqlQuery rights = execDirect("SELECT rolsuper, rolcreatedb, rolcreaterole FROM pg_roles WHERE rolname = current_user",
                                  QString(), database());
    // A superuser may do all of this without the single rights.
    if (!rights.next() || rights.value(0).toBool())
        return;
    QStringList what;
    QStringList names;
    if (!rights.value(1).toBool()) {
        what << "Datenbanken";
        names << "CREATEDB";
    }
    if (!rights.value(2).toBool()) {
        what << "Rollen";
        names << "CREATEROLE";
    }
    if (what.isEmpty())
        return;
    // With both rights missing the text reads "Datenbanken und Rollen" and "CREATEDB und
    // CREATEROLE".
    throw std::runtime_error(
        QString("Der Datenbank-Benutzer „%1“ darf auf dem Datenbankserver %2 keine %3 anlegen (Recht %4). Tarv braucht "
                "dieses Recht, um Datenbanken anzulegen, anzumelden und wiederherzustellen. Bitte lassen Sie es von der "
                "Verwaltung des Datenbankservers vergeben.")
            .arg(login, address.displayName(), what.join(" und "), names.join(" und "))
            .toStdString());
}

void ServerDatabases::createLoginRole(const QString &role, const QString &password)
{
    // The hash the server keeps, made by the client library as the server
    // asks for it: the password itself never appears in a statement, which
    // the server may log.
    const QVariant handle = database().driver()->handle();
    // The driver hands out its libpq connection (a PGconn*, named after the
    // struct behind it).
    const bool libpq = qstrcmp(handle.typeName(), "PGconn*") == 0 || qstrcmp(handle.typeName(), "pg_conn*") == 0;
    // The variant holds the pointer itself, so its data is read as a pointer to it. The connection
    // stays the driver's and must not be closed here.
    PGconn *const pg = libpq ? *static_cast<PGconn *const *>(handle.data()) : nullptr;
    if (!libpq)
        qWarning() << "Unexpected connection handle" << handle.typeName();
    // Without a named algorithm libpq asks the server which one it uses, so this needs the live
    // connection.
    char *hash = pg ? PQencryptPasswordConn(pg, password.toUtf8().constData(), role.toUtf8().constData(), nullptr)
                    : nullptr;
    if (!hash)
        throw std::runtime_error(QString("The password of a login role could not be prepared: %1")
                                     .arg(pg ? QString::fromUtf8(PQerrorMessage(pg)) : QString("no connection"))
                                     .toStdString());
    const QString stored = QString::fromUtf8(hash);
    // Memory from libpq goes back through its own function, once the text is copied.
    PQfreemem(hash);
    // The hash is put between single quotes in the statement below, so a quote or backslash in it
    // is refused.
    static const QRegularExpression hashShape("^[A-Za-z0-9$:+/=-]+$");
    if (!hashShape.match(stored).hasMatch())
        throw std::runtime_error("The password of a login role could not be prepared.");

    // The ROLE clause makes our own login a member of the new role, which a user who is no
    // superuser needs to hand it a database. All four texts are filled in together, so a "%2"
    // within a name is not replaced.
    run(QString("CREATE ROLE %1 LOGIN PASSWORD '%2' VALID UNTIL '%3' ROLE %4")
            .arg(quoted(role), stored, loginEnd(), quoted(login)));
}

QString ServerDatabases::loginEnd()
{
    // The server's clock, not the workstation's: a workstation behind its
    // server would make a login that has already run out.
    QSqlQuery until = execDirect("SELECT (now() + interval '10 minutes')::text", QString(), database());
    // Read back by the session that wrote it, so its date style and time zone fit.
    return until.next() ? until.value(0).toString() : QString();
}

void ServerDatabases::renewLogin(const QString &role)
{
    // The end only bars new logins by password; open sessions go on. It also counts in
    // removeLeftovers(), which takes up roles whose time has run out.
    run(QString("ALTER ROLE %1 VALID UNTIL '%2'").arg(quoted(role), loginEnd()));
}

void ServerDatabases::resetRole(const QString &role, const QString &database)
{
    run("ALTER ROLE " + quoted(role) + " RESET ALL");
    // Settings for a role within one database are stored apart and survive the reset above.
    run("ALTER ROLE " + quoted(role) + " IN DATABASE " + quoted(database) + " RESET ALL");
}

void ServerDatabases::endSessionsOf(const QString &role)
{
    // Our own session is not left out here, so the role must be another than the one this
    // connection uses.
    execPrepared("SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity WHERE usename = :role",
                 {{":role", role}}, QString(), database());
}

void ServerDatabases::lockOut(const QString &role)
{
    // Barred first, so that no session can begin after the others were ended.
    run("ALTER ROLE " + quoted(role) + " NOLOGIN");
    endSessionsOf(role);
}

// A prepared transaction outlives its session, keeps its locks and stands in the way of dropping
// its database. With a password this has to come before lockOut(), after which the role can no
// longer log in.
void ServerDatabases::rollBackPreparedTransactions(const QString &role, const QString &password)
{
    QSqlQuery prepared = execPrepared("SELECT gid, database FROM pg_prepared_xacts WHERE owner = :role",
                                      {{":role", role}}, QString(), database());
    while (prepared.next()) {
        // Only in its own database, by its owner or a superuser.
        ScopedServerConnection there(address, prepared.value(1).toString(), password.isEmpty() ? QString() : role,
                                     password);
        limitLockWaits(there.database());
        // The identifier is the role's own choice: quoted by the server's own
        // function, whatever the database's settings put on the search path.
        execDirect("SET search_path = pg_catalog, pg_temp", QString(), there.database());
        QSqlQuery statement = execPrepared("SELECT 'ROLLBACK PREPARED ' || pg_catalog.quote_literal(:gid)",
                                           {{":gid", prepared.value(0)}}, QString(), there.database());
        // ROLLBACK PREPARED takes no bound value, hence the statement built by the server: the
        // identifier a'b gives ROLLBACK PREPARED 'a''b'.
        statement.next();
        execDirect(statement.value(0).toString(), QString(), there.database());
        qInfo() << "Rolled back a prepared transaction of the role" << role;
    }
}

// The server refuses to drop a role while anything depends on it: its databases go first, then
// what it owns or was granted in others, and the role itself last.
void ServerDatabases::removeRole(const QString &role)
{
    const QString quotedRole = quoted(role);
    lockOut(role);
    const Bindings roleName{{":role", role}};
    for (const QString &owned :
         readColumn(execPrepared("SELECT datname FROM pg_database WHERE datdba = (SELECT oid FROM pg_roles "
                                 "WHERE rolname = :role)",
                                 roleName, QString(), database()))) {
        // The owner may have marked the database as a template, which would block the drop.
        resetDatabase(owned);
        endSessions(owned);
        drop(owned);
    }
    // Asked after the drops, so the databases just removed are no longer listed. The join leaves
    // out entries for objects shared by the whole server, which name no database.
    for (const QString &elsewhere :
         readColumn(execPrepared("SELECT DISTINCT d.datname FROM pg_shdepend s JOIN pg_database d ON d.oid = s.dbid "
                                 "WHERE s.refclassid = 'pg_authid'::regclass "
                                 "AND s.refobjid = (SELECT oid FROM pg_roles WHERE rolname = :role)",
                                 roleName, QString(), database()))) {
        ScopedServerConnection there(address, elsewhere);
        limitLockWaits(there.database());
        // Reaches only the database it runs in, hence a connection to each.
        execDirect("DROP OWNED BY " + quotedRole, QString(), there.database());
    }
    run("DROP ROLE " + quotedRole);
}

void ServerDatabases::removeLeftovers()
{
    const QStringList databases =
        readColumn(execDirect("SELECT datname FROM pg_database WHERE datname LIKE 'tarv-%'", QString(), database()));
    for (const QString &name : databases) {
        // Work still running elsewhere holds its claim; that of a workstation cut off went with
        // its session.
        if (claimed.contains(name) || !tryClaim(name))
            continue;
        try {
            // A program started by the lost work may still be connected although the claim is
            // free.
            if (!inUse(name)) {
                resetDatabase(name);
                drop(name);
                qInfo() << "Removed the database" << name << "left by work that was cut off";
            }
        } catch (const std::runtime_error &e) {
            qWarning() << "Could not remove the database" << name << "left by work that was cut off:" << errorText(e);
        }
        release(name);
    }

    // The escaped underscores match only themselves, where a bare one stands for any character. A
    // role without an end date is not found, as comparing NULL gives no match.
    const QStringList roles = readColumn(execDirect(
        "SELECT rolname FROM pg_roles r WHERE rolname LIKE 'tarv\\_script\\_%' AND rolvaliduntil < now() "
        "AND NOT EXISTS (SELECT 1 FROM pg_stat_activity a WHERE a.usename = r.rolname)",
        QString(), database()));
    for (const QString &role : roles) {
        if (claimed.contains(role) || !tryClaim(role))
            continue;
        try {
            // Before removeRole(), whose drops would fail on what these transactions still hold.
            rollBackPreparedTransactions(role);
            removeRole(role);
            qInfo() << "Removed the login role" << role << "left by work that was cut off";
        } catch (const std::runtime_error &e) {
            qWarning() << "Could not remove the login role" << role << "left by work that was cut off:"
                       << errorText(e);
        }
        // Reached after a failure too, so that a later run, here or elsewhere, can try again.
        release(role);
    }
}

#pragma once

#include "databaseconnection.h"
#include "nameclaims.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

// How long the program tries to reach the server again after its session
// was lost (a server that crashed needs a moment to come back).
inline constexpr int reconnectWaitMs = 30000;

// The database holding the registry of practice databases and the sign-in.
QString systemDatabaseName();

// The one rule for the name of a practice database, wherever a name comes
// from (a registration, a backup's registry, a dump): lower-case ASCII
// letters, digits and underscores, short enough that the server keeps it
// whole, and none of the server's own databases nor the system database.
// Such a name is safe on a command line and in SQL.
bool isPracticeDatabaseName(const QString &name);

// What the program makes for one piece of work and removes afterwards:
// databases "tarv-<purpose>-<hex>" and login roles "tarv_script_<hex>".
// Nothing else on a server carries these prefixes, so what a crash left is
// found by them.
enum class WorkDatabase { Intake, Restore, Replaced, Reference };
QString workDatabasePrefix();
QString workDatabasePrefix(WorkDatabase purpose);
QString loginRolePrefix();

// A database as the server's catalogue lists it.
struct ServerDatabase
{
    QString name;
    QString owner;
    // false: a DROP DATABASE was cut off (a full disk, a server stopped in
    // the middle); the server allows nothing on it but dropping it.
    bool valid = true;
    // Rights on it were granted or taken, beyond what every new database has.
    bool grantsRights = false;
};

// The server's databases, or only the one of that name, read on any
// connection to it (by default the shared one): the one place that reads the
// server's list of databases. Throws std::runtime_error with the prefix and
// the server's text.
QList<ServerDatabase> listDatabases(const QString &errorPrefix, const QSqlDatabase &db = QSqlDatabase(),
                                    const QString &name = QString());
bool databaseExists(const QString &name, const QString &errorPrefix, const QSqlDatabase &db = QSqlDatabase());

// One database taking the place of another in ServerDatabases::swap.
struct Replacement
{
    QString fresh; // the new database
    QString name;  // the place it takes
    // Whether a live database of that name is replaced; otherwise the name
    // must still be free when the swap takes place.
    bool replacesLive = false;
    // The place as the user knows it, for a message ("die Datenbank der
    // Praxis …"); empty: "die Datenbank „name“".
    QString shownAs{};
};

// Thrown by ServerDatabases::swap when the server may have carried the swap
// out but could not be asked afterwards.
class SwapInDoubt : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Whole databases and the login roles made for one piece of work, handled
// from the server's maintenance database "postgres" on a session of its own,
// as the program's user. Statements on whole databases and roles cannot be
// prepared: names are quoted here. Every failure is a std::runtime_error with
// a German text; no password ever goes into a statement in the clear.
//
// The session claims the names of the databases it works on (see claims()),
// so that no other workstation's clean-up takes them for left over.
class ServerDatabases
{
public:
    // Connects; throws a German text when the server cannot be reached.
    explicit ServerDatabases(const DatabaseServer &server = currentDatabaseServer());

    const DatabaseServer &server() const { return address; }
    // The session; throws the reason when it was lost and could not be made
    // again.
    QSqlDatabase database() const;
    QString quoted(const QString &name) const;
    // The program's login on the server.
    const QString &programLogin() const { return login; }

    // The claims of this session, taken again when it connects anew.
    NameClaims &claims() { return nameClaims; }
    // Runs work (a clean-up) on the session. Should it fail because the
    // server restarted meanwhile (a crash, a full disk that stopped it) and
    // took the session along, connects again, trying for up to half a
    // minute while the server comes back, and runs it once more. Throws what
    // fails then. Once connecting again has failed, this session gives up:
    // every later call throws that failure at once.
    void runRetryingAfterRestart(const std::function<void()> &work);

    QList<ServerDatabase> databases();
    bool exists(const QString &name);
    // A name no database has, held for this session. The hyphen keeps it
    // apart from the names the program gives, and it stays far below the
    // server's 63 bytes.
    QString unusedName(WorkDatabase purpose);

    // An empty database from template0, so that nothing a changed template1
    // holds comes with it.
    void create(const QString &name);
    void drop(const QString &name);
    void rename(const QString &from, const QString &to);
    // Ends every other client session in the database (the server's own
    // processes there go with its renaming or dropping). A session the login
    // may not end (a superuser's) is told as the database being in use
    // (Trouble::InUse).
    void endSessions(const QString &name);
    void setOwner(const QString &database, const QString &role);
    // Takes back what may have been set on a database: its settings, a limit
    // or ban on connections, its being a template; and lets the program's
    // login connect to it again.
    void resetDatabase(const QString &name);

    // Puts each new database into its place (see Replacement) in one
    // transaction: either all of them take their places or, also when the
    // program is cut off in the middle, none. Checks in the transaction that
    // every name it replaces still exists and every other is still free
    // (another program may have made one meanwhile). Ends the other sessions
    // on the live databases first and tries again when a workstation
    // connects in between; ends none and throws, naming the places, when a
    // session there is one the login may not end (a superuser's, or one of
    // a user whose rights it lacks). When the commit fails, asks the server
    // afresh whether it took place: it then returns as if it had succeeded,
    // throws std::runtime_error when nothing changed, and SwapInDoubt when
    // the server cannot tell. Returns the names the replaced live databases
    // carry afterwards; they are to be dropped.
    QStringList swap(const QList<Replacement> &replacements);
    // Whether the last swap succeeded only after asking the server again.
    bool swapConfirmedAfterFailure() const { return confirmedAfterFailure; }

    // Throws a German message when the program's login may not make
    // databases and login roles, naming the right it lacks.
    void requireRightsToTakeIn();
    // The same for making databases alone, which checking a database needs
    // (see inspectDatabase).
    void requireRightToCheck();
    // A login role that can log in for ten minutes by the server's clock.
    // The program's login becomes its member, so that it may end its
    // sessions, roll back its transactions and hand over what it owns. The
    // password reaches the server only as the hash it stores.
    void createLoginRole(const QString &role, const QString &password);
    // Sets the role's login again, whatever its own work did to it: the
    // password, ten more minutes by the server's clock, no settings of its
    // own, no limit of connections.
    void restoreLogin(const QString &role, const QString &password, const QString &database);
    void endSessionsOf(const QString &role);
    // Ends all the role still has at work, whatever it did to itself and to
    // its databases: its prepared transactions (also those made in its
    // databases as another role), its sessions and its login.
    // The prepared transactions go first: one may hold the very rows (of the
    // role, of its database) that the rest changes, and would make those
    // statements wait for ever.
    void stopRole(const QString &role);
    // No new session of the role, and none left.
    void lockOut(const QString &role);
    // The databases in which the role owns objects or holds rights.
    QStringList databasesWithObjectsOf(const QString &role);
    // Makes everything the role owns in the database the program's login's,
    // and removes the role. The login's session in the database stays open
    // in `keep` when one is given, for work that follows there.
    void handOver(const QString &role, const QString &database,
                  std::optional<ScopedServerConnection> *keep = nullptr);
    // Stops a role (see stopRole) and removes it with everything it still
    // owns: its databases and its objects in any other database.
    void removeRole(const QString &role);

    // Removes what work cut off by a crash left behind: databases named
    // "tarv-…" (also invalid ones) once no session works in them and nobody
    // claims them, and the login roles of such work whose login has run out
    // and which nobody claims, with their sessions, prepared transactions and
    // databases. Such databases and roles this workstation made itself (it
    // notes them in its settings until they are gone) go at once, their
    // sessions ended, also one left holding their claims (see
    // NameClaims::endHolderOf). What another workstation is working on
    // stays. Never throws: what cannot be removed is logged and tried again
    // next time.
    void removeLeftovers();

private:
    // Executes a statement on a whole database or role on the session, and
    // throws a StatementError that begins with `failure` (what failed) when
    // the server refuses it. A lock wait that ran out names the subject's
    // database, not the maintenance database the session is on.
    void execServerStatement(const QString &sql, const QString &failure, const QString &subject = QString());
    // execServerStatement() for a statement that makes or removes a whole
    // database: the server may wait there for every one of its processes, so
    // it is given a time limit of its own.
    void execServerStatementWithTimeLimit(const QString &sql, const QString &failure, const QString &subject);
    void requireRights(bool roles);
    // Rolls back the role's prepared transactions (which would hold their
    // locks for ever), those it made and those made in its databases under
    // another role, as the program's login acting as the transaction's
    // owner: neither the role's password nor its settings matter.
    void rollBackPreparedTransactions(const QString &role);
    // The same for the role's (when given) or else for those made in the
    // database, whoever owns them.
    void rollBackPrepared(const QString &role, const QString &database);
    // removeRole for a role already stopped.
    void dropRole(const QString &role);
    // Ten minutes from now by the server's clock, as a timestamp literal.
    QString loginEnd();
    // The hash of a role's password, made by the client library.
    QString passwordHash(const QString &role, const QString &password);
    // The other client sessions in the database, for the log (process,
    // user, application); none when it is not in use.
    QStringList sessionsIn(const QString &database);
    // Throws a German text, naming the places and the users, when a client
    // session in a database of the replacements (the live one or the new
    // one) is one the login may not end.
    void refuseSessionsNotToEnd(const QList<Replacement> &replacements);
    // After a failed commit of a swap: a new session, and which state the
    // server holds. true: swapped; false: not; throws SwapInDoubt.
    bool swappedAfterAll(const QList<Replacement> &replacements, const QStringList &asides);
    void connect();
    // connect(), tried again for a while; throws the last failure, at once
    // when it failed before.
    void connectAgain();
    bool sessionLost();

    DatabaseServer address;
    std::optional<ScopedServerConnection> connection;
    // Why the session is gone for good, once connecting again failed.
    std::optional<ServerFailure> lost;
    QString login;
    NameClaims nameClaims;
    bool confirmedAfterFailure = false;
};

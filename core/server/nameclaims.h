#pragma once

#include <QSet>
#include <QSqlDatabase>
#include <QString>

#include <functional>

// Claims on names (a database, a login role, the registry of practice
// databases) across workstations: advisory locks of one server session, so
// that they end with it, also when the program is cut off. What one
// workstation holds, no other uses or takes for left over by a crash.
class NameClaims
{
public:
    NameClaims() = default;
    ~NameClaims();
    NameClaims(const NameClaims &) = delete;
    NameClaims &operator=(const NameClaims &) = delete;

    // The session the claims live on. A new session holds none of the old
    // one's: every name held so far is taken again on it (one another
    // workstation took meanwhile is logged and no longer held).
    void useSession(const QSqlDatabase &session);

    // Holds the name for the rest of the session; throws a German text when
    // another workstation holds it.
    void hold(const QString &name);
    // Holds it for the rest of the session when nobody else does.
    bool holdIfFree(const QString &name);
    bool holds(const QString &name) const { return held.contains(name); }
    // Tries to take the name for a moment and lets go of it again, to find
    // out whether anybody holds it: true when it could be taken, so that
    // nobody held it, this session included.
    bool tryTakeAndLetGo(const QString &name);
    // Runs the work while holding the name and lets go of it afterwards;
    // runs nothing and returns false when the name is held already, by
    // another workstation or by this session.
    bool whileHolding(const QString &name, const std::function<void()> &work);

    // Ends the session that holds the name when it has been idle for a few
    // seconds and no claims of this process live on it (a session of the
    // program's own whose connection was lost while the network was silent,
    // left on the server), and waits a few seconds for it to go.
    void endHolderOf(const QString &name);

    // Registering, removing and restoring practice databases each need the
    // registry and the server's databases to stay as they read them until
    // they are done: each holds the registry for the rest of its session.
    // Waits a few seconds for another workstation to finish, then throws a
    // German text.
    void holdRegistry();
    // Holds it for the rest of the session when nobody else does.
    bool holdRegistryIfFree();

private:
    bool take(const QString &name);
    void letGo(const QString &name);

    // By name, not as a handle: a handle kept here would keep the connection
    // in use after its owner closed it for a new one.
    QSqlDatabase session() const { return QSqlDatabase::database(sessionName, false); }

    QString sessionName;
    // The server's process of the session, 0 for none.
    int sessionPid = 0;
    QSet<QString> held;
};

#pragma once

#include "programrun.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>

// The sessions on the server of one run of a PostgreSQL client program
// (psql, pg_dump, pg_restore): all those of a login role made for the run
// alone, or, for a run that logs in as the program's user, those under a name
// of their own (its PGAPPNAME), which tells them apart from the program's
// other sessions.
class ProgramSessions
{
public:
    static ProgramSessions ofRole(const QString &role);
    // A new name for one run as the program's user.
    static ProgramSessions named();

    const QString &role() const { return loginRole; }
    const QString &applicationName() const { return name; }

private:
    ProgramSessions(const QString &role, const QString &applicationName) : loginRole(role), name(applicationName) {}

    QString loginRole;
    QString name;
};

// Runs such a program and watches its sessions, asking the server on the
// session `watcher` gives (asked anew at each look, as a session may be
// opened afresh meanwhile). Besides the call's own watch, the program is
// stopped once one of its sessions has waited longer than lockWaitSeconds
// for a lock (it may have turned its own limit off, or wait as long as the
// lock lasts), and the run tells why in the German message naming the
// database as `shownAs`. A run under a name gets it as PGAPPNAME. A program
// that was stopped or killed has its sessions on the server ended with it:
// they would go on waiting there, holding what they hold. Should our process
// itself be killed, the program goes with it, and a server from 14 on ends
// its sessions as well (client_connection_check_interval).
ProgramRun runWatchedProgram(const std::function<QSqlDatabase()> &watcher, ProgramCall call,
                             const ProgramSessions &sessions, const QString &shownAs);

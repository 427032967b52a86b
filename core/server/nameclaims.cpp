#include "nameclaims.h"

#include "serverdatabases.h"
#include "sqlhelpers.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QScopeGuard>
#include <QThread>

#include <stdexcept>

namespace {

// The first half of the key of every name claim; the second is the name's
// hash on the server.
constexpr int claimKey = 73110002;

// How long a registration, removal or restore waits for another
// workstation's to finish before it gives up.
constexpr int registryWaitMs = 10000;

} // namespace

void NameClaims::useSession(const QSqlDatabase &newSession)
{
    sessionName = newSession.connectionName();
    const QSet<QString> before = held;
    held.clear();
    for (const QString &name : before) {
        if (take(name))
            held.insert(name);
        else
            qWarning() << "After connecting again, another session holds the claim on" << name;
    }
}

bool NameClaims::take(const QString &name)
{
    QSqlQuery query = execPrepared("SELECT pg_try_advisory_lock(:key, hashtext(:name))",
                                   {{":key", claimKey}, {":name", name}}, QString(), session());
    return query.next() && query.value(0).toBool();
}

void NameClaims::letGo(const QString &name)
{
    execPrepared("SELECT pg_advisory_unlock(:key, hashtext(:name))", {{":key", claimKey}, {":name", name}}, QString(),
                 session());
}

bool NameClaims::holdIfFree(const QString &name)
{
    if (held.contains(name))
        return true;
    if (!take(name))
        return false;
    held.insert(name);
    return true;
}

void NameClaims::hold(const QString &name)
{
    if (!holdIfFree(name))
        throw std::runtime_error(QString("Ein anderer Arbeitsplatz arbeitet gerade mit „%1“. Bitte versuchen Sie es in "
                                         "einigen Minuten noch einmal.")
                                     .arg(name)
                                     .toStdString());
}

bool NameClaims::tryTakeAndLetGo(const QString &name)
{
    if (held.contains(name) || !take(name))
        return false;
    letGo(name);
    return true;
}

bool NameClaims::whileHolding(const QString &name, const std::function<void()> &work)
{
    if (held.contains(name) || !take(name))
        return false;
    const auto release = qScopeGuard([&] {
        try {
            letGo(name);
        } catch (const std::runtime_error &e) {
            qWarning() << "Could not let go of the claim on" << name << ":" << errorText(e);
        }
    });
    work();
    return true;
}

bool NameClaims::holdRegistryIfFree()
{
    // The registry lives in the system database: its name stands for it.
    return holdIfFree(systemDatabaseName());
}

void NameClaims::holdRegistry()
{
    const QDeadlineTimer deadline(registryWaitMs);
    while (!holdRegistryIfFree()) {
        if (deadline.hasExpired())
            throw std::runtime_error(
                "Auf einem anderen Arbeitsplatz wird gerade eine Praxisdatenbank angelegt, angemeldet oder entfernt "
                "oder eine Sicherung wiederhergestellt. Bitte versuchen Sie es in einigen Minuten noch einmal.");
        QThread::msleep(200);
    }
}

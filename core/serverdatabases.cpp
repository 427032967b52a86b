#include "serverdatabases.h"

#include "sqlhelpers.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDriver>

#include <stdexcept>

QString systemDatabaseName()
{
    return QStringLiteral("qs_revuv_system");
}

bool isProgramDatabaseName(const QString &name)
{
    static const QRegularExpression allowed("^[a-z0-9_]{1,63}$");
    return allowed.match(name).hasMatch();
}

ServerDatabases::ServerDatabases(const DatabaseServer &server) : address(server), connection(server, "postgres")
{
}

QString ServerDatabases::quoted(const QString &name) const
{
    return database().driver()->escapeIdentifier(name, QSqlDriver::TableName);
}

void ServerDatabases::run(const QString &sql)
{
    execDirect(sql, QString(), database());
}

bool databaseExists(const QString &name, const QString &errorPrefix, const QSqlDatabase &db)
{
    return execPrepared("SELECT 1 FROM pg_database WHERE datname = :name", {{":name", name}}, errorPrefix, db).next();
}

bool ServerDatabases::exists(const QString &name)
{
    return databaseExists(name, QString(), database());
}

QString ServerDatabases::unusedName(const QString &purpose)
{
    for (;;) {
        const QString name =
            QString("tarv-%1-%2").arg(purpose).arg(QRandomGenerator::global()->generate(), 8, 16, QChar('0'));
        if (!exists(name))
            return name;
    }
}

void ServerDatabases::create(const QString &name)
{
    run("CREATE DATABASE " + quoted(name) + " TEMPLATE template0");
}

void ServerDatabases::drop(const QString &name)
{
    run("DROP DATABASE IF EXISTS " + quoted(name));
}

void ServerDatabases::rename(const QString &from, const QString &to)
{
    run("ALTER DATABASE " + quoted(from) + " RENAME TO " + quoted(to));
}

void ServerDatabases::endSessions(const QString &name)
{
    execPrepared("SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity WHERE datname = :name "
                 "AND pid <> pg_backend_pid()",
                 {{":name", name}}, QString(), database());
}

void ServerDatabases::endSessionsAndRename(const QString &from, const QString &to)
{
    for (int attempt = 1;; ++attempt) {
        endSessions(from);
        try {
            rename(from, to);
            return;
        } catch (const std::runtime_error &) {
            if (attempt == 3)
                throw;
        }
    }
}

/*
 * Runs statements over a libpq connection of its own, with a time limit on each answer and, when
 * asked for, on connecting. A ServerAddress copied from a Qt connection becomes the connection
 * string that open() uses; ask() builds on rows(). open() has to succeed before a statement is
 * sent. A timeout or a failed send or read closes the connection, so open() is needed again, while
 * a statement the server rejects does not close it here.
 */
#include "shortconnection.h"

#include "databaseconnection.h"

#include <QScopeGuard>
#include <QStringList>

#include <libpq-fe.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <vector>

#include <poll.h>

namespace {

// A value in the client library's connection string, quoted as the driver
// quotes it.
QString quoted(QString value)
{
    // Backslashes are doubled first; the other way round, those added before the quotes would be
    // doubled too. The value a'b\c becomes 'a\'b\\c'.
    value.replace('\\', "\\\\").replace('\'', "\\'");
    return '\'' + value + '\'';
}

// The connection string the driver would open with those settings.
QByteArray connectionString(const ServerAddress &address)
{
    QStringList parts;
    if (!address.host.isEmpty())
        parts << "host=" + quoted(address.host);
    if (!address.database.isEmpty())
        parts << "dbname=" + quoted(address.database);
    if (!address.user.isEmpty())
        parts << "user=" + quoted(address.user);
    if (!address.password.isEmpty())
        parts << "password=" + quoted(address.password);
    // Qt reports -1 when no port was set; libpq then uses its default.
    if (address.port != -1)
        parts << "port=" + QString::number(address.port);
    // Qt separates options by semicolons, libpq by spaces: "a=1;b=2" becomes "a=1 b=2".
    if (!address.options.isEmpty())
        parts << QString(address.options).replace(';', ' ');
    return parts.join(' ').toUtf8();
}

} // namespace

ServerAddress ServerAddress::of(const QSqlDatabase &db)
{
    return {db.hostName(), db.port(), db.userName(), db.password(), db.databaseName(), db.connectOptions()};
}

ServerAddress ServerAddress::of(const DatabaseServer &server, const QString &database)
{
    // applyServerSettings is the one place that says how the program
    // reaches a server, and it writes into a connection of the driver: one
    // that is never opened.
    static std::atomic_int counter = 0;
    const QString name = QString("tarv_address_%1").arg(++counter);
    // Declared before the handle below so that it runs after that handle is gone; Qt warns when a
    // connection is removed while a handle still refers to it.
    const auto remove = qScopeGuard([&name] { QSqlDatabase::removeDatabase(name); });
    QSqlDatabase settings = QSqlDatabase::addDatabase("QPSQL", name);
    applyServerSettings(settings, server);
    settings.setDatabaseName(database);
    return of(settings);
}

ShortConnection::ShortConnection(const ServerAddress &address, const QByteArray &name)
    : conninfo(connectionString(address)), name(name)
{
}

ShortConnection::~ShortConnection()
{
    close();
}

void ShortConnection::close()
{
    // PQfinish accepts null, so closing twice does no harm. The null set afterwards is what rows()
    // takes for not connected.
    PQfinish(connection);
    connection = nullptr;
}

bool ShortConnection::open(int connectSeconds)
{
    if (connection && PQstatus(connection) == CONNECTION_OK)
        return true;
    close();
    // 1 is raised to 2. For 0 or less the key below is null, which ends the list there, so a
    // connect_timeout among the address's own options stays in force.
    const QByteArray timeout = QByteArray::number(qMax(connectSeconds, 2));
    // The settings of the connection string first, so that those after it
    // count instead.
    const char *const keys[] = {"dbname", "client_encoding", "application_name",
                                connectSeconds > 0 ? "connect_timeout" : nullptr, nullptr};
    const char *const values[] = {conninfo.constData(), "UTF8", name.constData(), timeout.constData(), nullptr};
    // The final 1 makes libpq expand dbname as a whole connection string instead of reading it as
    // a plain name.
    connection = PQconnectdbParams(keys, values, 1);
    if (PQstatus(connection) == CONNECTION_OK) {
        failure.clear();
        return true;
    }
    // The message belongs to the connection, so it is copied before close() frees it. libpq
    // returns null only when it could not allocate the connection.
    failure = connection ? QString::fromUtf8(PQerrorMessage(connection)).trimmed() : QString("out of memory");
    close();
    return false;
}

std::optional<QVariantList> ShortConnection::ask(const QByteArray &statement, const QByteArrayList &parameters,
                                                 int answerSeconds)
{
    const std::optional<QList<QVariantList>> all = rows(statement, parameters, answerSeconds);
    if (!all)
        return std::nullopt;
    // No rows give an empty list, which differs from the nullopt of a failure.
    QVariantList column;
    for (const QVariantList &row : *all)
        column << row.value(0);
    return column;
}

std::optional<QList<QVariantList>> ShortConnection::rows(const QByteArray &statement, const QByteArrayList &parameters,
                                                         int answerSeconds)
{
    state.clear();
    if (!connection) {
        failure = "not connected";
        return std::nullopt;
    }
    // Only pointers are kept, so the parameters must outlive the send. They go as text ending at
    // the first zero byte, and a null QByteArray arrives as an empty string, not as SQL NULL.
    std::vector<const char *> values;
    for (const QByteArray &parameter : parameters)
        values.push_back(parameter.constData());
    if (!PQsendQueryParams(connection, statement.constData(), int(values.size()), nullptr, values.data(), nullptr,
                           nullptr, 0)) {
        failure = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
        close();
        return std::nullopt;
    }
    // One deadline covers all results of the statement; it does not start afresh with each piece
    // that arrives.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(answerSeconds);
    // Reads until a result (or the end of the results) is there without
    // waiting any more.
    auto arrived = [&] {
        while (PQisBusy(connection)) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd socket{PQsocket(connection), POLLIN, 0};
            const int ready = left.count() > 0 ? ::poll(&socket, 1, int(left.count())) : 0;
            // A signal interrupted the wait; the next round works out the time left again.
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0) {
                failure = QString("no answer within %1 seconds").arg(answerSeconds);
                return false;
            }
            if (!PQconsumeInput(connection)) {
                failure = QString::fromUtf8(PQerrorMessage(connection)).trimmed();
                return false;
            }
        }
        return true;
    };
    std::optional<QList<QVariantList>> read = QList<QVariantList>();
    for (;;) {
        if (!arrived()) {
            // A late answer could otherwise still be pending when the next statement is sent.
            close();
            return std::nullopt;
        }
        // Fetched until null even after an error, because libpq accepts no new statement before
        // that.
        PGresult *const result = PQgetResult(connection);
        if (!result)
            break;
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
            for (int row = 0; read && PQnfields(result) > 0 && row < PQntuples(result); ++row) {
                QVariantList values;
                // SQL NULL becomes an invalid QVariant, distinct from empty text; all other values
                // are returned as strings.
                for (int field = 0; field < PQnfields(result); ++field)
                    values << (PQgetisnull(result, row, field)
                                   ? QVariant()
                                   : QVariant(QString::fromUtf8(PQgetvalue(result, row, field))));
                read->append(values);
            }
        } else {
            failure = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
            state = QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE));
            // Drops the rows read so far, and the loop above then skips those of later results, so
            // the caller gets nullopt rather than a partial answer.
            read.reset();
        }
        PQclear(result);
    }
    return read;
}

#pragma once

#include <QByteArrayList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include <optional>

struct DatabaseServer;
typedef struct pg_conn PGconn;

// How a connection reaches its server: the server, the login, the database
// and the program's limits it was given. Read on the thread the connection
// serves; a copy may go to any thread.
struct ServerAddress
{
    QString host;
    int port = -1;
    QString user;
    QString password;
    QString database;
    // The driver's connection options ("key=value;key=value").
    QString options;

    static ServerAddress of(const QSqlDatabase &db);
    // As the program's user reaches that database of that server (see
    // applyServerSettings). Throws std::runtime_error when the installation
    // settings cannot be read.
    static ServerAddress of(const DatabaseServer &server, const QString &database);
};

// A question to the server beside the work, on a short connection of its
// own: whether the server lets a session in, what it knows of another session
// or of a transaction. It waits only as long as it is told, takes no Qt SQL
// connection and may be used on any thread (one at a time). Closed when it
// goes.
class ShortConnection
{
public:
    // Not connected yet. name: the application name the server shows for it.
    ShortConnection(const ServerAddress &address, const QByteArray &name);
    ~ShortConnection();
    ShortConnection(const ShortConnection &) = delete;
    ShortConnection &operator=(const ShortConnection &) = delete;

    // Connects unless it is connected, waiting at most connectSeconds (at
    // least 2; 0: as long as the address says) for the server to let it in.
    // Whether it is connected.
    bool open(int connectSeconds = 0);

    // Runs one statement, with its parameters bound as text ($1, $2, …), and
    // waits at most that many seconds for the answer. The first column of every
    // row, a null as an invalid QVariant; nothing when the statement failed or
    // its answer did not come in time (the connection is closed then).
    std::optional<QVariantList> ask(const QByteArray &statement, const QByteArrayList &parameters, int answerSeconds);
    // The same, with every column of every row.
    std::optional<QList<QVariantList>> rows(const QByteArray &statement, const QByteArrayList &parameters,
                                            int answerSeconds);

    // Why the last open() or ask() failed, in the client library's or the
    // server's words.
    QString error() const { return failure; }
    // The server's SQLSTATE for a statement that it refused.
    QString sqlState() const { return state; }

private:
    void close();

    QByteArray conninfo;
    QByteArray name;
    PGconn *connection = nullptr;
    QString failure;
    QString state;
};

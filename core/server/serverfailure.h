#pragma once

#include "servertrouble.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <exception>
#include <stdexcept>

// A failure of the server as the user reads it, with what kind it is and
// the server's or the client library's own words.
class ServerFailure : public std::runtime_error
{
public:
    ServerFailure(const QString &text, Trouble trouble, const QString &words = QString(),
                  const QString &sqlState = QString());

    Trouble trouble() const { return kind; }
    const QString &words() const { return serverWords; }
    const QString &state() const { return sqlState; }

private:
    Trouble kind;
    QString serverWords;
    QString sqlState;
};

// A failure the database driver reports on a connection, to be thrown: the
// prefix and explainedError(), with the failure's kind, the server's own
// words and its SQLSTATE. When the connection was lost, a fresh one to the
// same server tells whether the server stopped or only ended the session.
ServerFailure driverFailure(const QString &prefix, const QSqlError &error, const QSqlDatabase &db = QSqlDatabase());
// The failure of connecting to the server (named as "host:port"), for the
// user: that the program does not reach it, and why, with advice once.
ServerFailure unreachableServer(const QString &serverName, const ServerFailure &failure);
// The text of any failure as the user sees it.
QString errorText(const std::exception &error);

// For a message that gives advice of its own: the server's or the client
// library's own words where the failure has them, else its whole text.
QString serverWords(const std::exception &failure);

#pragma once

#include <QSqlError>
#include <QString>

// What the user reads when the database server fails in a way somebody can
// act on: its disk is full, or it was stopped or cannot be reached. Empty for
// any other failure. Looks at the SQLSTATE where there is one, and at the
// words of the server or of the client library (also in what a PostgreSQL
// program printed).
QString serverTrouble(const QString &serverText, const QString &sqlState = QString());

// The server's text behind a German sentence for the user: the sentence for
// a trouble serverTrouble knows, the server's own words kept after it.
QString explainedServerText(const QString &serverText, const QString &sqlState = QString());
// The same for a failure the database driver reports: the server's words,
// without the driver's own line ("QPSQL: Unable to create query"), which
// tells the user nothing.
QString explainedError(const QSqlError &error);

/*
 * Builds the ServerFailure exceptions that carry a German text, the kind of trouble, the server's
 * words and the SQLSTATE together. driverFailure makes one from a driver's error;
 * unreachableServer takes such a failure and rewrites its text around the server's name, handing
 * the other three values on unchanged. errorText and serverWords read an exception back for
 * display.
 */
#include "serverfailure.h"

#include "servertexts.h"

ServerFailure driverFailure(const QString &prefix, const QSqlError &error, const QSqlDatabase &db)
{
    // Empty when only the driver had something to say; serverWords() then falls back on the whole
    // text.
    const QString words = withoutCode(error.databaseText().trimmed());
    Trouble trouble = troubleOf(error, db);
    QString text = explainedError(error, db);
    // An administrator, another workstation or a server restart ended the
    // session: only a new connection tells whether the server still answers.
    if (trouble == Trouble::ServerGone && onlySessionEnded(db)) {
        trouble = Trouble::SessionEnded;
        const QString shown = withoutCode(words.isEmpty() ? error.driverText() : words);
        // The text built above is the one for ServerGone and asks the user to check the server, so
        // it is made anew for the corrected trouble.
        text = explainedServerText(shown, trouble);
    }
    return ServerFailure(prefix + text, trouble, words, error.nativeErrorCode());
}

ServerFailure::ServerFailure(const QString &text, Trouble trouble, const QString &words, const QString &sqlState)
    : std::runtime_error(text.toStdString()), kind(trouble), serverWords(words), sqlState(sqlState)
{
}

ServerFailure unreachableServer(const QString &serverName, const ServerFailure &failure)
{
    // The server answered: it is reached, but does not let the program in.
    if (failure.trouble() == Trouble::LoginRefused || failure.trouble() == Trouble::TooManyConnections)
        return ServerFailure(QString("Tarv erreicht den Datenbankserver %1. %2")
                                 .arg(serverName, QString::fromUtf8(failure.what()).trimmed()),
                             failure.trouble(), failure.words(), failure.state());
    // The sentence for ServerGone already asks the user to check the server, so only the other
    // troubles get that advice added.
    const QString text =
        failure.trouble() == Trouble::ServerGone
            ? QString("Tarv erreicht den Datenbankserver %1 nicht. %2")
                  .arg(serverName, QString::fromUtf8(failure.what()))
            : QString("Tarv erreicht den Datenbankserver %1 nicht: %2\n\nBitte prüfen Sie, ob der Datenbankserver "
                      "läuft und über das Netzwerk erreichbar ist, und versuchen Sie es dann noch einmal.")
                  .arg(serverName, QString::fromUtf8(failure.what()).trimmed());
    return ServerFailure(text, failure.trouble(), failure.words(), failure.state());
}

QString errorText(const std::exception &error)
{
    // The constructor stored the text with toStdString(), which writes UTF-8.
    return QString::fromUtf8(error.what());
}

QString serverWords(const std::exception &failure)
{
    // The cast gives null for an exception of another type, which then shows its whole text.
    const auto *server = dynamic_cast<const ServerFailure *>(&failure);
    if (server && !server->words().isEmpty())
        return server->words();
    return QString::fromUtf8(failure.what()).trimmed();
}

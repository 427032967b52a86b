/*
 * Turns a failure's text and SQLSTATE into what the user reads. serverTrouble sorts it into disk
 * full, server gone or neither; explainedServerText cleans the text, asks serverTrouble and joins
 * the sentence with the server's words; explainedError feeds a QSqlError into that. Nothing but
 * constant lists and a pattern outlives a call.
 */
#include "servertrouble.h"

#include <QRegularExpression>
#include <QStringList>

QString serverTrouble(const QString &serverText, const QString &sqlState)
{
    static const QStringList diskFull{"No space left on device", "could not extend file", "Disk quota exceeded"};
    static const QStringList serverGone{"server closed the connection unexpectedly",
                                        "terminating connection due to administrator command",
                                        "terminating connection because of crash of another server process",
                                        "the database system is shutting down",
                                        "the database system is starting up",
                                        "the database system is in recovery mode",
                                        "Connection refused",
                                        "could not connect to server",
                                        "no connection to the server",
                                        "could not receive data from server",
                                        "could not send data to server",
                                        "SSL SYSCALL error: EOF detected"};
    auto mentions = [&serverText](const QStringList &words) {
        for (const QString &word : words)
            if (serverText.contains(word, Qt::CaseInsensitive))
                return true;
        return false;
    };
    // 53100 is PostgreSQL's disk_full. The disk is asked about first, so a text that mentions both
    // a full disk and a lost connection gets the disk sentence.
    if (sqlState == "53100" || mentions(diskFull))
        return QStringLiteral("Auf dem Datenträger des Datenbankservers ist kein Platz mehr frei. Bitte schaffen Sie "
                              "dort Platz (eine Wiederherstellung braucht Raum für eine zweite Kopie der "
                              "Datenbanken) und versuchen Sie es dann noch einmal.");
    // By prefix, 57P01 (admin_shutdown) matches but 57014 (query_canceled) does not. An empty
    // state matches neither prefix, which leaves the decision to the words.
    if (sqlState.startsWith("57P") || sqlState.startsWith("08") || mentions(serverGone))
        return QStringLiteral("Der Datenbankserver wurde beendet oder ist nicht mehr erreichbar. Bitte prüfen Sie, ob "
                              "er läuft und über das Netzwerk erreichbar ist, und versuchen Sie es dann noch einmal.");
    return QString();
}

QString explainedServerText(const QString &serverText, const QString &sqlState)
{
    // The driver puts the error code in brackets after the text, empty
    // brackets when the server gave none.
    static const QRegularExpression noCode("\\s*\\(\\)\\s*$");
    // "ERROR: x ()" becomes "ERROR: x", while "ERROR: x (42P01)" keeps its code.
    const QString words = QString(serverText).remove(noCode).trimmed();
    const QString trouble = serverTrouble(words, sqlState);
    if (trouble.isEmpty())
        return words.isEmpty() ? QStringLiteral("Der Datenbankserver hat keinen Grund genannt.") : words;
    return words.isEmpty() ? trouble : trouble + "\n\nMeldung des Datenbankservers: " + words;
}

QString explainedError(const QSqlError &error)
{
    // The driver's line is used only where the server's text is blank, so that the user still gets
    // some words.
    const QString words = error.databaseText().trimmed().isEmpty() ? error.driverText() : error.databaseText();
    return explainedServerText(words, error.nativeErrorCode());
}

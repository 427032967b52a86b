/*
 * Sorts failures of the database server into the kinds of Trouble. An SQLSTATE decides first,
 * through troubleOfState; failing that, the form that gets a connection asks whether it is lost,
 * and last the words are searched with the patterns of wordsOf. Two further questions build on the
 * connection: connectionLost looks at the state the client library holds, and onlySessionEnded
 * also opens a new connection to learn whether the server still lets the program in. The patterns
 * are the only thing kept between calls, and they are not changed once made.
 */
#include "servertrouble.h"

#include "shortconnection.h"
#include "sqlhelpers.h"

#include <QRegularExpression>
#include <QStringList>

#include <libpq-fe.h>

namespace {

// The words of one trouble as the server, the client library, the C library
// (its error texts) and the PostgreSQL programs print them, in English and as
// their German catalogues translate them (a name in the middle of a German
// text stands between »«).
const QRegularExpression &wordsOf(Trouble trouble)
{
    // Each entry is a regular expression, not plain text: literal brackets need a backslash, as in
    // the one with Quota, and .*? stands for a name that varies. Joining with | makes one pattern
    // that matches when one of the entries is found somewhere in the text, in upper or lower case.
    auto any = [](const QStringList &patterns) {
        return QRegularExpression(patterns.join('|'), QRegularExpression::CaseInsensitiveOption);
    };
    // The static patterns are all compiled on the first call, whichever trouble is asked for, and
    // live until the program ends, so the reference returned stays valid.
    static const QRegularExpression diskFull = any({
        "No space left on device",
        "could not extend file",
        "Disk quota exceeded",
        "Auf dem Gerät ist kein Speicherplatz mehr verfügbar",
        "konnte Datei ».*?« nicht erweitern",
        "Der zugewiesene Plattenplatz \\(Quota\\) ist überschritten",
    });
    // Some of these words, such as those for an administrator's command, also appear when the
    // server runs on and ended just this session. The words cannot tell the two apart;
    // driverFailure does so with onlySessionEnded.
    static const QRegularExpression serverGone = any({
        "server closed the connection unexpectedly",
        "terminating connection due to administrator command",
        "terminating connection because of crash of another server process",
        "terminating connection due to immediate shutdown command",
        "terminating connection due to unexpected postmaster exit",
        "the database system is shutting down",
        "the database system is starting up",
        "the database system is in recovery mode",
        "Connection refused",
        "could not connect to server",
        "no connection to the server",
        "could not receive data from server",
        "could not send data to server",
        "SSL SYSCALL error: EOF detected",
        "Server beendete die Verbindung unerwartet",
        "Verbindung wird abgebrochen aufgrund von Anweisung des Administrators",
        "Verbindung wird abgebrochen wegen Absturz eines anderen Serverprozesses",
        "Verbindung wird abgebrochen aufgrund von Befehl für sofortiges Herunterfahren",
        "Verbindung wird abgebrochen wegen unerwartetem Ende des Postmasters",
        "das Datenbanksystem fährt herunter",
        "das Datenbanksystem startet",
        "das Datenbanksystem ist im Wiederherstellungsmodus",
        "Verbindungsaufbau abgelehnt",
        "keine Verbindung mit dem Server",
        "konnte keine Daten vom Server empfangen",
        "konnte keine Daten an den Server senden",
        "SSL-SYSCALL-Fehler: Dateiende entdeckt",
    });
    static const QRegularExpression lockWait = any({
        "canceling statement due to lock timeout",
        "could not obtain lock on",
        "storniere Anfrage wegen Zeitüberschreitung einer Sperre",
        "konnte Sperre für .*? nicht setzen",
    });
    static const QRegularExpression inUse = any({
        "is being accessed by other users",
        "wird (gerade )?von anderen Benutzern zugegriffen",
    });
    static const QRegularExpression loginRefused = any({
        "password authentication failed",
        "no pg_hba.conf entry",
        "pg_hba.conf rejects connection",
        "is not permitted to log in",
        "Passwort-Authentifizierung für Benutzer .*? fehlgeschlagen",
        "kein pg_hba.conf-Eintrag",
        "pg_hba.conf lehnt Verbindung ab",
        "hat keine Berechtigung zum Einloggen",
    });
    static const QRegularExpression sessionEnded = any({
        "terminating connection due to idle-session timeout",
        "terminating connection due to idle-in-transaction timeout",
        "Verbindung wird abgebrochen wegen Zeitüberschreitung in inaktiver (Sitzung|Transaktion)",
    });
    static const QRegularExpression tooManyConnections = any({
        "too many clients already",
        "remaining connection slots are reserved",
        "too many connections for (role|database)",
        "schon zu viele Verbindungen",
        "die verbleibenden Verbindungen sind für Superuser",
        "zu viele Verbindungen (von Rolle|für Datenbank)",
    });
    // An empty negative lookahead never matches, so Other can be asked for like the rest and finds
    // nothing.
    static const QRegularExpression none("(?!)");
    switch (trouble) {
    case Trouble::DiskFull:
        return diskFull;
    case Trouble::ServerGone:
        return serverGone;
    case Trouble::LockWait:
        return lockWait;
    case Trouble::InUse:
        return inUse;
    case Trouble::LoginRefused:
        return loginRefused;
    case Trouble::SessionEnded:
        return sessionEnded;
    case Trouble::TooManyConnections:
        return tooManyConnections;
    case Trouble::Other:
        break;
    }
    return none;
}

Trouble troubleOfState(const QString &sqlState)
{
    // The order matters: 57P05 must be caught by its own test before the one for the prefix 57P,
    // which would call it ServerGone. 57P01 and 08006, for example, do reach the prefix test. An
    // empty or unlisted state gives Other, which tells the callers to look further.
    if (sqlState == "53100")
        return Trouble::DiskFull;
    // Ended for being idle: the server itself runs on.
    if (sqlState == "57P05" || sqlState == "25P03")
        return Trouble::SessionEnded;
    if (sqlState == "28P01" || sqlState == "28000")
        return Trouble::LoginRefused;
    if (sqlState == "53300")
        return Trouble::TooManyConnections;
    if (sqlState.startsWith("57P") || sqlState.startsWith("08"))
        return Trouble::ServerGone;
    if (sqlState == "55P03")
        return Trouble::LockWait;
    if (sqlState == "55006")
        return Trouble::InUse;
    return Trouble::Other;
}

// Whether a new connection with the settings of that one (its server, login
// and database) is let in: the server runs and admits the program.
bool serverAnswers(const QSqlDatabase &db)
{
    return ShortConnection(ServerAddress::of(db), "tarv_answers").open();
}

} // namespace

QString withoutCode(const QString &words)
{
    // Takes off a code only at the very end: "disk full (53100)" becomes "disk full", and empty
    // brackets go as well. Brackets holding lower-case letters, or standing in the middle of the
    // text, stay.
    static const QRegularExpression code("\\s*\\((?:[0-9A-Z]{5})?\\)\\s*$");
    // remove() changes the string it is called on, hence the copy.
    return QString(words).remove(code).trimmed();
}

Trouble troubleOf(const QString &words, const QString &sqlState)
{
    // The state does not depend on the server's language, so it outranks the words. Among the
    // words the order of the list below decides: a text that tells of a full disk and then of a
    // closed connection is DiskFull, the cause rather than the consequence.
    const Trouble byState = troubleOfState(sqlState);
    if (byState != Trouble::Other)
        return byState;
    // A session ended for being idle before a server gone: the words of both
    // begin alike.
    for (const Trouble trouble : {Trouble::DiskFull, Trouble::SessionEnded, Trouble::ServerGone, Trouble::LockWait,
                                  Trouble::InUse, Trouble::LoginRefused, Trouble::TooManyConnections})
        if (wordsOf(trouble).match(words).hasMatch())
            return trouble;
    return Trouble::Other;
}

Trouble troubleOf(const QSqlError &error, const QSqlDatabase &db)
{
    const Trouble byState = troubleOfState(error.nativeErrorCode());
    if (byState != Trouble::Other)
        return byState;
    // Comes before the words: an error without a known state on a lost connection is ServerGone
    // even if its text would match another trouble.
    if (connectionLost(db))
        return Trouble::ServerGone;
    // The line break keeps a pattern from matching across the end of one text and the start of the
    // other. The state is not passed on, as it was tried above.
    return troubleOf(error.databaseText() + "\n" + error.driverText());
}

bool isServerWide(Trouble trouble)
{
    // These concern the server or the session as a whole, not one database. A lock wait or a
    // database in use gives false, and so do a refused login, too many connections and Other.
    return trouble == Trouble::DiskFull || trouble == Trouble::ServerGone || trouble == Trouble::SessionEnded;
}

bool connectionLost(const QSqlDatabase &db)
{
    // The handle belongs to the driver and must not be closed here. PQstatus only reads what the
    // client library last noted and sends nothing, so a broken connection shows after a call on it
    // has failed, not before. Without a handle the answer is false.
    PGconn *const connection = clientConnection(db);
    return connection && PQstatus(connection) == CONNECTION_BAD;
}

bool onlySessionEnded(const QSqlDatabase &db)
{
    // The new connection is tried only when the old one is lost, so a working session costs no
    // login. If the server refuses the new one, the answer is false and driverFailure leaves the
    // trouble at ServerGone.
    return connectionLost(db) && serverAnswers(db);
}

#include "servertrouble.h"

#include "databaseconnection.h"
#include "programrun.h"
#include "serverdatabases.h"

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
    auto any = [](const QStringList &patterns) {
        return QRegularExpression(patterns.join('|'), QRegularExpression::CaseInsensitiveOption);
    };
    static const QRegularExpression diskFull = any({
        "No space left on device",
        "could not extend file",
        "Disk quota exceeded",
        "Auf dem Gerät ist kein Speicherplatz mehr verfügbar",
        "konnte Datei ».*?« nicht erweitern",
        "Der zugewiesene Plattenplatz \\(Quota\\) ist überschritten",
    });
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

// Whether the client library has lost the connection (the server ended it,
// stopped, or cannot be reached any more).
bool connectionLost(const QSqlDatabase &db)
{
    PGconn *const connection = clientConnection(db);
    return connection && PQstatus(connection) == CONNECTION_BAD;
}

// Whether a new connection with the settings of that one (its server, login
// and database) is let in: the server runs and admits the program.
bool serverAnswers(const QSqlDatabase &db)
{
    static int counter = 0;
    const QString name = QString("tarv_answers_%1").arg(++counter);
    bool answers = false;
    {
        QSqlDatabase probe = QSqlDatabase::cloneDatabase(db, name);
        answers = probe.open();
        probe.close();
    }
    QSqlDatabase::removeDatabase(name);
    return answers;
}

// The German sentence for a trouble that is no lock wait; empty for any
// other failure.
QString sentenceFor(Trouble trouble)
{
    switch (trouble) {
    case Trouble::DiskFull:
        return QStringLiteral("Auf dem Datenträger des Datenbankservers ist kein Platz mehr frei. Bitte schaffen Sie "
                              "dort Platz und versuchen Sie es dann noch einmal.");
    case Trouble::ServerGone:
        return QStringLiteral("Der Datenbankserver wurde beendet oder ist nicht mehr erreichbar. Bitte prüfen Sie, ob "
                              "er läuft und über das Netzwerk erreichbar ist, und versuchen Sie es dann noch einmal.");
    case Trouble::LockWait:
        return lockWaitMessage(QString());
    case Trouble::InUse:
        return QStringLiteral("Eine andere Sitzung oder eine vorbereitete Transaktion benutzt die Datenbank noch. "
                              "Bitte beenden Sie sie auf dem Datenbankserver und versuchen Sie es dann noch einmal.");
    case Trouble::LoginRefused:
        return QStringLiteral("Der Datenbankserver hat geantwortet, die Anmeldung von Tarv aber abgelehnt (zum "
                              "Beispiel wegen eines falschen oder abgelaufenen Passworts oder einer Regel in "
                              "pg_hba.conf). Bitte lassen Sie die Anmeldung auf dem Datenbankserver prüfen.");
    case Trouble::SessionEnded:
        return QStringLiteral("Der Datenbankserver hat die Verbindung von Tarv beendet (zum Beispiel auf Anweisung "
                              "eines Administrators, von einem anderen Arbeitsplatz aus oder nach längerer "
                              "Untätigkeit). Der Server läuft weiter; der letzte Schritt wurde nicht ausgeführt. "
                              "Bitte versuchen Sie es noch einmal.");
    case Trouble::TooManyConnections:
        return QStringLiteral("Der Datenbankserver nimmt keine weitere Verbindung an: Alle Verbindungen, die er "
                              "erlaubt, sind belegt. Bitte beenden Sie Tarv oder andere Programme auf anderen "
                              "Arbeitsplätzen, oder lassen Sie auf dem Datenbankserver mehr Verbindungen erlauben "
                              "(max_connections), und versuchen Sie es dann noch einmal.");
    case Trouble::Other:
        break;
    }
    return QString();
}

// The words without the SQLSTATE the driver puts in brackets behind them
// (empty brackets when the server gave none).
QString withoutCode(const QString &words)
{
    static const QRegularExpression code("\\s*\\((?:[0-9A-Z]{5})?\\)\\s*$");
    return QString(words).remove(code).trimmed();
}

// The lines of a program's output the user reads: its messages, without the
// statements it quotes and the server's pointer into them.
QStringList messageLines(const QString &output)
{
    // "pg_restore: detail: Command was: …", from older programs "Command was:
    // …" on a line of its own, and the same in German.
    static const QRegularExpression quote("^(?:(?:pg_dump|pg_restore|psql)\\S*: (?:detail|Detail): )?"
                                          "(?:Command was|Query was|Die Anweisung war|Anfrage war):");
    static const QRegularExpression programLine("^(?:pg_dump|pg_restore|psql)\\S*:");
    static const QRegularExpression pointer("^(?:LINE|ZEILE) \\d+:|^\\s*\\^\\s*$");
    QStringList lines;
    bool quoting = false;
    for (const QString &line : output.trimmed().split('\n')) {
        // A quoted statement runs until the program's next message.
        if (programLine.match(line).hasMatch())
            quoting = false;
        if (quote.match(line.trimmed()).hasMatch()) {
            quoting = true;
            continue;
        }
        if (!quoting && !pointer.match(line).hasMatch())
            lines << line;
    }
    if (lines.size() > 8) {
        lines = lines.mid(0, 8);
        lines << "…";
    }
    return lines;
}

} // namespace

QString explainedServerText(const QString &serverText, Trouble trouble)
{
    const QString words = withoutCode(serverText);
    // The program's short-lived logins for making, registering and
    // restoring databases: the server must admit them as well. Their names,
    // and those of the databases they work in, are the program's own.
    if (trouble == Trouble::LoginRefused && words.contains(loginRolePrefix()))
        return QStringLiteral("Der Datenbankserver lässt die kurzlebigen Anmeldungen nicht zu, die Tarv zum Anlegen, "
                              "Anmelden und Wiederherstellen von Datenbanken selbst einrichtet und danach wieder "
                              "entfernt. Bitte lassen Sie den Datenbankserver (pg_hba.conf) so einstellen, dass er "
                              "nicht nur die Anmeldung „postgres“, sondern jede Anmeldung mit Passwort zulässt.");
    const QString sentence = sentenceFor(trouble);
    if (sentence.isEmpty())
        return words.isEmpty() ? QStringLiteral("Der Datenbankserver hat keinen Grund genannt.") : words;
    return words.isEmpty() ? sentence : sentence + "\n\nMeldung des Datenbankservers: " + words;
}

Trouble troubleOf(const QString &words, const QString &sqlState)
{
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
    if (connectionLost(db))
        return Trouble::ServerGone;
    return troubleOf(error.databaseText() + "\n" + error.driverText());
}

bool isServerWide(Trouble trouble)
{
    return trouble == Trouble::DiskFull || trouble == Trouble::ServerGone || trouble == Trouble::SessionEnded;
}

QString lockWaitMessage(const QString &database)
{
    const QString advice = QString("Tarv hat %1 Sekunden vergeblich darauf gewartet, dass sie frei wird. Bitte "
                                   "versuchen Sie es später noch einmal. Bleibt die Sperre bestehen, beenden Sie die "
                                   "andere Sitzung oder Transaktion auf dem Datenbankserver.")
                               .arg(lockWaitSeconds);
    if (database.isEmpty())
        return "Eine andere Sitzung hält auf dem Datenbankserver eine Sperre, und " + advice;
    return QString("Die Datenbank „%1“ ist gesperrt: Eine andere Sitzung hält dort eine Sperre, und ").arg(database)
           + advice;
}

QString serverWaitMessage(int seconds)
{
    return QString("Der Datenbankserver hat die Arbeit nicht innerhalb von %1 Sekunden ausgeführt: Er wartet auf "
                   "einen seiner Prozesse, der nicht antwortet. Bitte versuchen Sie es später noch einmal. Bleibt es "
                   "dabei, lassen Sie den Datenbankserver neu starten.")
        .arg(seconds);
}

QString invalidDatabaseText(const QString &database)
{
    return QString("Die Datenbank „%1“ ist auf dem Datenbankserver nicht mehr benutzbar: Sie sollte entfernt werden, "
                   "und das Entfernen wurde unterbrochen (zum Beispiel, weil der Datenträger voll war oder der Server "
                   "anhielt). Der Server lässt keine Verbindung zu ihr zu, sie kann daher nicht gesichert werden. "
                   "Bitte lassen Sie sie auf dem Datenbankserver entfernen.")
        .arg(database);
}

QString explainedServerText(const QString &serverText, const QString &sqlState)
{
    const QString words = withoutCode(serverText);
    return explainedServerText(words, troubleOf(words, sqlState));
}

QString explainedError(const QSqlError &error, const QSqlDatabase &db)
{
    const QString words = withoutCode(error.databaseText().trimmed().isEmpty() ? error.driverText()
                                                                               : error.databaseText());
    const Trouble trouble = troubleOf(error, db);
    if (trouble == Trouble::LockWait)
        return lockWaitMessage(db.isValid() ? db.databaseName() : QString());
    return explainedServerText(words, trouble);
}

ServerFailure driverFailure(const QString &prefix, const QSqlError &error, const QSqlDatabase &db)
{
    const QString words = withoutCode(error.databaseText().trimmed());
    Trouble trouble = troubleOf(error, db);
    QString text = explainedError(error, db);
    // An administrator, another workstation or a server restart ended the
    // session: only a new connection tells whether the server still answers.
    if (trouble == Trouble::ServerGone && connectionLost(db) && serverAnswers(db)) {
        trouble = Trouble::SessionEnded;
        const QString shown = withoutCode(words.isEmpty() ? error.driverText() : words);
        text = explainedServerText(shown, trouble);
    }
    return ServerFailure(prefix + text, trouble, words, error.nativeErrorCode());
}

QString programMessage(const ProgramRun &run, const QString &database)
{
    if (!run.stoppedBecause.isEmpty())
        return run.stoppedBecause;
    const QString words = messageLines(run.detail()).join('\n');
    const Trouble trouble = troubleOf(words);
    if (trouble == Trouble::LockWait && !database.isEmpty())
        return lockWaitMessage(database);
    return explainedServerText(words, trouble);
}

ServerFailure::ServerFailure(const QString &text, Trouble trouble, const QString &words, const QString &sqlState)
    : std::runtime_error(text.toStdString()), kind(trouble), serverWords(words), sqlState(sqlState)
{
}

ServerFailure unreachableServer(const QString &serverName, const ServerFailure &failure)
{
    if (failure.trouble() == Trouble::LoginRefused)
        return ServerFailure(QString("Tarv erreicht den Datenbankserver %1. %2")
                                 .arg(serverName, QString::fromUtf8(failure.what()).trimmed()),
                             failure.trouble(), failure.words(), failure.state());
    const QString text =
        failure.trouble() == Trouble::ServerGone
            ? QString("Tarv erreicht den Datenbankserver %1 nicht. %2").arg(serverName, QString::fromUtf8(failure.what()))
            : QString("Tarv erreicht den Datenbankserver %1 nicht: %2\n\nBitte prüfen Sie, ob der Datenbankserver "
                      "läuft und über das Netzwerk erreichbar ist, und versuchen Sie es dann noch einmal.")
                  .arg(serverName, QString::fromUtf8(failure.what()).trimmed());
    return ServerFailure(text, failure.trouble(), failure.words(), failure.state());
}

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

QString serverWords(const std::exception &failure)
{
    const auto *server = dynamic_cast<const ServerFailure *>(&failure);
    if (server && !server->words().isEmpty())
        return server->words();
    return QString::fromUtf8(failure.what()).trimmed();
}

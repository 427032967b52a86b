/*
 * Puts a failure of the database server into the German text the user reads. explainedError takes
 * the driver's error, finds its trouble with the connection's help and picks the words to show;
 * the explainedServerText taking an SQLSTATE finds the trouble from state and words. Both end in
 * the explainedServerText that is given the trouble, which tries the special cases first and then
 * joins the general sentence from sentenceFor with the server's words. The remaining functions
 * build messages for one situation each, and nothing here keeps state between calls.
 */
#include "servertexts.h"

#include "databaseconnection.h"
#include "serverdatabases.h"

#include <QRegularExpression>

namespace {

// The German sentence for a trouble the program knows (a lock wait without
// naming a database); empty for any other failure.
QString sentenceFor(Trouble trouble)
{
    // There is no default branch, so a compiler that warns about unhandled enumerators can point
    // here when Trouble gains a value. A value without a case would fall through to the empty
    // string, as Other does.
    switch (trouble) {
    case Trouble::DiskFull:
        return QStringLiteral("Auf dem Datenträger des Datenbankservers ist kein Platz mehr frei. Bitte schaffen Sie "
                              "dort Platz und versuchen Sie es dann noch einmal.");
    case Trouble::ServerGone:
        return QStringLiteral("Der Datenbankserver wurde beendet oder ist nicht mehr erreichbar. Bitte prüfen Sie, ob "
                              "er läuft und über das Netzwerk erreichbar ist, und versuchen Sie es dann noch einmal.");
    case Trouble::LockWait:
        // The name is left out because only the trouble is known here; callers that know the
        // database call lockWaitMessage themselves before they get this far.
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
    // The empty result is a signal to explainedServerText: it then shows the server's words alone.
    case Trouble::Other:
        break;
    }
    return QString();
}

// The client library's words when the server let no new session in within
// the time for connecting: a server overloaded or stopped in its tracks, or a
// network gone silent on the way. They name only the server's address.
bool noSessionLetIn(const QString &words)
{
    // Compiled once, at the first call, and matched with regard to case. The two alternatives are
    // the English and the German wording.
    static const QRegularExpression timedOut("timeout expired|Timeout abgelaufen");
    return timedOut.match(words).hasMatch();
}

} // namespace

QString lockWaitMessage(const QString &database)
{
    // Begins as a sentence of its own but follows „und“ in both messages below, so both end with
    // the same advice. The seconds are filled in here, before the database name comes into play.
    const QString advice = QString("Tarv hat %1 Sekunden vergeblich darauf gewartet, dass sie frei wird. Bitte "
                                   "versuchen Sie es später noch einmal. Bleibt die Sperre bestehen, beenden Sie die "
                                   "andere Sitzung oder Transaktion auf dem Datenbankserver.")
                               .arg(lockWaitSeconds);
    if (database.isEmpty())
        return "Eine andere Sitzung hält auf dem Datenbankserver eine Sperre, und " + advice;
    // arg() applies to the first part only, as the call binds before the plus; the finished advice
    // is appended untouched, whatever characters the name contains.
    return QString("Die Datenbank „%1“ ist gesperrt: Eine andere Sitzung hält dort eine Sperre, und ").arg(database)
           + advice;
}

QString serverWaitMessage(int seconds)
{
    // Differs from serverBusyMessage in the cause it names: here a process that does not answer,
    // so the last resort is a restart, there a server with much to write, where waiting for a
    // quieter time is enough.
    return QString("Der Datenbankserver hat die Arbeit nicht innerhalb von %1 Sekunden ausgeführt: Er wartet auf "
                   "einen seiner Prozesse, der nicht antwortet. Bitte versuchen Sie es später noch einmal. Bleibt es "
                   "dabei, lassen Sie den Datenbankserver neu starten.")
        .arg(seconds);
}

QString serverBusyMessage(int seconds)
{
    return QString("Der Datenbankserver ist ausgelastet: Bevor er eine Datenbank anlegt oder entfernt, schreibt er "
                   "alle geänderten Daten auf den Datenträger, und das hat länger als %1 Sekunden gedauert. Bitte "
                   "versuchen Sie es später noch einmal, wenn der Server weniger zu tun hat.")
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

QString explainedServerText(const QString &serverText, Trouble trouble, const QString &database)
{
    // Comes before everything else because this message stands without the server's words. With
    // LockWait and no database the call runs on to the general sentence, followed by the words.
    if (trouble == Trouble::LockWait && !database.isEmpty())
        return lockWaitMessage(database);
    // The words may still end in the driver's code in brackets; it is taken off here so that it
    // reaches neither the tests below nor the user.
    const QString words = withoutCode(serverText);
    // The program's short-lived logins for making, registering and
    // restoring databases: the server must admit them as well. Their names,
    // and those of the databases they work in, are the program's own.
    if (trouble == Trouble::LoginRefused && words.contains(loginRolePrefix()))
        return QStringLiteral("Der Datenbankserver lässt die kurzlebigen Anmeldungen nicht zu, die Tarv zum Anlegen, "
                              "Anmelden und Wiederherstellen von Datenbanken selbst einrichtet und danach wieder "
                              "entfernt. Bitte lassen Sie den Datenbankserver (pg_hba.conf) so einstellen, dass er "
                              "nicht nur die Anmeldung „postgres“, sondern jede Anmeldung mit Passwort zulässt.");
    // Asked whatever the trouble is, and before the general sentence: the words "timeout expired"
    // match no pattern in servertrouble.cpp, so on their own they count as Other and the user
    // would read the bare words of the client library.
    if (noSessionLetIn(words))
        return QStringLiteral("Der Datenbankserver hat die Anmeldung von Tarv nicht rechtzeitig beantwortet: Er ist "
                              "überlastet oder angehalten, oder das Netzwerk zu ihm ist gestört. Bitte versuchen Sie "
                              "es in einigen Minuten noch einmal.");
    const QString sentence = sentenceFor(trouble);
    // Other with the words "division by zero" gives just these words; Other without words gives
    // the sentence that no reason was named, so the result is never empty.
    if (sentence.isEmpty())
        return words.isEmpty() ? QStringLiteral("Der Datenbankserver hat keinen Grund genannt.") : words;
    // For DiskFull with "No space left on device" the user reads the sentence on the full disk, a
    // blank line and then those words behind „Meldung des Datenbankservers:“.
    return words.isEmpty() ? sentence : sentence + "\n\nMeldung des Datenbankservers: " + words;
}

QString explainedServerText(const QString &serverText, const QString &sqlState)
{
    // Without a state the trouble is read from the words alone. The database is not passed on, so
    // a lock wait is told here without a name.
    const QString words = withoutCode(serverText);
    return explainedServerText(words, troubleOf(words, sqlState));
}

QString explainedError(const QSqlError &error, const QSqlDatabase &db)
{
    const Trouble trouble = troubleOf(error, db);
    // Returns before the words are chosen, so a lock wait shows no server text here, even when the
    // connection is invalid and the message can name no database.
    if (trouble == Trouble::LockWait)
        return lockWaitMessage(db.isValid() ? db.databaseName() : QString());
    // The driver's line is used only when the server's text is blank, for then it is the only hint
    // at the cause.
    const QString words = error.databaseText().trimmed().isEmpty() ? error.driverText() : error.databaseText();
    return explainedServerText(words, trouble);
}

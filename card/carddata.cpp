/*
 * Turns the XML files of a health card reading into a CardPerson and runs the vendor's program
 * that produces such files. Two ways of reading differ in strictness: readCardDataFile throws when
 * a file is missing, locked or unparsable, while childElementText logs and returns an empty
 * string. readCardPerson uses the first for the personal data and the second for the insurance
 * details, so a gap there does not stop the reading.
 */
#include "carddata.h"

#include "constants.h"
#include "installation.h"
#include "messagebox.h"
#include "programrun.h"
#include "xmltext.h"

#include <QApplication>
#include <QDebug>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>

#include <stdexcept>

namespace {

// Returns the exception instead of throwing it, so the throw stays visible at the call; the same
// text goes to the log and to the user.
std::runtime_error failure(const char *text)
{
    qCritical() << text;
    return std::runtime_error(text);
}

// The document of a card file, read in its own encoding; null on failure.
QDomDocument parseCardFile(QFile &file)
{
    QDomDocument document;
    // The bytes are decoded to text first, so the parser gets a string and does not have to work
    // out the encoding itself.
    if (!document.setContent(decodeXmlText(file.readAll())))
        return QDomDocument();
    return document;
}

} // namespace

ResponseMap readCardDataFile(const QString &path)
{
    // A reading that left no file behind has failed.
    if (path.isEmpty() || !QFile::exists(path))
        throw failure(cardReadingFailure);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical() << "Failed to open input file.";
        throw std::runtime_error("Die gelesenen Daten sind durch ein anderes Programm gesperrt.");
    }
    const QDomDocument document = parseCardFile(file);
    if (document.isNull()) {
        qCritical() << "Failed to parse XML file.";
        throw std::runtime_error("Die gelesenen Daten konnten nicht verarbeiten werden");
    }
    ResponseMap map;
    KonnektorClient::collectElementTexts(document.documentElement(), map);
    return map;
}

QString childElementText(const QString &path, const QString &parent, const QString &child)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical() << "Could not open file:" << path;
        return QString();
    }
    const QDomDocument document = parseCardFile(file);
    if (document.isNull()) {
        qCritical() << "Failed to parse XML file.";
        return QString();
    }
    const QDomNodeList parents = document.elementsByTagName(parent);
    if (parents.isEmpty()) {
        qCritical() << "Parent node" << parent << "not found.";
        return QString();
    }
    // Looks only at direct children of the first parent element; a match nested deeper, or under a
    // second parent of the same name, is not found.
    for (QDomElement element = parents.at(0).firstChildElement(); !element.isNull();
         element = element.nextSiblingElement()) {
        if (element.tagName() == child)
            return element.text();
    }
    qCritical() << "Node" << child << "not found within parent node" << parent;
    return QString();
}

int cardGender(const QString &letter)
{
    static const QMap<QString, int> codes = {{"M", 1}, {"W", 2}, {"D", 3}, {"U", 8}};
    // Case does not matter: "w" gives 2. An unlisted or empty letter falls back to 9.
    return codes.value(letter.toUpper(), 9);
}

CardPerson readCardPerson(const CardFileSet &files)
{
    const ResponseMap personal = readCardDataFile(files.value("PersoenlicheVersichertendaten"));

    CardPerson person;
    person.versichertenNr = personal.value("Versicherten_ID");
    // Text that is no date, such as "19800231", still sets the field, but with an invalid
    // QDateTime; only a missing element leaves it unset.
    if (personal.contains("Geburtsdatum"))
        person.geburtsdatum =
            QDateTime(QDate::fromString(personal.value("Geburtsdatum"), "yyyyMMdd"), QTime(0, 0), Qt::UTC);
    person.vorname = personal.value("Vorname");
    person.familienname = personal.value("Nachname");
    if (personal.contains("Geschlecht"))
        person.geschlecht = cardGender(personal.value("Geschlecht"));
    person.plz = personal.value("Postleitzahl");
    person.stadt = personal.value("Ort");
    person.land = personal.value("Wohnsitzlaendercode");
    // Starts with the house number; the street is then put in front, so "Hauptstr." and "5" become
    // "Hauptstr. 5". A card without a street keeps the bare number.
    person.strasse = personal.value("Hausnummer");
    if (personal.contains("Strasse"))
        person.strasse = personal.value("Strasse") + " " + person.strasse;

    // If the set has no such entry, the path is empty, opening fails and the result is empty, just
    // as for a missing element.
    const QString status =
        childElementText(files.value("GeschuetzteVersichertendaten"), "Zuzahlungsstatus", "Status");
    // An empty text leaves the status unset, so it stays distinguishable from a status of 0.
    if (!status.isEmpty())
        person.status = status.toInt();
    person.kostentraeger = childElementText(files.value("AllgemeineVersicherungsdaten"), "Kostentraeger", "Name");
    return person;
}

CardFileSet vendorCardFiles()
{
    const QString folder = CARD_READER_DIR();
    return {{"PersoenlicheVersichertendaten", folder + "/EF.PD.xml"},
            {"AllgemeineVersicherungsdaten", folder + "/EF.VD.xml"},
            {"GeschuetzteVersichertendaten", folder + "/EF.GVD.xml"}};
}

bool runCardReaderProgram()
{
    const QString program = appDir() + "/settings/ReadeGK32";
    // Checked before the old files are removed, so a missing program leaves them in place; the
    // false result tells the caller not to read them.
    if (!QFile::exists(program)) {
        qCritical() << "Das Programm ReadeGK32 wurde nicht gefunden." << program;
        showBox(QMessageBox::Critical, "Das Programm ReadeGK32 wurde nicht gefunden.", "");
        return false;
    }
    for (const QString &path : vendorCardFiles()) {
        // A file that is already absent is fine; one that exists but cannot be removed ends the
        // reading before the program starts.
        if (QFile::exists(path) && !QFile::remove(path)) {
            qCritical() << "Card file of an earlier reading cannot be removed:" << path;
            throw std::runtime_error("Die Daten der zuletzt gelesenen Karte konnten nicht entfernt werden.");
        }
    }

    // The program reads the card while the user waits.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const ProgramRun run = runProgram(
        {.program = program, .arguments = {"/C", ""}, .workingDirectory = DRIVE_ROOT(), .keepOutput = false});
    QApplication::restoreOverrideCursor();
    // Reports only that the run finished. Whether it left usable files shows when readCardDataFile
    // opens them.
    return run.finished;
}

#pragma once

#include "konnektorclient.h"

#include <QDateTime>
#include <QMap>
#include <QString>

#include <optional>

// The three data files of one card reading, by container name (see
// vsdContainerNames): the vendor program's files or the connector's.
using CardFileSet = QMap<QString, QString>;

// What a new patient takes from the health card.
struct CardPerson
{
    QString versichertenNr;
    std::optional<QDateTime> geburtsdatum;  // invalid when the card's text is no date
    QString vorname;
    QString familienname;
    std::optional<int> geschlecht;          // a GenderCode code
    QString plz;
    QString strasse;                        // street, one blank, house number
    QString stadt;
    QString land;
    std::optional<int> status;              // co-payment status
    QString kostentraeger;                  // name of the insurer, empty when missing
};

// Every element with text of the file, by tag name as written. The file is
// read in the encoding its declaration names and never changed. Throws
// std::runtime_error with a text for the user.
ResponseMap readCardDataFile(const QString &path);

// Text of the first child element of that name directly below the first
// element named parent; empty (and logged) when either is missing.
QString childElementText(const QString &path, const QString &parent, const QString &child);

// The GenderCode of the card's letter (M, W, D, U; anything else 9).
int cardGender(const QString &letter);

// Reads the three files of a reading. Throws std::runtime_error when the
// personal data cannot be read; the other two only add what they hold.
CardPerson readCardPerson(const CardFileSet &files);

// The vendor reader's files in CARD_READER_DIR.
CardFileSet vendorCardFiles();

// Runs the card-reader vendor's program, which writes the three files into
// CARD_READER_DIR; files of an earlier reading are removed first, so they
// can never pass for this card. Shows a message and returns false when the
// program is missing or cannot run; throws std::runtime_error when old files
// cannot be removed.
bool runCardReaderProgram();

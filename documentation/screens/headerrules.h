#pragma once

#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>

class DocumentationModel;

// The EBM numbers of guideline psychotherapy with their display texts, in
// code order.
using VerfahrenCatalog = QMap<int, QString>;
VerfahrenCatalog getVerfahrenCatalog();
// The text of a code; empty for a code the catalog does not know.
QString getVerfahrenLabel(int code);

// The stored form of the procedure codes: the non-empty ones joined by ",".
QString joinVerfahren(const QStringList &codes);
// The stored codes split into exactly three parts (missing ones empty).
QStringList splitVerfahren(const QString &stored);

// Only a begin or an end after the year of emptyDate() decides whether the
// wizard offers the second and third procedure combos: an empty date edit,
// or a case with no or older dates, leaves them as the form opened them.
bool datesDecideExtraVerfahren(const QDate &beginn, const QDate &ende);
// Whole years from earlier to later; an invalid date counts as 0.0.0.
int yearsBetween(const QDate &later, const QDate &earlier);
// The age at therapy begin as shown in the wizard: nothing when either date
// is missing or the begin lies before the birth.
QString ageText(const QDate &beginn, const QDate &geburt);

// What the rule between full and shortened documentation looks at.
struct HeaderFacts
{
    QDate beginn;                  // the saved therapy begin
    QDate ende;                    // the saved end of the therapy
    QDate geburt;                  // the patient's birth date
    bool gruppentherapie = false;  // saved with the header
    bool kinderJugend = false;     // the KJP box on the first page, as it stands
    bool verfahrenChosen = false;  // one of the three procedure combos holds a code
    bool ausschlussChosen = false; // the closing EBM code on the last page is chosen
};

// true when the case needs all seven steps. Otherwise the reason why only
// the first and the last step are needed goes into notes (when given).
bool isFullDocumentation(const HeaderFacts &facts, QString *notes);

// The steps a case needs are complete: all seven, or the first and the last
// for a shortened one.
bool isCaseComplete(const DocumentationModel &documentation, bool full);

// One of the diagnoses at begin or end is in the exclusion catalog.
bool hasExclusionDiagnosis(const DocumentationModel &documentation);

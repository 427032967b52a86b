#pragma once

#include <QMap>
#include <QString>

// ICD-10 codes of chapter F with the text the user sees: the code, blanks
// and the German ICD-10-GM title, in code order.
using IcdCatalog = QMap<QString, QString>;

// The codes a documentation may record as diagnoses (377).
IcdCatalog getIcdCatalog();
// Dementia and intellectual disability: a case with one of these codes as a
// diagnosis is excluded from the export (45).
IcdCatalog getIcdExclusionCatalog();
// The display text of a diagnosis code; a null string for any other text.
QString getIcdLabel(const QString &code);

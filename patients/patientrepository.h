#pragma once

#include "patientmodel.h"

#include <QDate>
#include <QSqlQuery>
#include <QString>

// Statements on table patients of the selected practice database. Reading
// functions return the executed query, positioned before its first row;
// failures throw std::runtime_error with the statement's prefix and the
// driver's text.
class PatientRepository
{
public:
    // Points the shared connection at the selected practice database; throws
    // when it cannot be opened.
    PatientRepository();

    QSqlQuery getAll();
    void insert(const PatientModel &patient);
    // Gives another patient his new number and inserts the new patient in one
    // transaction: when either fails, neither is written.
    void insertAfterRenumbering(const PatientModel &renumbered, const PatientModel &patient);
    // Update and remove return the number of rows changed: 0 when no row
    // has the id (any more).
    int update(const PatientModel &patient);
    void updatePatientNr(const PatientModel &patient);
    QSqlQuery getById(int id);
    int remove(int id);
    QSqlQuery getByPatientNr(int patientNr);
    QSqlQuery getLastAutoNumbered();
    QSqlQuery getByVersichertenNr(const QString &versichertenNr);
    // The number of rows changed: 0 when no patient has the id.
    int incrementDocumentationCount(int id);
    // Only names of the table's columns are accepted.
    QSqlQuery selectColumn(const QString &column);
    // Criteria that are 0, empty or invalid are left out.
    QSqlQuery search(int patientNr, const QString &nachname, const QDate &geburtsdatum);
};

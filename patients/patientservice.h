#pragma once

#include "patientmodel.h"
#include "patientrepository.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

// The one way to the patients of the selected practice database. Failures
// arrive as std::runtime_error with the repository's text; a lookup that
// finds nothing gives a record with id 0, an empty list or an empty text.
class PatientService
{
public:
    // Opens the selected practice database (throws when it cannot).
    PatientService() = default;

    // The caller sets sys_created before save and sys_updated before update.
    void save(const PatientModel &patient);
    // renumbered (id and new patient_nr) and the new patient are written
    // together or not at all.
    void saveAfterRenumbering(const PatientModel &renumbered, const PatientModel &patient);
    // Update and remove: false when no row has the id (removed meanwhile);
    // nothing is then stored.
    bool update(const PatientModel &patient);
    void updatePatientNr(const PatientModel &patient);
    bool remove(int id);
    // false when no patient has the id (removed meanwhile).
    bool incrementDocumentationCount(int id);

    // id, patient_nr and patient_nr_auto only.
    PatientModel getByPatientNr(int patientNr);
    // The automatically numbered patient with the highest number (id,
    // patient_nr, patient_nr_auto); a default record when there is none.
    std::optional<PatientModel> getLastAutoNumbered();
    PatientModel getById(int id);
    // The column of the patient with the lowest id, as text.
    QString getFieldValue(const QString &dbField);
    // id and patient_nr only.
    PatientModel getByVersichertenNr(const QString &versichertenNr);
    QList<PatientModel> search(int patientNr, const QString &nachname, const QDate &geburtsdatum);
    QList<PatientModel> getAll();

private:
    PatientRepository repository;
};

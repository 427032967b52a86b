#pragma once

#include "documentationcommentmodel.h"
#include "documentationmodel.h"
#include "documentationrepository.h"
#include "exportcase.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class PatientModel;
class PatientService;
class QPushButton;
class QWidget;

// What the wizard makes of a step it stores for the whole case, by its own
// rules: whether the case is complete, and the case's own number (none: the
// stored one stays).
struct CaseState
{
    bool complete = false;
    std::optional<QString> internVorgangNr;
};

// Between the documentation screens and the documentation tables. Keeps no
// data between calls; every failure arrives as std::runtime_error with the
// repository's text.
class DocumentationService : public QObject
{
    Q_OBJECT

public:
    // Opens the practice database in use (through the repository).
    DocumentationService();

    // Saving
    void setComplete(int documentationId, bool complete);
    int countByPatient(int patientId);
    // The first save (id 0 or less) inserts and gives the record its id.
    // false when the case to update is no longer stored, or has lost the
    // patient the record names (removed meanwhile); nothing is stored then.
    bool saveHeader(DocumentationModel &documentation);
    // Stores a new case as one unit: its header with a fresh case identifier,
    // the patient's raised count of cases and the case's own number from that
    // count. Gives the record its id, identifier and number and returns the
    // patient as counted; when anything fails nothing is stored and the record
    // stays as it was. An empty patient (id 0) when the patient is no longer
    // stored (removed meanwhile): nothing is stored then either.
    PatientModel insertNewCase(DocumentationModel &documentation, PatientService &patients);
    // Stores the answers of one step page (1 Therapie ... 7 TherapieEnde)
    // with the case's state, and then the wizard's state of the case when
    // given, as one unit; any other number stores no answers (only the state
    // given). false, with nothing stored, when the case is no longer stored or
    // has lost the patient the record names (removed meanwhile).
    bool saveStape(const DocumentationModel &documentation, int stape,
                   const std::optional<CaseState> &caseState = std::nullopt);
    // false when no row has the id (removed meanwhile).
    bool remove(int documentationId);
    // patientId: the patient of the comment's case (0: none); a case that
    // has lost him (removed meanwhile) takes no comment.
    // The id of the new comment; 0 when its case is no longer stored or has
    // lost its patient.
    int saveComment(const DocumentationCommentModel &comment, int patientId = 0);
    // false when the comment is no longer stored (its case removed
    // meanwhile), or its case has lost its patient.
    bool updateComment(const DocumentationCommentModel &comment, int patientId = 0);
    void setInternVorgangNr(int documentationId, const QString &internVorgangNr);
    void setVorgangGuid(int documentationId, const QString &vorgangGuid);
    void saveVorgangNumbers(const DocumentationModel &documentation);

    // Single rows; a default record (id 0) when there is none.
    DocumentationCommentModel getCommentById(int commentId);
    DocumentationModel getLatest();

    // Comment buttons: every QPushButton below the container whose object
    // name ends with "_cmt_field" shows whether its field has a comment, and a
    // click emits commentBtnClicked with the key and the comment's id (0 for
    // none).
    void setupCommentButtons(QWidget *container, const DocumentationComments &comments);
    void setupCommentButton(QPushButton *button, const QString &commentKey, const DocumentationComments &comments);

    // Reading
    // The whole case with its comments; a default record when there is none.
    DocumentationModel getById(int documentationId);
    DocumentationComments getCommentsOfDocumentation(int documentationId);
    // Short records for the lists (id, patient_id, psychotherapeut_id,
    // verfahren, gruppentherapie, therapie_beginn, complete and the exclusion
    // marker), newest first.
    QList<DocumentationModel> getAll();
    QList<DocumentationModel> getByPatient(int patientId);
    // Short records of cases with a patient, each with a patient summary.
    QList<DocumentationModel> getControlList(int psychotherapistId, int monthsBack);

    // One case per documentation an export run may send, newest first.
    ExportCaseList getExportDocumentations(ExportFilter filter);

signals:
    void commentBtnClicked(QString commentKey, int commentId);

private:
    DocumentationRepository repository;
};

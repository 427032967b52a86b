#pragma once

#include "documentationcommentmodel.h"
#include "documentationmodel.h"
#include "exportcase.h"

#include <QSqlQuery>

// Every statement on documentations and documentation_comments, on the
// shared connection. Failures throw std::runtime_error with the failed
// action followed by the driver's text. Readers return the executed query,
// positioned before its first row. Each statement is committed on its own.
class DocumentationRepository
{
public:
    // Points the shared connection at the practice database in use and makes
    // sure the column verfahren holds text.
    DocumentationRepository();

    void migrateVerfahrenColumn();

    QSqlQuery getAll();
    QSqlQuery getById(int documentationId);
    // The number of rows removed: 0 when no row has the id (any more).
    int remove(int documentationId);
    int countByPatient(int patientId);
    QSqlQuery getByPatient(int patientId);

    // Inserts the header and gives the record its new id and sys_created.
    void insertHeader(DocumentationModel &documentation);
    // The number of rows changed: 0 when no row has the id (any more), or
    // the case has lost the patient the record names (removed meanwhile).
    int updateHeader(DocumentationModel documentation);
    // Insert for a record without id, else update; false when the row to
    // update is no longer stored, or no longer has its patient.
    bool saveHeader(DocumentationModel &documentation);
    void updateVorgangNumbers(const DocumentationModel &documentation);
    QSqlQuery getLatest();

    // complete becomes true exactly when all seven step states are complete.
    void refreshComplete(int documentationId);

    // The step pages: each stores its page's columns, then refreshes
    // complete; pages 1 and 7 then write the exclusion marker. false, with
    // nothing stored, when the case is no longer stored or has lost the
    // patient the record names (removed meanwhile).
    bool saveTherapie(const DocumentationModel &documentation);
    bool saveAnfangsphase1(const DocumentationModel &documentation);
    bool saveAnfangsphase2(const DocumentationModel &documentation);
    bool saveTherapieVerlauf1(const DocumentationModel &documentation);
    bool saveTherapieVerlauf2(const DocumentationModel &documentation);
    bool saveAbschlussphase(const DocumentationModel &documentation);
    bool saveTherapieEnde(const DocumentationModel &documentation);

    void saveIcdExclude(const DocumentationModel &documentation);
    // patientId: the patient the case's record names (0: none); a case that
    // has lost him (removed meanwhile) takes no change. Both return the
    // number of rows changed: 0 when no row has the id (any more), or the
    // case has lost its patient.
    int setComplete(int documentationId, bool complete, int patientId = 0);
    void resetCompleteWithoutPsychotherapeut();
    int updateInternVorgangNr(int documentationId, const QString &internVorgangNr, int patientId = 0);
    void updateVorgangGuid(int documentationId, const QString &vorgangGuid);

    QSqlQuery getCommentsByDocumentation(int documentationId);
    QSqlQuery getCommentById(int commentId);
    // patientId: the patient of the comment's case (0: none). A case that
    // has lost him (removed meanwhile) takes no comment.
    // Returns the id of the new row, 0 when its case is no longer stored or
    // has lost its patient; the comment passed in is not changed.
    int insertComment(DocumentationCommentModel comment, int patientId = 0);
    // The number of rows changed: 0 when no row has the id (any more), or
    // the case has lost its patient.
    int updateComment(DocumentationCommentModel comment, int patientId = 0);

    // Cases with an existing patient joined with four patient columns,
    // newest first; filters apply when their argument is above 0.
    QSqlQuery getControlList(int psychotherapistId, int monthsBack);
    // The complete cases an export run may send, newest first.
    QSqlQuery getExportSelection(const ExportFilter &filter);

private:
    bool saveStapeColumns(const DocumentationModel &documentation, int stape, bool reasonZeroAsNull,
                          const char *failureText);
};

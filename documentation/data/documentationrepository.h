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
    // The number of rows changed: 0 when no row has the id (any more).
    int updateHeader(DocumentationModel documentation);
    // Insert for a record without id, else update; false when the row to
    // update is no longer stored.
    bool saveHeader(DocumentationModel &documentation);
    void updateVorgangNumbers(const DocumentationModel &documentation);
    QSqlQuery getLatest();

    // complete becomes true exactly when all seven step states are complete.
    void refreshComplete(int documentationId);

    // The step pages: each stores its page's columns, then refreshes
    // complete; pages 1 and 7 then write the exclusion marker.
    void saveTherapie(const DocumentationModel &documentation);
    void saveAnfangsphase1(const DocumentationModel &documentation);
    void saveAnfangsphase2(const DocumentationModel &documentation);
    void saveTherapieVerlauf1(const DocumentationModel &documentation);
    void saveTherapieVerlauf2(const DocumentationModel &documentation);
    void saveAbschlussphase(const DocumentationModel &documentation);
    void saveTherapieEnde(const DocumentationModel &documentation);

    void saveIcdExclude(const DocumentationModel &documentation);
    void setComplete(int documentationId, bool complete);
    void resetCompleteWithoutPsychotherapeut();
    void updateInternVorgangNr(int documentationId, const QString &internVorgangNr);
    void updateVorgangGuid(int documentationId, const QString &vorgangGuid);

    QSqlQuery getCommentsByDocumentation(int documentationId);
    QSqlQuery getCommentById(int commentId);
    // Returns the id of the new row, 0 when its case is no longer stored; the
    // comment passed in is not changed.
    int insertComment(DocumentationCommentModel comment);
    // The number of rows changed: 0 when no row has the id (any more).
    int updateComment(DocumentationCommentModel comment);

    // Cases with an existing patient joined with four patient columns,
    // newest first; filters apply when their argument is above 0.
    QSqlQuery getControlList(int psychotherapistId, int monthsBack);
    // The complete cases an export run may send, newest first.
    QSqlQuery getExportSelection(const ExportFilter &filter);

private:
    void saveStapeColumns(const DocumentationModel &documentation, int stape, bool reasonZeroAsNull,
                          const char *failureText);
};

/*
 * Reads and writes documentation cases and their comments by SQL, from the first header through
 * seven steps to the review and export lists. saveHeader inserts or updates the header; the step
 * methods share saveStapeColumns, which writes one step's columns and then has refreshComplete
 * derive the completion flag from the stored fill states. Several writes are tied to the case
 * still having its patient and report through a row count or bool when nothing matched. The list
 * and lookup methods return an executed query for the caller to step through.
 */
#include "documentationrepository.h"

#include "practicedatabase.h"

#include <QSqlError>
#include <QStringList>

#include <stdexcept>

namespace {

// The value a step statement stores for a column. Null texts, dates and
// answers are stored as NULL by the driver itself.
QVariant boundValue(const DocumentationColumn &column, const DocumentationModel &documentation,
                    bool reasonZeroAsNull)
{
    const QVariant value = column.value(documentation);
    // Steps 3, 4 and 6 pass reasonZeroAsNull as true, so a Reason of 0 is stored there as NULL;
    // the other steps store the 0 itself. Columns of other kinds ignore the flag.
    if (column.kind == DocumentationColumnKind::Reason && reasonZeroAsNull)
        return idOrNull(value.toInt());
    return value;
}

// The fill state that all seven step columns must hold before refreshComplete marks a case
// complete.
const int fillStateComplete = 2;

// A case whose record names its patient (:patient_id) takes a change only
// while it still has him: his removal empties the case's patient_id (the
// key's ON DELETE SET NULL), and a patient_id that is not empty always names
// a stored patient. An update of the case looks at its row itself, and so
// also sees a removal that commits while the update waits for the row. A
// record of no patient is stored as it is.
const QString whileItHasItsPatient = "(CAST(:patient_id AS integer) IS NULL OR patient_id IS NOT NULL)";

// The select list of the export selection: the documentation's id, the
// patient, psychotherapist and insurer columns an export case carries, and
// the documentation columns it carries.
QString exportSelectList()
{
    // The prefixes d, p, ins and doct must match the table aliases in getExportSelection. d.id
    // also supplies the output column id by which that statement sorts.
    QStringList items = {"d.id", "p.geburtsdatum", "p.status", "p.nr_of_documentations", "ins.kassen_nr"};
    for (const DocumentationColumn *column : exportedDocumentationColumns())
        items << "d." + column->name;
    items << "doct.profile" << "p.titel" << "p.namensvorsatz" << "p.namenszusatz" << "p.familienname"
          << "p.vorname" << "p.strasse" << "p.geschlecht" << "p.plz" << "p.stadt" << "p.land";
    return items.join(", ");
}

// The lists read only the columns their records carry: the whole rows are
// large, and reading them made a long list slow.
QString listSelectList()
{
    // The names carry no table prefix, so this list suits statements that read documentations
    // alone; getControlList and getExportSelection join other tables and build their own lists.
    return documentationListColumns().join(", ");
}

} // namespace

DocumentationRepository::DocumentationRepository()
{
    // The connection has to be open before the migration, which queries at once. Both steps run
    // for every repository built, so the migration must stay cheap when there is nothing to
    // change.
    openPracticeDatabase();
    migrateVerfahrenColumn();
}

void DocumentationRepository::migrateVerfahrenColumn()
{
    // Altering the column locks the whole table, so it is left alone once it
    // already holds text.
    QSqlQuery check = execDirect("SELECT data_type FROM information_schema.columns WHERE table_schema = "
                                 "current_schema() AND table_name = 'documentations' AND column_name = 'verfahren'",
                                 "Error when reading column type: ");
    // After the first successful run the type reads as text and the method ends here. A column
    // that the catalogue query does not find is not taken for text, so the ALTER below is tried in
    // that case too.
    if (check.next() && check.value(0).toString() == QLatin1String("text"))
        return;

    // The USING clause converts the stored values in place, so existing rows keep their verfahren
    // as text.
    execDirect("ALTER TABLE documentations ALTER COLUMN verfahren TYPE TEXT USING verfahren::TEXT",
               "Error when altering column type: ");
}

QSqlQuery DocumentationRepository::getAll()
{
    return execDirect("SELECT " + listSelectList() + " FROM documentations ORDER BY id DESC",
                      "Error when getting documentation list: ");
}

// Fetches the whole row, unlike the lists. An unknown id gives a query without rows, so the caller
// has to check next() before reading values.
QSqlQuery DocumentationRepository::getById(int documentationId)
{
    return execPrepared("SELECT * FROM documentations WHERE id = :id LIMIT 1", {{":id", documentationId}},
                        "Error when getting documentation: ");
}

// Returns the number of rows deleted: 1 for a stored case, 0 when the id is already gone.
int DocumentationRepository::remove(int documentationId)
{
    return execPrepared("DELETE FROM documentations WHERE id = :id", {{":id", documentationId}},
                        "Error when deleting documentation: ")
        .numRowsAffected();
}

int DocumentationRepository::countByPatient(int patientId)
{
    QSqlQuery query = execPrepared("SELECT COUNT(id) FROM documentations WHERE patient_id = :patient_id",
                                   {{":patient_id", patientId}}, "Error when count documentation entries: ");
    // COUNT yields one row even when the patient has no cases, so that 0 comes from the database;
    // the fallback covers a query that delivers no row.
    return query.next() ? query.value(0).toInt() : 0;
}

QSqlQuery DocumentationRepository::getByPatient(int patientId)
{
    return execPrepared("SELECT " + listSelectList()
                            + " FROM documentations WHERE patient_id = :patient_id ORDER BY id DESC",
                        {{":patient_id", patientId}}, "Error when getting documentation list: ");
}

// Takes the record by reference because it fills in the creation time and the new id. The caller
// can go on to the step pages with the same object.
void DocumentationRepository::insertHeader(DocumentationModel &documentation)
{
    documentation.setSysCreated(QDateTime::currentDateTime());
    // RETURNING id brings back the generated key from the insert itself. Asking for the highest id
    // afterwards could pick up a case inserted meanwhile by someone else.
    QSqlQuery query = execPrepared(
        "INSERT INTO documentations (patient_id, vorgang_guid, psychotherapeut_id, verfahren, gruppentherapie, "
        "therapie_beginn, sys_created) VALUES (:patient_id, :vorgang_guid, :psychotherapeut_id, :verfahren, "
        ":gruppentherapie, :therapie_beginn, :sys_created) RETURNING id",
        {{":patient_id", idOrNull(documentation.patientId())},
         {":psychotherapeut_id", idOrNull(documentation.psychotherapeutId())},
         {":vorgang_guid", documentation.vorgangGuid()},
         {":verfahren", documentation.verfahren()},
         {":gruppentherapie", documentation.gruppentherapie()},
         {":therapie_beginn", documentation.therapieBeginn()},
         {":sys_created", documentation.sysCreated()}},
        "Error when saving documentation Header: ");
    const int id = query.next() ? query.value(0).toInt() : 0;
    // Without a usable id, later saves could not address the case, so this throws instead of
    // returning. The record then keeps its former id, though its creation time has already been
    // set.
    if (id <= 0)
        throw std::runtime_error("Error when getting documentation.id after saved: "
                                 + query.lastError().text().toStdString());
    documentation.setId(id);
}

// Works on a copy, so the update time reaches the row but not the caller's record. The patient and
// vorgang_guid are left as stored; updateVorgangNumbers and updateVorgangGuid change the latter.
int DocumentationRepository::updateHeader(DocumentationModel documentation)
{
    documentation.setSysUpdated(QDateTime::currentDateTime());
    // Example of the patient condition: a record with patient 5 whose row now has an empty
    // patient_id fails both halves, and 0 rows change. With no patient in the record, the first
    // half holds and the id alone decides. The condition tests that the row has a patient, not
    // which one.
    return execPrepared("UPDATE documentations SET psychotherapeut_id = :psychotherapeut_id, verfahren = :verfahren, "
                        "gruppentherapie = :gruppentherapie, therapie_beginn = :therapie_beginn, "
                        "sys_updated = :sys_updated WHERE id = :id AND "
                            + whileItHasItsPatient,
                        {{":id", documentation.id()},
                         {":patient_id", idOrNull(documentation.patientId())},
                         {":psychotherapeut_id", idOrNull(documentation.psychotherapeutId())},
                         {":verfahren", documentation.verfahren()},
                         {":gruppentherapie", documentation.gruppentherapie()},
                         {":therapie_beginn", documentation.therapieBeginn()},
                         {":sys_updated", documentation.sysUpdated()}},
                        "Error when saving documentation: ")
        .numRowsAffected();
}

// An id above 0 means the case is already stored. False comes from the update path, when the row
// is gone or has lost its patient; the insert path either sets an id or throws.
bool DocumentationRepository::saveHeader(DocumentationModel &documentation)
{
    if (documentation.id() > 0)
        return updateHeader(documentation) > 0;
    insertHeader(documentation);
    return true;
}

// Goes by id alone, without the patient condition, and returns no count, so a caller does not
// learn from it whether the case was still stored.
void DocumentationRepository::updateVorgangNumbers(const DocumentationModel &documentation)
{
    execPrepared("UPDATE documentations SET intern_vorgang_nr = :intern_vorgang_nr, vorgang_nr = :vorgang_nr, "
                 "vorgang_guid = :vorgang_guid WHERE id = :id",
                 {{":id", documentation.id()},
                  {":intern_vorgang_nr", documentation.internVorgangNr()},
                  {":vorgang_nr", documentation.vorgangNr()},
                  {":vorgang_guid", documentation.vorgangGuid()}},
                 "Error when update documentation case numbers: ");
}

// Latest means the highest id, not the newest date. An empty table gives a query without rows.
QSqlQuery DocumentationRepository::getLatest()
{
    return execDirect("SELECT id, vorgang_guid FROM documentations ORDER BY id DESC LIMIT 1",
                      "Error when last getting documentation: ");
}

// Must run after the step's columns are written, because it reads the fill states from the row and
// not from a record.
void DocumentationRepository::refreshComplete(int documentationId)
{
    // Fill states of 2, 2, 2, 2, 2, 2 and 1 give FALSE. An empty fill state makes the condition
    // NULL, which CASE sends to ELSE, so the flag becomes FALSE and not NULL.
    execPrepared("UPDATE documentations SET complete = CASE WHEN anfangsphase1_complete = :value AND "
                 "anfangsphase2_complete = :value AND therapieverauf1_complete = :value AND "
                 "therapieverauf2_complete = :value AND abschlussphase_complete = :value AND "
                 "therapieende_complete = :value AND therapie_complete = :value THEN TRUE ELSE FALSE END "
                 "WHERE id = :id",
                 {{":id", documentationId}, {":value", fillStateComplete}},
                 "Error when set completed documentation: ");
}

// Builds one UPDATE from the column table, so a column added there under a step is saved with that
// step without a change here. The step number must own at least one column; otherwise SET would
// have no assignments and the statement would be invalid.
bool DocumentationRepository::saveStapeColumns(const DocumentationModel &documentation, int stape,
                                               bool reasonZeroAsNull, const char *failureText)
{
    QStringList assignments;
    Bindings bindings = {{":id", documentation.id()}, {":patient_id", idOrNull(documentation.patientId())}};
    for (const DocumentationColumn &column : documentationColumns()) {
        if (column.stape != stape)
            continue;
        // The column name doubles as the placeholder name, so the assignment and its binding have
        // to be added together. The names go into the SQL text as they are and must therefore come
        // from the column table, not from input.
        assignments << column.name + " = :" + column.name;
        bindings.append({":" + column.name, boundValue(column, documentation, reasonZeroAsNull)});
    }
    const int changed = execPrepared("UPDATE documentations SET " + assignments.join(", ") + " WHERE id = :id AND "
                                         + whileItHasItsPatient,
                                     bindings, failureText)
                            .numRowsAffected();
    // The database counts matched rows, even if the new values equal the old ones. A 0 therefore
    // means that the case is gone or has lost its patient, not that nothing was edited.
    if (changed == 0)
        return false;
    refreshComplete(documentation.id());
    return true;
}

bool DocumentationRepository::saveTherapie(const DocumentationModel &documentation)
{
    // The exclusion marker in einschlussdiagnosen_20 is written by
    // saveIcdExclude right after; this statement clears it.
    DocumentationModel withoutMarker = documentation;
    // The marker is cleared in a copy, so the caller's record still holds it for saveIcdExclude
    // below.
    withoutMarker.setEinschlussdiagnosen20(QString());
    if (!saveStapeColumns(withoutMarker, 1, false, "Error when saving documentation Therapie: "))
        return false;
    // saveIcdExclude has no patient condition of its own. It must come after the check above,
    // which has shown that the case was still there with its patient.
    saveIcdExclude(documentation);
    return true;
}

bool DocumentationRepository::saveAnfangsphase1(const DocumentationModel &documentation)
{
    return saveStapeColumns(documentation, 2, false, "Error when saving documentation Anfangsphase1: ");
}

// Passes true for the Reason columns, as steps 4 and 6 do, so an unset reason is stored as NULL.
bool DocumentationRepository::saveAnfangsphase2(const DocumentationModel &documentation)
{
    return saveStapeColumns(documentation, 3, true, "Error when saving documentation Anfangsphase2: ");
}

bool DocumentationRepository::saveTherapieVerlauf1(const DocumentationModel &documentation)
{
    return saveStapeColumns(documentation, 4, true, "Error when saving documentation therapieverauf1: ");
}

bool DocumentationRepository::saveTherapieVerlauf2(const DocumentationModel &documentation)
{
    return saveStapeColumns(documentation, 5, false, "Error when saving documentation therapieverauf2: ");
}

bool DocumentationRepository::saveAbschlussphase(const DocumentationModel &documentation)
{
    return saveStapeColumns(documentation, 6, true, "Error when saving documentation abschluss: ");
}

// Like step 1, this step also rewrites the exclusion marker, and does so after its own columns
// were accepted. A false return leaves the marker in the row untouched.
bool DocumentationRepository::saveTherapieEnde(const DocumentationModel &documentation)
{
    if (!saveStapeColumns(documentation, 7, false, "Error when saving documentation therapie ende: "))
        return false;
    saveIcdExclude(documentation);
    return true;
}

void DocumentationRepository::saveIcdExclude(const DocumentationModel &documentation)
{
    execPrepared("UPDATE documentations SET einschlussdiagnosen_20 = :einschlussdiagnosen_20 WHERE id = :id",
                 {{":id", documentation.id()}, {":einschlussdiagnosen_20", documentation.einschlussdiagnosen20()}},
                 "Error when set ICD Exclude documentation: ");
}

// Sets the flag directly, whatever the fill states say. The value lasts until the next successful
// step save, when refreshComplete works it out again. Returns 0 when the patient condition or the
// id does not match.
int DocumentationRepository::setComplete(int documentationId, bool complete, int patientId)
{
    return execPrepared("UPDATE documentations SET complete = :value WHERE id = :id AND " + whileItHasItsPatient,
                        {{":id", documentationId}, {":patient_id", idOrNull(patientId)}, {":value", complete}},
                        "Error when set completed documentation value: ")
        .numRowsAffected();
}

// Looks for cases without a psychotherapist, so the deleted one's cases must already have an empty
// psychotherapeut_id when this runs. It covers every such case, whichever deletion emptied it.
void DocumentationRepository::resetCompleteWithoutPsychotherapeut()
{
    execDirect("UPDATE documentations SET complete = false WHERE psychotherapeut_id IS NULL",
               "Error when set completed documentation: ");
}

// Changes this one number and leaves vorgang_nr and vorgang_guid alone. Pass the patient the
// caller believes the case to have; 0 rows then tells that he was removed meanwhile.
int DocumentationRepository::updateInternVorgangNr(int documentationId, const QString &internVorgangNr,
                                                   int patientId)
{
    return execPrepared("UPDATE documentations SET intern_vorgang_nr = :intern_vorgang_nr WHERE id = :id AND "
                            + whileItHasItsPatient,
                        {{":id", documentationId},
                         {":patient_id", idOrNull(patientId)},
                         {":intern_vorgang_nr", internVorgangNr}},
                        "Error when update documentation intern_vorgang_nr: ")
        .numRowsAffected();
}

void DocumentationRepository::updateVorgangGuid(int documentationId, const QString &vorgangGuid)
{
    execPrepared("UPDATE documentations SET vorgang_guid = :vorgang_guid WHERE id = :id",
                 {{":id", documentationId}, {":vorgang_guid", vorgangGuid}},
                 "Error when update documentation vorgang_guid: ");
}

QSqlQuery DocumentationRepository::getCommentsByDocumentation(int documentationId)
{
    return execPrepared("SELECT * FROM documentation_comments WHERE documentation_id = :documentation_id",
                        {{":documentation_id", documentationId}},
                        "Error when getting documentations comments list: ");
}

QSqlQuery DocumentationRepository::getCommentById(int commentId)
{
    return execPrepared("SELECT * FROM documentation_comments WHERE id = :comment_id", {{":comment_id", commentId}},
                        "Error when getting documentation comment by id: ");
}

// The creation time is taken from the comment as given, whereas insertHeader sets its own, so the
// caller has to fill it in first.
int DocumentationRepository::insertComment(DocumentationCommentModel comment, int patientId)
{
    // Only with its case: none when the case is no longer stored, or no
    // longer has its patient. A comment of no case keeps NULL as its case.
    QSqlQuery query = execPrepared(
        "INSERT INTO documentation_comments (documentation_id, documentation_field, comment, sys_created) "
        "SELECT :documentation_id, :documentation_field, :comment, :sys_created "
        "WHERE CAST(:documentation_id AS integer) IS NULL "
        "OR EXISTS (SELECT 1 FROM documentations WHERE id = :documentation_id AND "
            + whileItHasItsPatient + ") RETURNING id",
        {{":documentation_id", idOrNull(comment.documentationId())},
         {":patient_id", idOrNull(patientId)},
         {":documentation_field", comment.documentationField()},
         {":comment", comment.comment()},
         {":sys_created", comment.sysCreated()}},
        "Error when save documentation comment ");
    // The condition can leave the SELECT empty, and then RETURNING gives no row. For example, a
    // comment on case 12 for patient 5 is not stored once case 12 has an empty patient_id, and the
    // caller gets 0 instead of a new id.
    return query.next() ? query.value(0).toInt() : 0;
}

// With a patient given, the case named in the comment must exist and have a patient. A comment
// naming no case then matches nothing, since an id compared with NULL is not true, and 0 is
// returned. Without a patient, the comment's id alone decides. The update time comes from the
// caller.
int DocumentationRepository::updateComment(DocumentationCommentModel comment, int patientId)
{
    return execPrepared("UPDATE documentation_comments SET documentation_id = :documentation_id, "
                        "documentation_field = :documentation_field, comment = :comment, sys_updated = :sys_updated "
                        "WHERE id = :id AND (CAST(:patient_id AS integer) IS NULL "
                        "OR EXISTS (SELECT 1 FROM documentations WHERE id = :documentation_id "
                        "AND patient_id IS NOT NULL))",
                        {{":id", comment.id()},
                         {":documentation_id", idOrNull(comment.documentationId())},
                         {":patient_id", idOrNull(patientId)},
                         {":documentation_field", comment.documentationField()},
                         {":comment", comment.comment()},
                         {":sys_updated", comment.sysUpdated()}},
                        "Error when update documentation comment: ")
        .numRowsAffected();
}

QSqlQuery DocumentationRepository::getControlList(int psychotherapistId, int monthsBack)
{
    // The inner join leaves out cases without a patient, as the list shows his name and birth
    // date.
    QString statement = "SELECT d.*, p.familienname, p.vorname, p.geburtsdatum, p.patient_nr FROM documentations d "
                        "INNER JOIN patients p ON p.id = d.patient_id ";
    Bindings bindings;
    if (psychotherapistId > 0)
        statement += " INNER JOIN doctors dt ON d.psychotherapeut_id = dt.id ";
    // The condition that is true for every row lets each optional filter below begin with AND,
    // whichever of them are present.
    statement += " WHERE 1=1";
    // Each filter adds its placeholder and its binding in the same branch, so the two stay in
    // step. An id of 0 or less lists the cases of all psychotherapists.
    if (psychotherapistId > 0) {
        statement += " AND d.psychotherapeut_id = :doctor_id ";
        bindings.append({":doctor_id", psychotherapistId});
    }
    if (monthsBack > 0) {
        // With monthsBack 3 the interval is three calendar months, counted back from the current
        // time of day. Cases without a creation date drop out once this filter applies.
        statement += " AND d.sys_created >= NOW() - INTERVAL '1 month' * :duration_limit ";
        bindings.append({":duration_limit", monthsBack});
    }
    // A bare id works despite the joins because ORDER BY looks at output names first, and d.*
    // supplies the one output column called id.
    statement += " ORDER BY id DESC ";
    return execPrepared(statement, bindings, "Error when getting documentation list: ");
}

QSqlQuery DocumentationRepository::getExportSelection(const ExportFilter &filter)
{
    // A quarter or year of 0 leaves its condition out below. A quarter without a year therefore
    // selects that quarter of every year.
    const int quarter = filter.value("quartal").toInt();
    const int year = filter.value("zeitraum").toInt();
    const bool selective = filter.value("isSelectivChecked").toBool();

    // The age counts in whole years: compared as an interval, an age of 17
    // years, 11 months and 30 days equals 18 years (both 6480 days), which
    // would let a patient through on the day before the 18th birthday.
    QString statement =
        "SELECT " + exportSelectList()
        + " FROM documentations d JOIN doctors doct ON doct.id = d.psychotherapeut_id JOIN patients p ON p.id = "
          "d.patient_id JOIN insurances ins ON ins.id = p.insurance_id WHERE d.enddatum_richtlinientherapie IS NOT "
          "NULL AND p.versicherten_nr IS NOT NULL AND p.privat_patient IS DISTINCT FROM TRUE AND p.versicherten_nr ~ "
          "'[A-Z][0-9]{9}' AND p.status = '0' AND EXTRACT(YEAR FROM AGE(p.geburtsdatum)) >= 18 AND "
          "LENGTH(ins.kassen_nr) = 9 AND ins.kassen_nr LIKE '10%' AND d.complete IS TRUE ";
    // An empty selektiv_vertrag counts as not selective. IS DISTINCT FROM TRUE accepts NULL as
    // well as FALSE, so a patient falls into exactly one of the two selections; a plain comparison
    // with FALSE would lose the empty ones from both.
    statement += selective ? " AND p.selektiv_vertrag IS TRUE " : " AND p.selektiv_vertrag IS DISTINCT FROM TRUE ";
    Bindings bindings;
    if (year > 0) {
        // Year and quarter are taken from the end date of the therapy, not from the creation date.
        // For 2023 and quarter 2, an end date of 30 June 2023 is selected and 1 July 2023 is not.
        statement += " AND EXTRACT(YEAR FROM enddatum_richtlinientherapie) = :zeitraum ";
        bindings.append({":zeitraum", year});
    }
    if (quarter > 0) {
        statement += " AND EXTRACT(QUARTER FROM enddatum_richtlinientherapie) = :quarter ";
        bindings.append({":quarter", quarter});
    }
    statement += " ORDER BY id DESC";
    return execPrepared(statement, bindings, "Error when getting documentation list: ");
}

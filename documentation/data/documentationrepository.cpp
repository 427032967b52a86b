#include "documentationrepository.h"

#include "appsettings.h"
#include "databaseconnection.h"

#include <QSqlError>
#include <QStringList>

#include <stdexcept>

namespace {

[[noreturn]] void fail(const char *failureText, const QString &error)
{
    throw std::runtime_error((QString::fromUtf8(failureText) + error).toUtf8().toStdString());
}

// The server checks a statement when it is prepared; a statement it refuses
// fails with the server's own reason.
void prepare(QSqlQuery &query, const QString &statement, const char *failureText)
{
    if (!query.prepare(statement))
        fail(failureText, query.lastError().text());
}

void run(QSqlQuery &query, const char *failureText)
{
    if (!query.exec())
        fail(failureText, query.lastError().text());
}

void runDirect(QSqlQuery &query, const QString &statement, const char *failureText)
{
    if (!query.exec(statement))
        fail(failureText, query.lastError().text());
}

// Other rows are referred to by id; a record without one stores NULL.
QVariant reference(int id)
{
    return id > 0 ? QVariant(id) : QVariant(QMetaType::fromType<int>());
}

// The value a step statement stores for a column. Null texts, dates and
// answers are stored as NULL by the driver itself.
QVariant boundValue(const DocumentationColumn &column, const DocumentationModel &documentation,
                    bool reasonZeroAsNull)
{
    const QVariant value = column.value(documentation);
    if (column.kind == DocumentationColumnKind::Id)
        return reference(value.toInt());
    if (column.kind == DocumentationColumnKind::Reason && reasonZeroAsNull && value.toInt() == 0)
        return QVariant(QMetaType::fromType<int>());
    return value;
}

const int fillStateComplete = 2;

// The select list of the export selection: the documentation's id, the
// patient, psychotherapist and insurer columns an export case carries, and
// the documentation columns it carries.
QString exportSelectList()
{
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
    return documentationListColumns().join(", ");
}

} // namespace

DocumentationRepository::DocumentationRepository()
{
    const QString database = AppSettings::value("database_selected", QVariant()).toString();
    DatabaseConnection::instance().openDatabase(database, QString());
    migrateVerfahrenColumn();
}

void DocumentationRepository::migrateVerfahrenColumn()
{
    // Altering the column locks the whole table, so it is left alone once it
    // already holds text.
    QSqlQuery check;
    if (check.exec("SELECT data_type FROM information_schema.columns WHERE table_schema = current_schema() "
                   "AND table_name = 'documentations' AND column_name = 'verfahren'")
        && check.next() && check.value(0).toString() == QLatin1String("text"))
        return;

    QSqlQuery query;
    runDirect(query, "ALTER TABLE documentations ALTER COLUMN verfahren TYPE TEXT USING verfahren::TEXT",
              "Error when altering column type: ");
}

QSqlQuery DocumentationRepository::getAll()
{
    QSqlQuery query;
    runDirect(query, "SELECT " + listSelectList() + " FROM documentations ORDER BY id DESC",
              "Error when getting documentation list: ");
    return query;
}

QSqlQuery DocumentationRepository::getById(int documentationId)
{
    QSqlQuery query;
    prepare(query, "SELECT * FROM documentations WHERE id = :id LIMIT 1", "Error when getting documentation: ");
    query.bindValue(":id", documentationId);
    run(query, "Error when getting documentation: ");
    return query;
}

void DocumentationRepository::remove(int documentationId)
{
    QSqlQuery query;
    prepare(query, "DELETE FROM documentations WHERE id = :id", "Error when deleting documentation: ");
    query.bindValue(":id", documentationId);
    run(query, "Error when deleting documentation: ");
}

int DocumentationRepository::countByPatient(int patientId)
{
    QSqlQuery query;
    prepare(query, "SELECT COUNT(id) FROM documentations WHERE patient_id = :patient_id",
            "Error when count documentation entries: ");
    query.bindValue(":patient_id", patientId);
    run(query, "Error when count documentation entries: ");
    return query.next() ? query.value(0).toInt() : 0;
}

QSqlQuery DocumentationRepository::getByPatient(int patientId)
{
    QSqlQuery query;
    prepare(query, "SELECT " + listSelectList() + " FROM documentations WHERE patient_id = :patient_id ORDER BY id DESC",
            "Error when getting documentation list: ");
    query.bindValue(":patient_id", patientId);
    run(query, "Error when getting documentation list: ");
    return query;
}

void DocumentationRepository::insertHeader(DocumentationModel &documentation)
{
    documentation.setSysCreated(QDateTime::currentDateTime());
    QSqlQuery query;
    prepare(query, "INSERT INTO documentations (patient_id, vorgang_guid, psychotherapeut_id, verfahren, "
                  "gruppentherapie, therapie_beginn, sys_created) VALUES (:patient_id, :vorgang_guid, "
                  ":psychotherapeut_id, :verfahren, :gruppentherapie, :therapie_beginn, :sys_created) RETURNING id",
            "Error when saving documentation Header: ");
    query.bindValue(":patient_id", reference(documentation.patientId()));
    query.bindValue(":psychotherapeut_id", reference(documentation.psychotherapeutId()));
    query.bindValue(":vorgang_guid", documentation.vorgangGuid());
    query.bindValue(":verfahren", documentation.verfahren());
    query.bindValue(":gruppentherapie", documentation.gruppentherapie());
    query.bindValue(":therapie_beginn", documentation.therapieBeginn());
    query.bindValue(":sys_created", documentation.sysCreated());
    run(query, "Error when saving documentation Header: ");
    if (!query.next())
        fail("Error when getting documentation.id after saved: ", query.lastError().text());
    const int id = query.value(0).toInt();
    if (id <= 0)
        fail("Error when getting documentation.id after saved: ", query.lastError().text());
    documentation.setId(id);
}

void DocumentationRepository::updateHeader(DocumentationModel documentation)
{
    documentation.setSysUpdated(QDateTime::currentDateTime());
    QSqlQuery query;
    prepare(query, "UPDATE documentations SET psychotherapeut_id = :psychotherapeut_id, verfahren = :verfahren, "
                  "gruppentherapie = :gruppentherapie, therapie_beginn = :therapie_beginn, "
                  "sys_updated = :sys_updated WHERE id = :id", "Error when saving documentation: ");
    query.bindValue(":id", documentation.id());
    query.bindValue(":psychotherapeut_id", reference(documentation.psychotherapeutId()));
    query.bindValue(":verfahren", documentation.verfahren());
    query.bindValue(":gruppentherapie", documentation.gruppentherapie());
    query.bindValue(":therapie_beginn", documentation.therapieBeginn());
    query.bindValue(":sys_updated", documentation.sysUpdated());
    run(query, "Error when saving documentation: ");
}

void DocumentationRepository::saveHeader(DocumentationModel &documentation)
{
    if (documentation.id() <= 0)
        insertHeader(documentation);
    else
        updateHeader(documentation);
}

void DocumentationRepository::updateVorgangNumbers(const DocumentationModel &documentation)
{
    QSqlQuery query;
    prepare(query, "UPDATE documentations SET intern_vorgang_nr = :intern_vorgang_nr, vorgang_nr = :vorgang_nr, "
                  "vorgang_guid = :vorgang_guid WHERE id = :id", "Error when update documentation case numbers: ");
    query.bindValue(":id", documentation.id());
    query.bindValue(":intern_vorgang_nr", documentation.internVorgangNr());
    query.bindValue(":vorgang_nr", documentation.vorgangNr());
    query.bindValue(":vorgang_guid", documentation.vorgangGuid());
    run(query, "Error when update documentation case numbers: ");
}

QSqlQuery DocumentationRepository::getLatest()
{
    QSqlQuery query;
    runDirect(query, "SELECT id, vorgang_guid FROM documentations ORDER BY id DESC LIMIT 1",
              "Error when last getting documentation: ");
    return query;
}

void DocumentationRepository::refreshComplete(int documentationId)
{
    QSqlQuery query;
    prepare(query, "UPDATE documentations SET complete = CASE WHEN anfangsphase1_complete = :value AND "
                  "anfangsphase2_complete = :value AND therapieverauf1_complete = :value AND "
                  "therapieverauf2_complete = :value AND abschlussphase_complete = :value AND "
                  "therapieende_complete = :value AND therapie_complete = :value THEN TRUE ELSE FALSE END "
                  "WHERE id = :id", "Error when set completed documentation: ");
    query.bindValue(":id", documentationId);
    query.bindValue(":value", fillStateComplete);
    run(query, "Error when set completed documentation: ");
}

void DocumentationRepository::saveStapeColumns(const DocumentationModel &documentation, int stape,
                                               bool reasonZeroAsNull, const char *failureText)
{
    QStringList assignments;
    QList<const DocumentationColumn *> columns;
    for (const DocumentationColumn &column : documentationColumns()) {
        if (column.stape != stape)
            continue;
        assignments << column.name + " = :" + column.name;
        columns << &column;
    }

    QSqlQuery query;
    prepare(query, "UPDATE documentations SET " + assignments.join(", ") + " WHERE id = :id", failureText);
    query.bindValue(":id", documentation.id());
    for (const DocumentationColumn *column : columns)
        query.bindValue(":" + column->name, boundValue(*column, documentation, reasonZeroAsNull));
    run(query, failureText);

    refreshComplete(documentation.id());
}

void DocumentationRepository::saveTherapie(const DocumentationModel &documentation)
{
    // The exclusion marker in einschlussdiagnosen_20 is written by
    // saveIcdExclude right after; this statement clears it.
    DocumentationModel withoutMarker = documentation;
    withoutMarker.setEinschlussdiagnosen20(QString());
    saveStapeColumns(withoutMarker, 1, false, "Error when saving documentation Therapie: ");
    saveIcdExclude(documentation);
}

void DocumentationRepository::saveAnfangsphase1(const DocumentationModel &documentation)
{
    saveStapeColumns(documentation, 2, false, "Error when saving documentation Anfangsphase1: ");
}

void DocumentationRepository::saveAnfangsphase2(const DocumentationModel &documentation)
{
    saveStapeColumns(documentation, 3, true, "Error when saving documentation Anfangsphase2: ");
}

void DocumentationRepository::saveTherapieVerlauf1(const DocumentationModel &documentation)
{
    saveStapeColumns(documentation, 4, true, "Error when saving documentation therapieverauf1: ");
}

void DocumentationRepository::saveTherapieVerlauf2(const DocumentationModel &documentation)
{
    saveStapeColumns(documentation, 5, false, "Error when saving documentation therapieverauf2: ");
}

void DocumentationRepository::saveAbschlussphase(const DocumentationModel &documentation)
{
    saveStapeColumns(documentation, 6, true, "Error when saving documentation abschluss: ");
}

void DocumentationRepository::saveTherapieEnde(const DocumentationModel &documentation)
{
    saveStapeColumns(documentation, 7, false, "Error when saving documentation therapie ende: ");
    saveIcdExclude(documentation);
}

void DocumentationRepository::saveIcdExclude(const DocumentationModel &documentation)
{
    QSqlQuery query;
    prepare(query, "UPDATE documentations SET einschlussdiagnosen_20 = :einschlussdiagnosen_20 WHERE id = :id",
            "Error when set ICD Exclude documentation: ");
    query.bindValue(":id", documentation.id());
    query.bindValue(":einschlussdiagnosen_20", documentation.einschlussdiagnosen20());
    run(query, "Error when set ICD Exclude documentation: ");
}

void DocumentationRepository::setComplete(int documentationId, bool complete)
{
    QSqlQuery query;
    prepare(query, "UPDATE documentations SET complete = :value WHERE id = :id",
            "Error when set completed documentation value: ");
    query.bindValue(":id", documentationId);
    query.bindValue(":value", complete);
    run(query, "Error when set completed documentation value: ");
}

void DocumentationRepository::resetCompleteWithoutPsychotherapeut()
{
    QSqlQuery query;
    runDirect(query, "UPDATE documentations SET complete = false WHERE psychotherapeut_id IS NULL",
              "Error when set completed documentation: ");
}

void DocumentationRepository::updateInternVorgangNr(int documentationId, const QString &internVorgangNr)
{
    QSqlQuery query;
    prepare(query, "UPDATE documentations SET intern_vorgang_nr = :intern_vorgang_nr WHERE id = :id",
            "Error when update documentation intern_vorgang_nr: ");
    query.bindValue(":id", documentationId);
    query.bindValue(":intern_vorgang_nr", internVorgangNr);
    run(query, "Error when update documentation intern_vorgang_nr: ");
}

void DocumentationRepository::updateVorgangGuid(int documentationId, const QString &vorgangGuid)
{
    QSqlQuery query;
    prepare(query, "UPDATE documentations SET vorgang_guid = :vorgang_guid WHERE id = :id",
            "Error when update documentation vorgang_guid: ");
    query.bindValue(":id", documentationId);
    query.bindValue(":vorgang_guid", vorgangGuid);
    run(query, "Error when update documentation vorgang_guid: ");
}

QSqlQuery DocumentationRepository::getCommentsByDocumentation(int documentationId)
{
    QSqlQuery query;
    prepare(query, "SELECT * FROM documentation_comments WHERE documentation_id = :documentation_id",
            "Error when getting documentations comments list: ");
    query.bindValue(":documentation_id", documentationId);
    run(query, "Error when getting documentations comments list: ");
    return query;
}

QSqlQuery DocumentationRepository::getCommentById(int commentId)
{
    QSqlQuery query;
    prepare(query, "SELECT * FROM documentation_comments WHERE id = :comment_id",
            "Error when getting documentation comment by id: ");
    query.bindValue(":comment_id", commentId);
    run(query, "Error when getting documentation comment by id: ");
    return query;
}

int DocumentationRepository::insertComment(DocumentationCommentModel comment)
{
    QSqlQuery query;
    prepare(query, "INSERT INTO documentation_comments (documentation_id, documentation_field, comment, sys_created) "
                  "VALUES (:documentation_id, :documentation_field, :comment, :sys_created) RETURNING id",
            "Error when save documentation comment ");
    query.bindValue(":documentation_id", reference(comment.documentationId()));
    query.bindValue(":documentation_field", comment.documentationField());
    query.bindValue(":comment", comment.comment());
    query.bindValue(":sys_created", comment.sysCreated());
    run(query, "Error when save documentation comment ");
    if (!query.next())
        throw std::runtime_error("Failed to retrieve the inserted ID.");
    return query.value(0).toInt();
}

void DocumentationRepository::updateComment(DocumentationCommentModel comment)
{
    QSqlQuery query;
    prepare(query, "UPDATE documentation_comments SET documentation_id = :documentation_id, "
                  "documentation_field = :documentation_field, comment = :comment, sys_updated = :sys_updated "
                  "WHERE id = :id", "Error when update documentation comment: ");
    query.bindValue(":id", comment.id());
    query.bindValue(":documentation_id", reference(comment.documentationId()));
    query.bindValue(":documentation_field", comment.documentationField());
    query.bindValue(":comment", comment.comment());
    query.bindValue(":sys_updated", comment.sysUpdated());
    run(query, "Error when update documentation comment: ");
}

QSqlQuery DocumentationRepository::getControlList(int psychotherapistId, int monthsBack)
{
    QString statement = "SELECT d.*, p.familienname, p.vorname, p.geburtsdatum, p.patient_nr FROM documentations d "
                        "INNER JOIN patients p ON p.id = d.patient_id ";
    if (psychotherapistId > 0)
        statement += " INNER JOIN doctors dt ON d.psychotherapeut_id = dt.id ";
    statement += " WHERE 1=1";
    if (psychotherapistId > 0)
        statement += " AND d.psychotherapeut_id = :doctor_id ";
    if (monthsBack > 0)
        statement += " AND d.sys_created >= NOW() - INTERVAL '1 month' * :duration_limit ";
    statement += " ORDER BY id DESC ";

    QSqlQuery query;
    prepare(query, statement, "Error when getting documentation list: ");
    if (psychotherapistId > 0)
        query.bindValue(":doctor_id", psychotherapistId);
    if (monthsBack > 0)
        query.bindValue(":duration_limit", monthsBack);
    run(query, "Error when getting documentation list: ");
    return query;
}

QSqlQuery DocumentationRepository::getExportSelection(const ExportFilter &filter)
{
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
    statement += selective ? " AND p.selektiv_vertrag IS TRUE " : " AND p.selektiv_vertrag IS DISTINCT FROM TRUE ";
    if (year > 0)
        statement += " AND EXTRACT(YEAR FROM enddatum_richtlinientherapie) = :zeitraum ";
    if (quarter > 0)
        statement += " AND EXTRACT(QUARTER FROM enddatum_richtlinientherapie) = :quarter ";
    statement += " ORDER BY id DESC";

    QSqlQuery query;
    prepare(query, statement, "Error when getting documentation list: ");
    if (year > 0)
        query.bindValue(":zeitraum", year);
    if (quarter > 0)
        query.bindValue(":quarter", quarter);
    run(query, "Error when getting documentation list: ");
    return query;
}

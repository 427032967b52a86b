#include "documentationservice.h"

#include "casenumbers.h"
#include "fontawesome.h"
#include "patientmodel.h"
#include "patientservice.h"
#include "sqlhelpers.h"
#include "transaction.h"

#include <QPointer>
#include <QPushButton>
#include <QSqlRecord>
#include <QWidget>

#include <algorithm>

namespace {

const QString commentSuffix = QStringLiteral("_cmt_field");

// A column of the record with its position in a statement's rows.
struct PlacedColumn
{
    const DocumentationColumn *column;
    int position;
};

// The record's columns among the names, placed in the query's rows.
QList<PlacedColumn> placeColumns(const QSqlQuery &query, const QStringList &names)
{
    const QList<int> positions = columnPositions(query, names);
    QList<PlacedColumn> placed;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (const DocumentationColumn *column = findDocumentationColumn(names.at(i)))
            placed.append({column, positions.at(i)});
    }
    return placed;
}

// Sets the placed columns of the current row into the record, converted by kind.
void setColumns(DocumentationModel &record, const QSqlQuery &query, const QList<PlacedColumn> &columns)
{
    for (const auto &[column, position] : columns)
        column->setFromColumn(record, query.value(position));
}

QList<DocumentationModel> listRecords(QSqlQuery query)
{
    QList<DocumentationModel> records;
    // The records are large: growing the list step by step moved them again and again.
    records.reserve(std::max(query.size(), 0));
    const QList<PlacedColumn> columns = placeColumns(query, documentationListColumns());
    // Filled where they stand: a record moved into the list costs a pass over all its fields.
    while (query.next())
        setColumns(records.emplaceBack(), query, columns);
    return records;
}

// How an export case takes one of its values from the selection's row.
enum class ExportValue {
    AsRead,
    Converted,  // a documentation column, converted by its kind
    TherapyEnd, // the end of therapy as a text
};

struct ExportSource
{
    QString key;
    ExportValue kind;
    int position;
    const DocumentationColumn *column;
};

// A documentation column's value as an export case carries it.
QVariant exportValue(const DocumentationColumn &column, const QVariant &read)
{
    if (column.name == QLatin1String("enddatum_richtlinientherapie") || column.kind == DocumentationColumnKind::DateTime)
        return labelledUtc(read);
    if (column.name == QLatin1String("ausschluss") || column.kind == DocumentationColumnKind::Flag)
        return read.toInt();
    if (column.kind == DocumentationColumnKind::Reason)
        return read.toInt() != 0 ? read : QVariant(QStringLiteral(""));
    if (column.kind == DocumentationColumnKind::Date)
        return read.toDateTime();
    return read;
}

const QStringList commentColumns = {"id", "documentation_field", "comment"};

DocumentationCommentModel commentOf(const QSqlQuery &query, const QList<int> &at)
{
    DocumentationCommentModel comment;
    comment.setId(query.value(at[0]).toInt());
    comment.setDocumentationField(query.value(at[1]).toString());
    comment.setComment(query.value(at[2]).toString());
    return comment;
}

} // namespace

DocumentationService::DocumentationService() = default;

void DocumentationService::setComplete(int documentationId, bool complete)
{
    repository.setComplete(documentationId, complete);
}

int DocumentationService::countByPatient(int patientId)
{
    return repository.countByPatient(patientId);
}

bool DocumentationService::saveHeader(DocumentationModel &documentation)
{
    return repository.saveHeader(documentation);
}

PatientModel DocumentationService::insertNewCase(DocumentationModel &documentation, PatientService &patients)
{
    // Two cases of one patient never share a counter: the count is raised and
    // read back in the same unit that stores the case.
    DocumentationModel pending = documentation;
    pending.setVorgangGuid(newVorgangGuid());
    Transaction unit;
    // Counted first: the patient's row then stays locked until the case is
    // stored with it.
    if (!patients.incrementDocumentationCount(pending.patientId()))
        return PatientModel();
    saveHeader(pending);
    const PatientModel counted = patients.getById(pending.patientId());
    pending.setInternVorgangNr(buildInternVorgangNr(counted.patientNr(), pending.enddatumRichtlinientherapie(),
                                                    QString::number(counted.nrOfDocumentations())));
    setInternVorgangNr(pending.id(), pending.internVorgangNr());
    unit.commit();
    documentation = pending;
    return counted;
}

bool DocumentationService::saveStape(const DocumentationModel &documentation, int stape,
                                     const std::optional<CaseState> &caseState)
{
    const bool page = stape >= 1 && stape <= 7;
    if (!page && !caseState)
        return true;
    // The case's state goes with the page: stored together, and not at all
    // once the page is refused or the case or its patient went.
    Transaction unit;
    bool stored = !page;
    switch (stape) {
    case 1:
        stored = repository.saveTherapie(documentation);
        break;
    case 2:
        stored = repository.saveAnfangsphase1(documentation);
        break;
    case 3:
        stored = repository.saveAnfangsphase2(documentation);
        break;
    case 4:
        stored = repository.saveTherapieVerlauf1(documentation);
        break;
    case 5:
        stored = repository.saveTherapieVerlauf2(documentation);
        break;
    case 6:
        stored = repository.saveAbschlussphase(documentation);
        break;
    case 7:
        stored = repository.saveTherapieEnde(documentation);
        break;
    default:
        break;
    }
    if (stored && caseState) {
        const int id = documentation.id();
        const int patientId = documentation.patientId();
        if (caseState->internVorgangNr)
            stored = repository.updateInternVorgangNr(id, *caseState->internVorgangNr, patientId) > 0;
        // The wizard's rule replaces what the page's statement computed.
        stored = stored && repository.setComplete(id, caseState->complete, patientId) > 0;
    }
    if (stored)
        unit.commit();
    return stored;
}

bool DocumentationService::remove(int documentationId)
{
    return repository.remove(documentationId) > 0;
}

int DocumentationService::saveComment(const DocumentationCommentModel &comment, int patientId)
{
    return repository.insertComment(comment, patientId);
}

bool DocumentationService::updateComment(const DocumentationCommentModel &comment, int patientId)
{
    return repository.updateComment(comment, patientId) > 0;
}

void DocumentationService::setInternVorgangNr(int documentationId, const QString &internVorgangNr)
{
    repository.updateInternVorgangNr(documentationId, internVorgangNr);
}

void DocumentationService::setVorgangGuid(int documentationId, const QString &vorgangGuid)
{
    repository.updateVorgangGuid(documentationId, vorgangGuid);
}

void DocumentationService::saveVorgangNumbers(const DocumentationModel &documentation)
{
    repository.updateVorgangNumbers(documentation);
}

DocumentationCommentModel DocumentationService::getCommentById(int commentId)
{
    QSqlQuery query = repository.getCommentById(commentId);
    return query.next() ? commentOf(query, columnPositions(query, commentColumns)) : DocumentationCommentModel();
}

DocumentationModel DocumentationService::getLatest()
{
    QSqlQuery query = repository.getLatest();
    DocumentationModel documentation;
    if (query.next())
        setColumns(documentation, query, placeColumns(query, {"id", "vorgang_guid"}));
    return documentation;
}

void DocumentationService::setupCommentButtons(QWidget *container, const DocumentationComments &comments)
{
    if (!container)
        return;
    const QList<QPushButton *> buttons = container->findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        const QString name = button->objectName();
        if (name.endsWith(commentSuffix))
            setupCommentButton(button, QString(name).remove(commentSuffix), comments);
    }
}

void DocumentationService::setupCommentButton(QPushButton *button, const QString &commentKey,
                                              const DocumentationComments &comments)
{
    if (!button)
        return;
    button->setFont(FontAwesome::font(11));
    int commentId = 0;
    const auto entry = comments.constFind(commentKey);
    if (entry != comments.constEnd() && !entry->comment().isEmpty()) {
        button->setText(FontAwesome::icon(QString(QChar(0xF15C)))); // a page with text lines
        commentId = entry->id();
    } else {
        button->setText(FontAwesome::icon(QString(QChar(0xF15B)))); // an empty page
    }

    // A page sets its buttons up again after every comment save: one
    // connection per button, carrying the newest id.
    QObject::disconnect(button, &QAbstractButton::clicked, nullptr, nullptr);
    const QPointer<DocumentationService> service(this);
    connect(
        button, &QAbstractButton::clicked, button,
        [service, commentKey, commentId](bool) {
            if (service)
                emit service->commentBtnClicked(commentKey, commentId);
        },
        Qt::DirectConnection);
}

DocumentationModel DocumentationService::getById(int documentationId)
{
    QSqlQuery query = repository.getById(documentationId);
    DocumentationModel documentation;
    if (!query.next())
        return documentation;

    const QSqlRecord row = query.record();
    for (const DocumentationColumn &column : documentationColumns()) {
        // The case numbers for the office are written by the export only.
        if (column.name == QLatin1String("vorgang_nr"))
            continue;
        column.setFromColumn(documentation, query.value(row.indexOf(column.name)));
    }
    documentation.setComments(getCommentsOfDocumentation(documentation.id()));
    return documentation;
}

DocumentationComments DocumentationService::getCommentsOfDocumentation(int documentationId)
{
    QSqlQuery query = repository.getCommentsByDocumentation(documentationId);
    DocumentationComments comments;
    const QList<int> at = columnPositions(query, commentColumns);
    while (query.next()) {
        const DocumentationCommentModel comment = commentOf(query, at);
        comments.insert(comment.documentationField(), comment);
    }
    return comments;
}

QList<DocumentationModel> DocumentationService::getAll()
{
    return listRecords(repository.getAll());
}

QList<DocumentationModel> DocumentationService::getByPatient(int patientId)
{
    return listRecords(repository.getByPatient(patientId));
}

QList<DocumentationModel> DocumentationService::getControlList(int psychotherapistId, int monthsBack)
{
    QSqlQuery query = repository.getControlList(psychotherapistId, monthsBack);
    QList<DocumentationModel> records;
    records.reserve(std::max(query.size(), 0));
    const QList<PlacedColumn> columns = placeColumns(
        query, {"id", "patient_id", "psychotherapeut_id", "verfahren", "gruppentherapie", "therapie_beginn", "complete"});
    const QList<int> at = columnPositions(query, {"patient_nr", "familienname", "vorname", "geburtsdatum"});
    while (query.next()) {
        DocumentationModel &record = records.emplaceBack();
        setColumns(record, query, columns);
        auto patient = std::make_shared<PatientModel>();
        patient->setPatientNr(query.value(at[0]).toInt());
        patient->setFamilienname(query.value(at[1]).toString());
        patient->setVorname(query.value(at[2]).toString());
        patient->setGeburtsdatum(labelledUtc(query.value(at[3])));
        record.setPatientInfo(std::move(patient));
    }
    return records;
}

ExportCaseList DocumentationService::getExportDocumentations(ExportFilter filter)
{
    QSqlQuery query = repository.getExportSelection(filter);

    // Where each value of a case comes from, by key.
    QList<ExportSource> sources;
    QStringList columns;
    auto add = [&](const QString &key, ExportValue kind, const QString &column,
                   const DocumentationColumn *documentationColumn = nullptr) {
        sources.append({key, kind, 0, documentationColumn});
        columns.append(column);
    };
    add("documentation_id", ExportValue::AsRead, "id");
    for (const DocumentationColumn *column : exportedDocumentationColumns()) {
        if (column->name == QLatin1String("enddatum_richtlinientherapie"))
            add("therapieende", ExportValue::TherapyEnd, column->name);
        add(column->name, ExportValue::Converted, column->name, column);
    }
    for (const char *name : {"geburtsdatum", "geschlecht", "titel", "namensvorsatz", "namenszusatz", "familienname",
                             "vorname", "strasse", "plz", "stadt", "land", "status", "nr_of_documentations",
                             "profile"})
        add(name, ExportValue::AsRead, name);
    add("krankenkassenummer", ExportValue::AsRead, "kassen_nr");
    const QList<int> positions = columnPositions(query, columns);
    // In key order (a key given twice keeps its later source): each case is
    // filled from its end instead of searched for the place of every key.
    QMap<QString, ExportSource> inKeyOrder;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        sources[i].position = positions.at(i);
        inKeyOrder.insert(sources[i].key, sources[i]);
    }

    ExportCaseList cases;
    cases.reserve(std::max(query.size(), 0));
    while (query.next()) {
        ExportCase exportCase;
        for (const ExportSource &source : std::as_const(inKeyOrder)) {
            const QVariant read = query.value(source.position);
            exportCase.insert(exportCase.cend(), source.key,
                              source.kind == ExportValue::AsRead       ? read
                              : source.kind == ExportValue::TherapyEnd ? QVariant(read.toDateTime().toString("dd.MM.yyyy"))
                                                                        : exportValue(*source.column, read));
        }
        cases.append(std::move(exportCase));
    }
    return cases;
}

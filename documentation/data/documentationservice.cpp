#include "documentationservice.h"

#include "fontawesome.h"
#include "patientmodel.h"

#include <QPointer>
#include <QPushButton>
#include <QSqlRecord>
#include <QWidget>

namespace {

const QString commentSuffix = QStringLiteral("_cmt_field");

// Sets the named columns of the row into the record, converted by kind.
void setColumns(DocumentationModel &record, const QSqlQuery &query, const QStringList &names)
{
    const QSqlRecord row = query.record();
    for (const QString &name : names) {
        if (const DocumentationColumn *column = findDocumentationColumn(name))
            column->setFromColumn(record, query.value(row.indexOf(name)));
    }
}

const QStringList listColumns = {"id",        "patient_id",      "psychotherapeut_id", "verfahren",
                                 "gruppentherapie", "therapie_beginn", "complete",           "einschlussdiagnosen_20"};

QList<DocumentationModel> listRecords(QSqlQuery query)
{
    QList<DocumentationModel> records;
    while (query.next()) {
        DocumentationModel record;
        setColumns(record, query, listColumns);
        records.append(record);
    }
    return records;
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

void DocumentationService::saveHeader(DocumentationModel &documentation)
{
    repository.saveHeader(documentation);
}

void DocumentationService::saveStape(const DocumentationModel &documentation, int stape)
{
    switch (stape) {
    case 1:
        repository.saveTherapie(documentation);
        break;
    case 2:
        repository.saveAnfangsphase1(documentation);
        break;
    case 3:
        repository.saveAnfangsphase2(documentation);
        break;
    case 4:
        repository.saveTherapieVerlauf1(documentation);
        break;
    case 5:
        repository.saveTherapieVerlauf2(documentation);
        break;
    case 6:
        repository.saveAbschlussphase(documentation);
        break;
    case 7:
        repository.saveTherapieEnde(documentation);
        break;
    default:
        break;
    }
}

void DocumentationService::remove(int documentationId)
{
    repository.remove(documentationId);
}

int DocumentationService::saveComment(const DocumentationCommentModel &comment)
{
    return repository.insertComment(comment);
}

void DocumentationService::updateComment(const DocumentationCommentModel &comment)
{
    repository.updateComment(comment);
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
    DocumentationCommentModel comment;
    if (query.next()) {
        const QSqlRecord row = query.record();
        comment.setId(query.value(row.indexOf("id")).toInt());
        comment.setDocumentationField(query.value(row.indexOf("documentation_field")).toString());
        comment.setComment(query.value(row.indexOf("comment")).toString());
    }
    return comment;
}

DocumentationModel DocumentationService::getLatest()
{
    QSqlQuery query = repository.getLatest();
    DocumentationModel documentation;
    if (query.next())
        setColumns(documentation, query, {"id", "vorgang_guid"});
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
    while (query.next()) {
        const QSqlRecord row = query.record();
        DocumentationCommentModel comment;
        comment.setId(query.value(row.indexOf("id")).toInt());
        comment.setDocumentationField(query.value(row.indexOf("documentation_field")).toString());
        comment.setComment(query.value(row.indexOf("comment")).toString());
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
    while (query.next()) {
        DocumentationModel record;
        setColumns(record, query,
                   {"id", "patient_id", "psychotherapeut_id", "verfahren", "gruppentherapie", "therapie_beginn",
                    "complete"});
        const QSqlRecord row = query.record();
        auto patient = std::make_shared<PatientModel>();
        patient->setPatientNr(query.value(row.indexOf("patient_nr")).toInt());
        patient->setFamilienname(query.value(row.indexOf("familienname")).toString());
        patient->setVorname(query.value(row.indexOf("vorname")).toString());
        patient->setGeburtsdatum(labelledUtc(query.value(row.indexOf("geburtsdatum"))));
        record.setPatientInfo(std::move(patient));
        records.append(record);
    }
    return records;
}

ExportCaseList DocumentationService::getExportDocumentations(ExportFilter filter)
{
    QSqlQuery query = repository.getExportSelection(filter);
    ExportCaseList cases;
    while (query.next()) {
        const QSqlRecord row = query.record();
        auto value = [&](const QString &name) { return query.value(row.indexOf(name)); };

        ExportCase exportCase;
        exportCase.insert("documentation_id", value("id"));
        for (const DocumentationColumn *column : exportedDocumentationColumns()) {
            const QVariant read = value(column->name);
            QVariant converted = read;
            if (column->name == QLatin1String("enddatum_richtlinientherapie")) {
                converted = labelledUtc(read);
                exportCase.insert("therapieende", read.toDateTime().toString("dd.MM.yyyy"));
            } else if (column->name == QLatin1String("ausschluss") || column->kind == DocumentationColumnKind::Flag) {
                converted = read.toInt();
            } else if (column->kind == DocumentationColumnKind::Reason) {
                converted = read.toInt() != 0 ? read : QVariant(QStringLiteral(""));
            } else if (column->kind == DocumentationColumnKind::Date) {
                converted = read.toDateTime();
            } else if (column->kind == DocumentationColumnKind::DateTime) {
                converted = labelledUtc(read);
            }
            exportCase.insert(column->name, converted);
        }
        for (const char *name : {"geburtsdatum", "geschlecht", "titel", "namensvorsatz", "namenszusatz", "familienname",
                                 "vorname", "strasse", "plz", "stadt", "land", "status", "nr_of_documentations",
                                 "profile"})
            exportCase.insert(name, value(name));
        exportCase.insert("krankenkassenummer", value("kassen_nr"));
        cases.append(exportCase);
    }
    return cases;
}

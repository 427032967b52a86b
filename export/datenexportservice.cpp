/*
 * Supplies the values that export templates ask for, by function name or by table and column.
 * callFunctionByName finds an invokable function by its name and calls it with or without a case;
 * GetDocumentationByFilter selects the cases, and most of the other functions turn one case into
 * one value. They depend on form, module and exportMode, which the screen sets before the template
 * walk. beginRun must come before each walk to empty the shared table cache and reset
 * caseSelectionFailed, and the caller has to test that flag afterwards.
 */
#include "datenexportservice.h"
#include "ui_datenexport.h"

#include "documentationservice.h"
#include "documentedyears.h"
#include "icdcatalog.h"
#include "messagebox.h"
#include "sqlhelpers.h"

#include <QDateTime>
#include <QDebug>
#include <QMetaMethod>

namespace {

QVariantMap caseMap(const QVariant &data)
{
    // Data that is no map gives an empty one, so the lookups that follow find nothing and the
    // functions take their path for missing values.
    return data.toMap();
}

QVariant failedCall(const QString &name)
{
    // The failure comes back as ordinary text in a valid variant. A caller cannot recognise it by
    // isValid().
    qDebug() << "Failed to call function " << name << ": " << name;
    return QVariant(QString("Failed to call function [" + name + "]"));
}

// Only the invokable functions of the target, never its slots or signals
// (a template must not be able to call deleteLater, say).
QMetaMethod lookUpInvokable(const QMetaObject *meta, const QString &name, bool withData)
{
    // The parameter list is part of the lookup: GetLand with data is sought as
    // "GetLand(QVariant)", without data as "GetLand()". Normalizing brings the text into the form
    // that indexOfMethod compares.
    const QByteArray signature = name.toUtf8() + (withData ? "(QVariant)" : "()");
    const int index = meta->indexOfMethod(QMetaObject::normalizedSignature(signature.constData()).constData());
    if (index < 0)
        return QMetaMethod();
    const QMetaMethod method = meta->method(index);
    // The return type is tested too, because the callers have the result written into a QVariant.
    // A function that returns another type counts as not found.
    if (method.methodType() != QMetaMethod::Method || method.returnMetaType() != QMetaType::fromType<QVariant>())
        return QMetaMethod();
    return method;
}

QMetaMethod invokable(QObject *target, const QString &name, bool withData)
{
    // Looked up once per class and name: an export calls the same few
    // functions for every case.
    static QHash<QPair<const QMetaObject *, QString>, QMetaMethod> known[2];
    // Index 0 holds functions without data and 1 those with it, as one name could exist in both
    // forms. Misses are stored as invalid methods, so a wrong name is also looked up once. The
    // tables have no lock and must be used from one thread.
    QHash<QPair<const QMetaObject *, QString>, QMetaMethod> &methods = known[withData ? 1 : 0];
    const QPair<const QMetaObject *, QString> key(target->metaObject(), name);
    auto method = methods.constFind(key);
    if (method == methods.constEnd())
        method = methods.insert(key, lookUpInvokable(key.first, name, withData));
    return *method;
}

// Column names of the tables whose values a template may name outside a case.
const QHash<QString, QStringList> &tableColumns()
{
    // GetTableFieldValue answers for these names and returns empty text for others. A new column
    // of institutions or patients has to be added here before a template can use it; the last two
    // tables take their lists from their repositories.
    static const QHash<QString, QStringList> columns{
        {"institutions",
         {"id", "institute_type", "institution_name", "telefon", "fax", "email", "strasse_nr", "zipcode", "city",
          "land", "registration_nr", "bsnr", "nbsnr", "contact_person", "abbreviation", "sys_guid", "sys_created",
          "sys_updated", "sys_deleted", "sys_user", "sys_owner", "sys_version", "sys_option",
          "bqs_datenannahmestelle", "sys_visible"}},
        {"patients",
         {"id", "patient_nr", "namenszusatz", "namensvorsatz", "familienname", "vorname", "titel",
          "nr_of_documentations", "geschlecht", "geburtsdatum", "telefon", "fax", "email", "strasse", "plz", "stadt",
          "land", "privat_patient", "selektiv_vertrag", "insurance_id", "versicherten_nr", "zuweisung_id", "status",
          "patient_nr_auto", "sys_created", "sys_updated", "sys_deleted", "sys_user", "sys_owner", "sys_version",
          "sys_option", "sys_visible"}},
        {"software_data", SoftwareDataRepository::columns()},
        {"export", ExportRepository::columns()},
    };
    return columns;
}

} // namespace

int chosenExportYear(const Ui::DatenExport *form)
{
    // The first year wins if both boxes are checked. No form or no choice gives 0, which
    // DatenExport::chosenYear turns into empty text.
    if (form && form->zeitraum1->isChecked())
        return firstExportYear;
    if (form && form->zeitraum2->isChecked())
        return secondExportYear;
    return 0;
}

QVariant callFunctionByName(QObject *target, const QString &name, const QVariant &data)
{
    const QMetaMethod method = invokable(target, name, true);
    QVariant result;
    // Within the target's own thread this is a direct call. From another thread it would be
    // queued, which Qt refuses for a call with a return value, and the result would be the failure
    // text.
    if (!method.isValid() || !method.invoke(target, Qt::AutoConnection, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, data)))
        return failedCall(name);
    return result;
}

QVariant callFunctionByName(QObject *target, const QString &name)
{
    const QMetaMethod method = invokable(target, name, false);
    QVariant result;
    if (!method.isValid() || !method.invoke(target, Qt::AutoConnection, Q_RETURN_ARG(QVariant, result)))
        return failedCall(name);
    return result;
}

DatenExportService::DatenExportService() : documentationService(new DocumentationService()) {}

DatenExportService::~DatenExportService()
{
    delete documentationService;
}

void DatenExportService::beginRun()
{
    // The cache must not outlive a walk: createExportVorgang changes the export record before each
    // module, and a kept "export.guid" would put the previous module's GUID into the file.
    tableValues.clear();
    caseSelectionFailed = false;
}

QVariant DatenExportService::creation_date()
{
    // Local time without an offset, such as 2024-03-05T14:07:09. The quotes keep the T from being
    // read as part of the pattern.
    return QDateTime::currentDateTime().toString("yyyy-MM-dd'T'HH:mm:ss");
}

QVariant DatenExportService::GetDocumentationByFilter()
{
    ExportFilter filter;
    // The item data is the catalog key that fillCombo stored, not the text shown. Without a form
    // the filter gets 0 for both quarter and year.
    filter.insert("quartal", form ? form->kquartal->currentData(Qt::UserRole).toInt() : 0);
    filter.insert("zeitraum", chosenExportYear(form));
    filter.insert("isSelectivChecked", form && form->selektivvertraglich->isChecked());

    ExportCaseList cases;
    try {
        cases = documentationService->getExportDocumentations(filter);
    } catch (const std::exception &e) {
        // The run must not go out as an export without cases: it learns of
        // the failure through caseSelectionFailed.
        caseSelectionFailed = true;
        showFailure(e, "Export");
        return QVariant();
    }

    QStringList inclusionKeys;
    QStringList finalKeys;
    // Builds the field names 1 to 20 of both groups once, ahead of the loop over the cases.
    for (int i = 1; i <= 20; ++i) {
        inclusionKeys.append(QString("einschlussdiagnosen_%1").arg(i));
        finalKeys.append(QString("abschlussdiagnosen_%1").arg(i));
    }
    const QStringList icdCodes = getIcdCatalog().keys();
    const QStringList exclusionCodes = getIcdExclusionCatalog().keys();
    // The query result is narrowed here: a case stays if its diagnoses are valid and, in module 1,
    // if it also meets the conditions of the patient survey.
    cases.removeIf([&](const ExportCase &exportCase) {
        return !hasValidDiagnoses(exportCase, inclusionKeys, finalKeys, icdCodes, exclusionCodes)
               || !isPatientSurveyCase(exportCase);
    });
    // An empty list is still a valid variant, unlike the invalid one returned after a failed
    // query.
    return QVariant::fromValue(cases);
}

QVariant DatenExportService::GetInstitutionAddress()
{
    return institutionService.getAddress();
}

QVariant DatenExportService::GetTherapieDurationInDays(QVariant data)
{
    const QVariantMap values = caseMap(data);
    const QDateTime begin = values.value("therapie_beginn").toDateTime();
    const QDateTime end = values.value("enddatum_richtlinientherapie").toDateTime();
    if (!begin.isValid() || !end.isValid())
        return QString("[documentation bearbeitung...]");
    // Counts calendar days and ignores the time of day: 1 March to 31 March gives 30. Swapped
    // dates give the same positive number. The result is an int, while a missing date gives the
    // bracketed text above.
    return int(qAbs(begin.daysTo(end)));
}

QVariant DatenExportService::GetPatientBirthdayYear(QVariant data)
{
    const QDateTime birth = labelledUtc(caseMap(data).value("geburtsdatum"));
    return birth.isValid() ? birth.toString("yyyy") : QString();
}

QVariant DatenExportService::IsPatientAtLeast18Old(QVariant data)
{
    const QDate begin = caseMap(data).value("therapie_beginn").toDate();
    // Judged on the day the therapy began. A missing birth date or begin makes isAdultOn false and
    // so gives "0", not empty text.
    return QString(isAdultOn(begin, data) ? "1" : "0");
}

QVariant DatenExportService::GetDatenAnnahmestelle()
{
    // The collective contract is asked first and wins if both boxes are checked;
    // GetConcernedModulName keeps the same order.
    if (form && form->kollektivvertraglich->isChecked())
        return QString("QS-Kollektivvertraglich");
    if (form && form->selektivvertraglich->isChecked())
        return QString("QS-Selektivvertraglich");
    return QString();
}

QVariant DatenExportService::GetDataTarget()
{
    // Any mode other than 1 names the real pool, so a further mode would need its own case here.
    return QString(exportMode == 1 ? "Testdatenpool" : "Echtdatenpool");
}

QVariant DatenExportService::GetExportResult()
{
    return QString("OK");
}

QVariant DatenExportService::GetConcernedModulName()
{
    // Joins module and contract type: module 1 with the selective contract gives "PTARV_SV". An
    // unknown module, a missing form or no contract type gives empty text.
    const QString base = module == 0 ? "TARV" : module == 1 ? "PTARV" : QString();
    if (base.isEmpty() || !form)
        return QString();
    if (form->kollektivvertraglich->isChecked())
        return base + "_KV";
    if (form->selektivvertraglich->isChecked())
        return base + "_SV";
    return QString();
}

QVariant DatenExportService::GetVorgangAction()
{
    return QString("update");
}

QVariant DatenExportService::GetQuaterAndYear(QVariant data)
{
    const QDateTime end = labelledUtc(caseMap(data).value("enddatum_richtlinientherapie"));
    if (!end.isValid())
        return QString();
    const QDate date = end.date();
    // Integer division maps months 1 to 3 to quarter 1 and so on: November gives (11 - 1) / 3 + 1
    // = 4, so a therapy that ended in November 2023 yields "4/2023".
    return QString("%1/%2").arg((date.month() - 1) / 3 + 1).arg(date.year());
}

QVariant DatenExportService::GetCaseStatus()
{
    return QString("OK");
}

QVariant DatenExportService::GetStatusLeTarv(QVariant data)
{
    QString status;
    if (!form)
        return status;
    // A missing profile reads as 0. For the collective contract, profiles other than 1 and 2 set
    // no status. The order of the tests matters if both contract boxes are checked, since a later
    // match replaces the "5".
    const int profile = caseMap(data).value("profile").toInt();
    if (form->selektivvertraglich->isChecked())
        status = "5";
    if (form->kollektivvertraglich->isChecked() && profile == 1)
        status = "2";
    if (form->kollektivvertraglich->isChecked() && profile == 2)
        status = "4";
    return status;
}

QVariant DatenExportService::GettTherapieEndeWithSpecificFormat(QVariant data)
{
    const QDateTime end = labelledUtc(caseMap(data).value("enddatum_richtlinientherapie"));
    return end.isValid() ? end.toString("dd.MM.yyyy") : QString();
}

QVariant DatenExportService::GetNbrOfDocumentation()
{
    return QString::number(nbrOfDocumentation);
}

QVariant DatenExportService::GetVorgangNr(QVariant data)
{
    // The suffix keeps the numbers apart when one case is exported in both modules: 123 becomes
    // "123_TARV" and "123_PTARV".
    return caseMap(data).value("intern_vorgang_nr").toString() + (module == 1 ? "_PTARV" : "_TARV");
}

// Takes the case like the other data functions, though its value is fixed.
QVariant DatenExportService::GetListOfIcdDiag(QVariant)
{
    return QString("F00.1");
}

QVariant DatenExportService::GetLand(QVariant data)
{
    return caseMap(data).value("land").toString().left(1);
}

QVariant DatenExportService::GetThBegvorRL(QVariant data)
{
    const QDate begin = caseMap(data).value("therapie_beginn").toDate();
    // An unknown begin stays empty, so that it is not reported as "0". A therapy that began on
    // guidelineStart itself does count as "0".
    if (!begin.isValid())
        return QString();
    return QString(begin < guidelineStart ? "1" : "0");
}

// This and the functions down to GetMonatMonErhZie tie a name that templates can call to one date
// field of the case. Renaming one breaks the templates that use it, as the lookup goes by the
// name's text.
QVariant DatenExportService::GetMonatStandardisiertesTestVerfahren(QVariant data)
{
    return GetMonatOfField(data, "anfangsphase_standardisiertes_testverfahren_datum_durchfuhrung");
}

QVariant DatenExportService::GetMonatPsychometrischesTestVerfahren(QVariant data)
{
    return GetMonatOfField(data, "anfangsphase_psychometrisches_testverfahren_datum_durchfuhrung");
}

QVariant DatenExportService::GetMonatInterview(QVariant data)
{
    return GetMonatOfField(data, "anfangsphase_standard_klinisches_interview_datum_durchfuhrung");
}

QVariant DatenExportService::GetMonatTherapieZielErreicht(QVariant data)
{
    return GetMonatOfField(data, "thp_verlf_therapieziele_uberpruft_datum");
}

QVariant DatenExportService::GetMonatTherapieZielAnp(QVariant data)
{
    return GetMonatOfField(data, "thp_verlf_therapieziele_angepasst_datum");
}

// The three names that end in VL read thp_verlf_ fields, while their namesakes without it read
// anfangsphase_ fields.
QVariant DatenExportService::GetMonatStandardisiertesTestVerfahrenVL(QVariant data)
{
    return GetMonatOfField(data, "thp_verlf_standardisiertestest_durchgefuhrt_datum");
}

QVariant DatenExportService::GetMonatPsychometrischesTestVerfahrenVL(QVariant data)
{
    return GetMonatOfField(data, "thp_verlf_psychometrischestest_durchgefuhrt_datum");
}

QVariant DatenExportService::GetMonatInterviewVL(QVariant data)
{
    return GetMonatOfField(data, "thp_verlf_standard_klinisches_interview_durch_datum");
}

QVariant DatenExportService::GetMonatRelDimension(QVariant data)
{
    return GetMonatOfField(data, "abschluss_indiv_behand_relev_datum");
}

QVariant DatenExportService::GetMonatPruefZielErreicht(QVariant data)
{
    return GetMonatOfField(data, "abschluss_pat_indiv_therap_erreicht_datum");
}

// Despite the VL in its name this reads an abschluss_ field, not a thp_verlf_ one.
QVariant DatenExportService::GetMonatVLZielAngepasst(QVariant data)
{
    return GetMonatOfField(data, "abschluss_sofern_pat_therap_angepasst_datum");
}

QVariant DatenExportService::GetMonatVerlaufDimensionUeberpruft(QVariant data)
{
    return GetMonatOfField(data, "thp_verlf_dimensionen_uberpruft_datum");
}

QVariant DatenExportService::GetMonatERGDIM(QVariant data)
{
    return GetMonatOfField(data, "erhebung_indiv_behand_dimen_durch_datum");
}

QVariant DatenExportService::GetMonatMonErhZie(QVariant data)
{
    return GetMonatOfField(data, "erhebung_inwieweit_pat_indiv_therap_datum");
}

QVariant DatenExportService::GetTwoFirstKrankenkasse(QVariant data)
{
    // Cut from the text form, so a leading zero in the text survives: "0812" gives "08".
    return caseMap(data).value("krankenkassenummer").toString().left(2);
}

QVariant DatenExportService::GetVersichertenstatusgkvamb(QVariant data)
{
    const QString status = caseMap(data).value("status").toString();
    // An empty status stays empty and does not become "0". Other text goes through a number, so
    // "05" gives "5" and text that is no number gives "0".
    if (status.isEmpty())
        return QString();
    bool ok = false;
    const int value = status.toInt(&ok);
    return QString::number(ok ? value : 0);
}

QVariant DatenExportService::shouldBogenNodeBeExported(QVariant data)
{
    const QVariantMap values = caseMap(data);
    const QDate begin = values.value("therapie_beginn").toDate();
    // Without a begin date the exclusions below are not applied, and the node is exported.
    if (!begin.isValid())
        return QString("1");
    // A missing or NULL flag reads as 0 here and does not exclude. The age is taken on
    // guidelineStart, not on the begin of the therapy as in isPatientSurveyCase, and a missing
    // birth date excludes the node.
    const bool excluded = values.value("gruppentherapie").toInt() != 0
                          || values.value("behandlung_kinder_jugend").toInt() != 0 || begin < guidelineStart
                          || !isAdultOn(guidelineStart, data);
    return QString(excluded ? "0" : "1");
}

QString DatenExportService::GetTableFieldValue(const QString &table, const QString &dbField)
{
    const auto columns = tableColumns().constFind(table);
    // Tested before any lookup, so a table or column outside the lists is not passed on to a
    // service; the template gets empty text.
    if (columns == tableColumns().constEnd() || !columns->contains(dbField))
        return QString();
    const QString key = table + '.' + dbField;
    // Found values are kept until beginRun, empty ones included. A change to the table during a
    // walk is therefore not seen for a column already read.
    const auto known = tableValues.constFind(key);
    if (known != tableValues.constEnd())
        return *known;
    QString value;
    if (table == "institutions")
        value = institutionService.getFieldValue(dbField);
    else if (table == "patients")
        value = patientService.getFieldValue(dbField);
    else if (table == "software_data")
        value = softwareDataRepository.getFieldValue(dbField);
    else if (table == "export")
        value = exportService.getFieldValue(dbField);
    tableValues.insert(key, value);
    return value;
}

bool DatenExportService::hasValidDiagnoses(const ExportCase &exportCase, const QStringList &inclusionKeys,
                                           const QStringList &finalKeys, const QStringList &icdCodes,
                                           const QStringList &exclusionCodes)
{
    // Both flags must end up true: one catalog code among the inclusion diagnoses does not make up
    // for a missing one among the final diagnoses.
    bool validInclusion = false;
    bool validFinal = false;
    // The keys are looked up in the case: a case holds many more values. A
    // key in both lists counts as an inclusion key only.
    for (const bool inclusion : {true, false}) {
        for (const QString &key : inclusion ? inclusionKeys : finalKeys) {
            const auto value = exportCase.constFind(key);
            if (value == exportCase.cend() || (!inclusion && inclusionKeys.contains(key)))
                continue;
            const QString code = value->toString();
            if (code.isEmpty())
                continue;
            // One excluded code rejects the whole case, even if valid codes came before it. It is
            // tested ahead of the catalog, so a code in both lists rejects as well.
            if (exclusionCodes.contains(code))
                return false;
            // A code that is in neither list is passed over: it neither validates the case nor
            // rejects it.
            if (icdCodes.contains(code))
                (inclusion ? validInclusion : validFinal) = true;
        }
    }
    return validInclusion && validFinal;
}

bool DatenExportService::isPatientSurveyCase(const ExportCase &exportCase)
{
    // The conditions below apply to the patient survey alone; other modules keep the case.
    if (module != 1)
        return true;
    // Compared as text, so a missing or NULL answer is not "0" and drops the case.
    // shouldBogenNodeBeExported reads the same gap as 0 and lets it pass.
    if (exportCase.value("gruppentherapie").toString() != "0"
        || exportCase.value("behandlung_kinder_jugend").toString() != "0")
        return false;
    const QDate begin = exportCase.value("therapie_beginn").toDate();
    // A begin on guidelineStart itself is accepted.
    if (!begin.isValid() || begin < guidelineStart)
        return false;
    if (!exportCase.value("geburtsdatum").toDateTime().isValid() || !isAdultOn(begin, exportCase))
        return false;
    // A missing reason or one that is no number becomes 0 and does not exclude the case.
    const int reason = exportCase.value("grund_beendigung_dieser_richttherapie").toString().toInt();
    return reason != 5 && reason != 6 && reason != 8;
}

QVariant DatenExportService::GetCaseValue(const QVariant &data, const QString &key)
{
    // An unanswered question (NULL in the database) is empty, never "0": the
    // driver delivers NULL integers as null variants that would read as 0.
    const QVariant value = caseMap(data).value(key);
    return value.isNull() ? QString() : value.toString();
}

QVariant DatenExportService::GetMonatOfField(const QVariant &data, const QString &field)
{
    const QDate date = caseMap(data).value(field).toDate();
    // Gives for example "03.2024", and empty text when the field is missing or holds no date.
    return date.isValid() ? date.toString("MM.yyyy") : QString();
}

bool DatenExportService::isAdultOn(const QDate &date, const QVariant &data)
{
    const QDate birth = caseMap(data).value("geburtsdatum").toDate();
    // The 18th birthday itself counts as adult. Someone born on 29 February 2004 reaches the limit
    // on 28 February 2022, because addYears falls back to the last valid day. If either date is
    // invalid the answer is false.
    return birth.isValid() && date.isValid() && date >= birth.addYears(18);
}

QStringList DatenExportService::collectDiagnosisCodes(const QVariant &data)
{
    const QVariantMap values = caseMap(data);
    QStringList codes;
    // Inclusion codes come first, then final ones, from fields 1 to 5 of each group. A code keeps
    // its first place: F32.1 and "0" followed by F32.1 and F41.0 give F32.1, F41.0, as "0" counts
    // as no code.
    for (const char *prefix : {"einschlussdiagnosen_", "abschlussdiagnosen_"}) {
        for (int i = 1; i <= 5; ++i) {
            const QString code = values.value(prefix + QString::number(i)).toString();
            if (!code.isEmpty() && code != "0" && !codes.contains(code))
                codes.append(code);
        }
    }
    return codes;
}

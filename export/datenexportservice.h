#pragma once

#include "exportcase.h"
#include "exportservice.h"
#include "institutionservice.h"
#include "patientservice.h"
#include "softwaredatarepository.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariant>

class DocumentationService;

namespace Ui {
class DatenExport;
}

// The functions that the export templates name. The template walk calls them
// by name (callFunctionByName); those marked "data" get the current export
// case as a variant map, or an invalid variant outside a case.
class DatenExportService : public QObject
{
    Q_OBJECT

public:
    DatenExportService();
    ~DatenExportService() override;

    // The export screen's form, read at the moment of each call (not owned).
    Ui::DatenExport *form = nullptr;
    int module = 0;      // 0 institution documentation (TARV), 1 patient survey (PTARV)
    int exportMode = 0;  // 1 test export, 2 real export
    int nbrOfDocumentation = 0;
    // Set when the case selection of the current run failed (see beginRun).
    bool caseSelectionFailed = false;

    Q_INVOKABLE QVariant creation_date();
    Q_INVOKABLE QVariant GetDocumentationByFilter();
    Q_INVOKABLE QVariant GetInstitutionAddress();
    Q_INVOKABLE QVariant GetTherapieDurationInDays(QVariant data);
    Q_INVOKABLE QVariant GetPatientBirthdayYear(QVariant data);
    Q_INVOKABLE QVariant IsPatientAtLeast18Old(QVariant data);
    Q_INVOKABLE QVariant GetDatenAnnahmestelle();
    Q_INVOKABLE QVariant GetDataTarget();
    Q_INVOKABLE QVariant GetExportResult();
    Q_INVOKABLE QVariant GetConcernedModulName();
    Q_INVOKABLE QVariant GetVorgangAction();
    Q_INVOKABLE QVariant GetQuaterAndYear(QVariant data);
    Q_INVOKABLE QVariant GetCaseStatus();
    Q_INVOKABLE QVariant GetStatusLeTarv(QVariant data);
    Q_INVOKABLE QVariant GettTherapieEndeWithSpecificFormat(QVariant data);
    Q_INVOKABLE QVariant GetNbrOfDocumentation();
    Q_INVOKABLE QVariant GetVorgangNr(QVariant data);
    Q_INVOKABLE QVariant GetListOfIcdDiag(QVariant data);
    Q_INVOKABLE QVariant GetLand(QVariant data);
    Q_INVOKABLE QVariant GetThBegvorRL(QVariant data);
    Q_INVOKABLE QVariant GetMonatStandardisiertesTestVerfahren(QVariant data);
    Q_INVOKABLE QVariant GetMonatPsychometrischesTestVerfahren(QVariant data);
    Q_INVOKABLE QVariant GetMonatInterview(QVariant data);
    Q_INVOKABLE QVariant GetMonatTherapieZielErreicht(QVariant data);
    Q_INVOKABLE QVariant GetMonatTherapieZielAnp(QVariant data);
    Q_INVOKABLE QVariant GetMonatStandardisiertesTestVerfahrenVL(QVariant data);
    Q_INVOKABLE QVariant GetMonatPsychometrischesTestVerfahrenVL(QVariant data);
    Q_INVOKABLE QVariant GetMonatInterviewVL(QVariant data);
    Q_INVOKABLE QVariant GetMonatRelDimension(QVariant data);
    Q_INVOKABLE QVariant GetMonatPruefZielErreicht(QVariant data);
    Q_INVOKABLE QVariant GetMonatVLZielAngepasst(QVariant data);
    Q_INVOKABLE QVariant GetMonatVerlaufDimensionUeberpruft(QVariant data);
    Q_INVOKABLE QVariant GetMonatERGDIM(QVariant data);
    Q_INVOKABLE QVariant GetMonatMonErhZie(QVariant data);
    Q_INVOKABLE QVariant GetTwoFirstKrankenkasse(QVariant data);
    Q_INVOKABLE QVariant GetVersichertenstatusgkvamb(QVariant data);
    Q_INVOKABLE QVariant shouldBogenNodeBeExported(QVariant data);

    // Value of a template field that names a table and a column outside the
    // case. Values are kept for the rest of the run (see beginRun), so a
    // field repeated in every case costs one query per run, not one per case.
    QString GetTableFieldValue(const QString &table, const QString &dbField);
    QVariant GetCaseValue(const QVariant &data, const QString &key);
    QVariant GetMonatOfField(const QVariant &data, const QString &field);
    bool isAdultOn(const QDate &date, const QVariant &data);
    // The case's diagnosis codes (einschluss- then abschlussdiagnosen 1 to 5),
    // each once, neither empty nor "0".
    QStringList collectDiagnosisCodes(const QVariant &data);

    // The export selection's own rules, applied to each case the
    // documentation data deliver.
    bool hasValidDiagnoses(const ExportCase &exportCase, const QStringList &inclusionKeys,
                           const QStringList &finalKeys, const QStringList &icdCodes,
                           const QStringList &exclusionCodes);
    bool isPatientSurveyCase(const ExportCase &exportCase);

    // Starts a module run: forgets the table values of the previous one.
    void beginRun();

private:
    InstitutionService institutionService;
    PatientService patientService;
    SoftwareDataRepository softwareDataRepository;
    ExportService exportService;
    DocumentationService *documentationService;
    QHash<QString, QString> tableValues;
};

// The year chosen on the export screen's form (firstExportYear or
// secondExportYear); 0 when none is chosen or there is no form.
int chosenExportYear(const Ui::DatenExport *form);

// Calls the invokable of that name on the target, with the case data or
// without argument. A name that does not resolve gives the text
// "Failed to call function [<name>]" instead.
QVariant callFunctionByName(QObject *target, const QString &name, const QVariant &data);
QVariant callFunctionByName(QObject *target, const QString &name);

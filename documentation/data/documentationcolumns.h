/*
 * Describes the columns of a documentation once, so that reading, storing and exporting can walk a
 * table instead of naming every field. Each entry of the X list carries a kind. At compile time
 * the kind selects the C++ type of the field and the conversion from a database value; at run time
 * it stays in the DocumentationColumn, where it also helps to decide what is exported. A caller
 * takes a column from one of the lists or by name, then passes a record to its two function
 * pointers. The order of the X list is kept in the tables, so moving an entry moves the column for
 * everyone who walks them.
 */
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

// Declared only, as the record appears here just by reference in the function pointer types. The
// accessors themselves are called where the table is built, and that place needs the full class.
// Inline code added to this header that touches a record's members would need it as well.
class DocumentationModel;

// How a column of documentations is held in the record, read and stored.
enum class DocumentationColumnKind {
    // A NULL key is read as 0, so after reading, "no key" and a stored 0 look the same. The way
    // back does not restore the NULL: value() gives a variant holding 0, which is not null.
    // Columns of this kind are left out of the export by their kind alone, so a new key column
    // stays out without a further change there.
    Id,       // int, 0 for none
    // A NULL column gives a null QString, which compares equal to an empty one; isEmpty() covers
    // both cases, isNull() tells them apart. The numbered diagnoses are separate columns, not a
    // list: einschlussdiagnosen_1 to einschlussdiagnosen_20 are twenty entries of this kind, and
    // abschlussdiagnosen_1 to abschlussdiagnosen_20 another twenty.
    Text,     // QString
    // NULL is read as false, so this kind suits only columns where "not set" and "no" mean the
    // same; a question that can be left open needs Answer. Three columns have it: gruppentherapie
    // and behandlung_kinder_jugend are exported, while complete is held back by its name. A
    // further flag would therefore be exported unless it is excluded as well.
    Flag,     // bool
    // The one kind that is passed on without conversion, so the variant keeps the type in which
    // the database driver delivered it. Test isNull() before converting: toInt() on a null variant
    // gives 0, which would turn an unanswered question into a "no". Most columns filled in on step
    // pages 2 to 6 are of this kind.
    Answer,   // QVariant: 1 yes, 0 no, null when unanswered
    // A NULL column gives a QDate that is not valid, so take the date out of the variant and ask
    // isValid(). The variant's own isNull() is no substitute: whether it looks into the null date
    // it holds differs between major Qt versions. A value with a time of day loses the time in
    // toDate().
    Date,     // QDate, null when empty
    // Read just as Id is, with NULL becoming 0, but kept as a kind of its own because reasons are
    // exported and keys are not. Listing a reason column as Id would still compile and read
    // correctly, yet the column would vanish from the export.
    Reason,   // int reason code, 0 for none
    // Pages 1 to 7 have one such column each. It is the last column of its page except on page 1,
    // where therapie_complete comes first, so find it by kind and not by position. NULL reads as
    // 0, the same as an empty page. The field is a plain int: nothing in this table keeps it
    // within 0 to 2.
    State,    // int fill state of a step page: 0 empty, 1 partly, 2 complete
    // Used by therapie_beginn alone. A stored 14:30 is held as 14:30 UTC, whatever zone the
    // workstation is in. Converting it with toLocalTime() would shift it, to 16:30 where local
    // time is two hours ahead, so show and compare it as it stands, and against other values
    // labelled UTC.
    DateTime, // QDateTime
};

// Left without a definition on purpose of the lookup: a kind that has no specialisation below
// stops the build as soon as its field type is asked for. A new kind needs an enumerator, a
// specialisation here and a branch in fromColumn. Without that branch it falls into the last one,
// which treats the value as a date-time; the build then fails only if a QDateTime does not convert
// to the new type.
template <DocumentationColumnKind>
struct DocumentationFieldTypeOf;
// The type given here is what fromColumn returns, and so what the setter named in the X list is
// called with. A setter that takes another type gets whatever implicit conversion C++ allows.
template <>
struct DocumentationFieldTypeOf<DocumentationColumnKind::Id> { using type = int; };
// Holds the text as QVariant::toString() gives it; no trimming or change of case happens on the
// way in.
template <>
struct DocumentationFieldTypeOf<DocumentationColumnKind::Text> { using type = QString; };
// Two values only: once a NULL has been read into this type, it can no longer be told from false.
template <>
struct DocumentationFieldTypeOf<DocumentationColumnKind::Flag> { using type = bool; };
// A variant because three states are needed and neither int nor bool has room for "unanswered".
template <>
struct DocumentationFieldTypeOf<DocumentationColumnKind::Answer> { using type = QVariant; };
// A date without time or zone, so unlike a DateTime it needs no UTC label and cannot slip to a
// neighbouring day through a zone conversion.
template <>
struct DocumentationFieldTypeOf<DocumentationColumnKind::Date> { using type = QDate; };
// The same type as for Id and State. Code that must tell the three apart has to look at the kind,
// since the C++ type does not show the difference.
template <>
struct DocumentationFieldTypeOf<DocumentationColumnKind::Reason> { using type = int; };
// Not an enum, so a comparison with 2 for "complete" works directly, but the compiler does not
// check the values.
template <>
struct DocumentationFieldTypeOf<DocumentationColumnKind::State> { using type = int; };
// Carries its own time specification, which is why the conversion has to set one and cannot just
// pass the clock time on.
template <>
struct DocumentationFieldTypeOf<DocumentationColumnKind::DateTime> { using type = QDateTime; };

// Needs the kind as a compile-time constant, so the kind member of a DocumentationColumn, known
// only at run time, cannot be used with it. That is why each table entry carries a setFromColumn
// pointer: the macro picks the matching fromColumn instance while the kind is still a constant,
// and callers walking the table need no switch over kinds.
template <DocumentationColumnKind kind>
using DocumentationFieldType = typename DocumentationFieldTypeOf<kind>::type;

// Every column of documentations that the record mirrors (all but the
// bookkeeping sys_ columns), as X(step page, kind, column, getter, setter).
// The step page is the one whose save writes the column, 0 for the header
// and the completion flag, which have statements of their own. Within one
// step page the columns stand in the order of that page's UPDATE.
// clang-format off
#define TARV_DOCUMENTATION_COLUMNS(X) \
    X(0, Id, id, id, setId) \
    X(0, Id, patient_id, patientId, setPatientId) \
    X(0, Id, psychotherapeut_id, psychotherapeutId, setPsychotherapeutId) \
    X(0, Text, verfahren, verfahren, setVerfahren) \
    X(0, Flag, gruppentherapie, gruppentherapie, setGruppentherapie) \
    X(0, DateTime, therapie_beginn, therapieBeginn, setTherapieBeginn) \
    X(0, Text, vorgang_nr, vorgangNr, setVorgangNr) \
    X(0, Text, vorgang_guid, vorgangGuid, setVorgangGuid) \
    X(0, Text, intern_vorgang_nr, internVorgangNr, setInternVorgangNr) \
    X(1, State, therapie_complete, therapieComplete, setTherapieComplete) \
    X(1, Flag, behandlung_kinder_jugend, behandlungKinderJugend, setBehandlungKinderJugend) \
    X(1, Text, einschlussdiagnosen_1, einschlussdiagnosen1, setEinschlussdiagnosen1) \
    X(1, Text, einschlussdiagnosen_2, einschlussdiagnosen2, setEinschlussdiagnosen2) \
    X(1, Text, einschlussdiagnosen_3, einschlussdiagnosen3, setEinschlussdiagnosen3) \
    X(1, Text, einschlussdiagnosen_4, einschlussdiagnosen4, setEinschlussdiagnosen4) \
    X(1, Text, einschlussdiagnosen_5, einschlussdiagnosen5, setEinschlussdiagnosen5) \
    X(1, Text, einschlussdiagnosen_6, einschlussdiagnosen6, setEinschlussdiagnosen6) \
    X(1, Text, einschlussdiagnosen_7, einschlussdiagnosen7, setEinschlussdiagnosen7) \
    X(1, Text, einschlussdiagnosen_8, einschlussdiagnosen8, setEinschlussdiagnosen8) \
    X(1, Text, einschlussdiagnosen_9, einschlussdiagnosen9, setEinschlussdiagnosen9) \
    X(1, Text, einschlussdiagnosen_10, einschlussdiagnosen10, setEinschlussdiagnosen10) \
    X(1, Text, einschlussdiagnosen_11, einschlussdiagnosen11, setEinschlussdiagnosen11) \
    X(1, Text, einschlussdiagnosen_12, einschlussdiagnosen12, setEinschlussdiagnosen12) \
    X(1, Text, einschlussdiagnosen_13, einschlussdiagnosen13, setEinschlussdiagnosen13) \
    X(1, Text, einschlussdiagnosen_14, einschlussdiagnosen14, setEinschlussdiagnosen14) \
    X(1, Text, einschlussdiagnosen_15, einschlussdiagnosen15, setEinschlussdiagnosen15) \
    X(1, Text, einschlussdiagnosen_16, einschlussdiagnosen16, setEinschlussdiagnosen16) \
    X(1, Text, einschlussdiagnosen_17, einschlussdiagnosen17, setEinschlussdiagnosen17) \
    X(1, Text, einschlussdiagnosen_18, einschlussdiagnosen18, setEinschlussdiagnosen18) \
    X(1, Text, einschlussdiagnosen_19, einschlussdiagnosen19, setEinschlussdiagnosen19) \
    X(1, Text, einschlussdiagnosen_20, einschlussdiagnosen20, setEinschlussdiagnosen20) \
    X(2, Answer, anfangsphase_symptomatik_erfasst, anfangsphaseSymptomatikErfasst, setAnfangsphaseSymptomatikErfasst) \
    X(2, Answer, anfangsphase_biographische_erfasst, anfangsphaseBiographischeErfasst, setAnfangsphaseBiographischeErfasst) \
    X(2, Answer, anfangsphase_komorbiditaten_psychische, anfangsphaseKomorbiditatenPsychische, setAnfangsphaseKomorbiditatenPsychische) \
    X(2, Answer, anfangsphase_komorbiditaten_somatische, anfangsphaseKomorbiditatenSomatische, setAnfangsphaseKomorbiditatenSomatische) \
    X(2, Answer, anfangsphase_medikamentenanamnese_erfasst, anfangsphaseMedikamentenanamneseErfasst, setAnfangsphaseMedikamentenanamneseErfasst) \
    X(2, Answer, anfangsphase_behandlungsgeschichte_erfasst, anfangsphaseBehandlungsgeschichteErfasst, setAnfangsphaseBehandlungsgeschichteErfasst) \
    X(2, Answer, anfangsphase_einschrankungen_funktionale, anfangsphaseEinschrankungenFunktionale, setAnfangsphaseEinschrankungenFunktionale) \
    X(2, Answer, anfangsphase_gesundheitsbezogene_erfasst, anfangsphaseGesundheitsbezogeneErfasst, setAnfangsphaseGesundheitsbezogeneErfasst) \
    X(2, Answer, anfangsphase_substanzmissbrauch_vorliegt, anfangsphaseSubstanzmissbrauchVorliegt, setAnfangsphaseSubstanzmissbrauchVorliegt) \
    X(2, Answer, anfangsphase_suizidalitat_vorliegt, anfangsphaseSuizidalitatVorliegt, setAnfangsphaseSuizidalitatVorliegt) \
    X(2, Answer, anfangsphase_therapiemotivation_abgeklart, anfangsphaseTherapiemotivationAbgeklart, setAnfangsphaseTherapiemotivationAbgeklart) \
    X(2, Answer, anfangsphase_passung_abgeklart, anfangsphasePassungAbgeklart, setAnfangsphasePassungAbgeklart) \
    X(2, Answer, anfangsphase_diagnostik_durchgefuhrt, anfangsphaseDiagnostikDurchgefuhrt, setAnfangsphaseDiagnostikDurchgefuhrt) \
    X(2, State, anfangsphase1_complete, anfangsphase1Complete, setAnfangsphase1Complete) \
    X(3, Answer, anfangsphase_psychodiagnostisches_testverfahren, anfangsphasePsychodiagnostischesTestverfahren, setAnfangsphasePsychodiagnostischesTestverfahren) \
    X(3, Answer, anfangsphase_standardisiertes_testverfahren, anfangsphaseStandardisiertesTestverfahren, setAnfangsphaseStandardisiertesTestverfahren) \
    X(3, Date, anfangsphase_standardisiertes_testverfahren_datum_durchfuhrung, anfangsphaseStandardisiertesTestverfahrenDatumDurchfuhrung, setAnfangsphaseStandardisiertesTestverfahrenDatumDurchfuhrung) \
    X(3, Reason, anfangsphase_grund_kein_psychodiagnostisches_testverfahren, anfangsphaseGrundKeinPsychodiagnostischesTestverfahren, setAnfangsphaseGrundKeinPsychodiagnostischesTestverfahren) \
    X(3, Answer, anfangsphase_psychometrisches_testverfahren, anfangsphasePsychometrischesTestverfahren, setAnfangsphasePsychometrischesTestverfahren) \
    X(3, Date, anfangsphase_psychometrisches_testverfahren_datum_durchfuhrung, anfangsphasePsychometrischesTestverfahrenDatumDurchfuhrung, setAnfangsphasePsychometrischesTestverfahrenDatumDurchfuhrung) \
    X(3, Answer, anfangsphase_standardisiertes_klinisches_interview, anfangsphaseStandardisiertesKlinischesInterview, setAnfangsphaseStandardisiertesKlinischesInterview) \
    X(3, Date, anfangsphase_standard_klinisches_interview_datum_durchfuhrung, anfangsphaseStandardKlinischesInterviewDatumDurchfuhrung, setAnfangsphaseStandardKlinischesInterviewDatumDurchfuhrung) \
    X(3, Reason, anfangsphase_grund_kein_standardisiertes_klinisches_interview, anfangsphaseGrundKeinStandardisiertesKlinischesInterview, setAnfangsphaseGrundKeinStandardisiertesKlinischesInterview) \
    X(3, Answer, anfangsphase_therapieziele_anfangsphase, anfangsphaseTherapiezieleAnfangsphase, setAnfangsphaseTherapiezieleAnfangsphase) \
    X(3, Answer, anfangsphase_patienten_therapieziele_dokumentiert, anfangsphasePatientenTherapiezieleDokumentiert, setAnfangsphasePatientenTherapiezieleDokumentiert) \
    X(3, State, anfangsphase2_complete, anfangsphase2Complete, setAnfangsphase2Complete) \
    X(4, Answer, thp_verlf_dimensionen_uberpruft, thpVerlfDimensionenUberpruft, setThpVerlfDimensionenUberpruft) \
    X(4, Date, thp_verlf_dimensionen_uberpruft_datum, thpVerlfDimensionenUberpruftDatum, setThpVerlfDimensionenUberpruftDatum) \
    X(4, Answer, thp_verlf_therapieziele_uberpruft, thpVerlfTherapiezieleUberpruft, setThpVerlfTherapiezieleUberpruft) \
    X(4, Date, thp_verlf_therapieziele_uberpruft_datum, thpVerlfTherapiezieleUberpruftDatum, setThpVerlfTherapiezieleUberpruftDatum) \
    X(4, Answer, thp_verlf_therapieziele_angepasst, thpVerlfTherapiezieleAngepasst, setThpVerlfTherapiezieleAngepasst) \
    X(4, Date, thp_verlf_therapieziele_angepasst_datum, thpVerlfTherapiezieleAngepasstDatum, setThpVerlfTherapiezieleAngepasstDatum) \
    X(4, Answer, thp_verlf_sychodiagnostischestest_durchgefuhrt, thpVerlfSychodiagnostischestestDurchgefuhrt, setThpVerlfSychodiagnostischestestDurchgefuhrt) \
    X(4, Answer, thp_verlf_standardisiertestest_durchgefuhrt, thpVerlfStandardisiertestestDurchgefuhrt, setThpVerlfStandardisiertestestDurchgefuhrt) \
    X(4, Date, thp_verlf_standardisiertestest_durchgefuhrt_datum, thpVerlfStandardisiertestestDurchgefuhrtDatum, setThpVerlfStandardisiertestestDurchgefuhrtDatum) \
    X(4, Reason, thp_verlf_grund_kein_standardisiertestest_durchgefuhrt, thpVerlfGrundKeinStandardisiertestestDurchgefuhrt, setThpVerlfGrundKeinStandardisiertestestDurchgefuhrt) \
    X(4, Answer, thp_verlf_psychometrischestest_durchgefuhrt, thpVerlfPsychometrischestestDurchgefuhrt, setThpVerlfPsychometrischestestDurchgefuhrt) \
    X(4, Date, thp_verlf_psychometrischestest_durchgefuhrt_datum, thpVerlfPsychometrischestestDurchgefuhrtDatum, setThpVerlfPsychometrischestestDurchgefuhrtDatum) \
    X(4, Answer, thp_verlf_standard_klinisches_interview_durch, thpVerlfStandardKlinischesInterviewDurch, setThpVerlfStandardKlinischesInterviewDurch) \
    X(4, Date, thp_verlf_standard_klinisches_interview_durch_datum, thpVerlfStandardKlinischesInterviewDurchDatum, setThpVerlfStandardKlinischesInterviewDurchDatum) \
    X(4, Reason, thp_verlf_grund_kein_standard_klinisches_interview_durch, thpVerlfGrundKeinStandardKlinischesInterviewDurch, setThpVerlfGrundKeinStandardKlinischesInterviewDurch) \
    X(4, State, therapieverauf1_complete, therapieverauf1Complete, setTherapieverauf1Complete) \
    X(5, Answer, thp_verlf_andere_arztliche_behandlung, thpVerlfAndereArztlicheBehandlung, setThpVerlfAndereArztlicheBehandlung) \
    X(5, Answer, thp_verlf_hausarztlich_psychotherapie, thpVerlfHausarztlichPsychotherapie, setThpVerlfHausarztlichPsychotherapie) \
    X(5, Answer, thp_verlf_austausch_mit_hausarztin, thpVerlfAustauschMitHausarztin, setThpVerlfAustauschMitHausarztin) \
    X(5, Answer, thp_verlf_dokumentiert_ergebnis, thpVerlfDokumentiertErgebnis, setThpVerlfDokumentiertErgebnis) \
    X(5, Reason, thp_verlf_grund_kein_austausch_statt_hausarztin, thpVerlfGrundKeinAustauschStattHausarztin, setThpVerlfGrundKeinAustauschStattHausarztin) \
    X(5, Answer, thp_verlf_patient_gemeinsam_behandelt, thpVerlfPatientGemeinsamBehandelt, setThpVerlfPatientGemeinsamBehandelt) \
    X(5, Answer, thp_verlf_austausch_facharztin, thpVerlfAustauschFacharztin, setThpVerlfAustauschFacharztin) \
    X(5, Answer, thp_verlf_ergebnis_dokumentiert_gemeinsam, thpVerlfErgebnisDokumentiertGemeinsam, setThpVerlfErgebnisDokumentiertGemeinsam) \
    X(5, Reason, thp_verlf_grund_kein_austausch_statt_gemeinsam, thpVerlfGrundKeinAustauschStattGemeinsam, setThpVerlfGrundKeinAustauschStattGemeinsam) \
    X(5, Answer, thp_verlf_pat_behand_von_odr_wahr_anderer_klinik, thpVerlfPatBehandVonOdrWahrAndererKlinik, setThpVerlfPatBehandVonOdrWahrAndererKlinik) \
    X(5, Answer, thp_verlf_austausch_entsprechenden_klinik, thpVerlfAustauschEntsprechendenKlinik, setThpVerlfAustauschEntsprechendenKlinik) \
    X(5, Answer, thp_verlf_dokumentiert_ergebnis_odr_klinik, thpVerlfDokumentiertErgebnisOdrKlinik, setThpVerlfDokumentiertErgebnisOdrKlinik) \
    X(5, Reason, thp_verlf_grund_kein_austausch_statt_odr_klinik, thpVerlfGrundKeinAustauschStattOdrKlinik, setThpVerlfGrundKeinAustauschStattOdrKlinik) \
    X(5, Answer, thp_verlf_anderen_medikation_mit_psychopharmaka, thpVerlfAnderenMedikationMitPsychopharmaka, setThpVerlfAnderenMedikationMitPsychopharmaka) \
    X(5, Answer, thp_verlf_austausch_mit_verordnenden_arztin, thpVerlfAustauschMitVerordnendenArztin, setThpVerlfAustauschMitVerordnendenArztin) \
    X(5, Answer, thp_verlf_dokumentiert_ergebnis_psychopharmaka, thpVerlfDokumentiertErgebnisPsychopharmaka, setThpVerlfDokumentiertErgebnisPsychopharmaka) \
    X(5, Reason, thp_verlf_grund_kein_austausch_statt_psychopharmaka, thpVerlfGrundKeinAustauschStattPsychopharmaka, setThpVerlfGrundKeinAustauschStattPsychopharmaka) \
    X(5, Answer, thp_verlf_nicht_arztliche_therapie_erhalten, thpVerlfNichtArztlicheTherapieErhalten, setThpVerlfNichtArztlicheTherapieErhalten) \
    X(5, Answer, thp_verlf_austausch_mit_nicht_arztlich_mitbehand, thpVerlfAustauschMitNichtArztlichMitbehand, setThpVerlfAustauschMitNichtArztlichMitbehand) \
    X(5, Answer, thp_verlf_dokumentiert_ergebnis_mitbehand, thpVerlfDokumentiertErgebnisMitbehand, setThpVerlfDokumentiertErgebnisMitbehand) \
    X(5, Reason, thp_verlf_grund_kein_austausch_statt_mitbehand, thpVerlfGrundKeinAustauschStattMitbehand, setThpVerlfGrundKeinAustauschStattMitbehand) \
    X(5, Answer, thp_verlf_patient_sozialpsychiatrische_institut, thpVerlfPatientSozialpsychiatrischeInstitut, setThpVerlfPatientSozialpsychiatrischeInstitut) \
    X(5, Answer, thp_verlf_austausch_mit_entsprech_institut, thpVerlfAustauschMitEntsprechInstitut, setThpVerlfAustauschMitEntsprechInstitut) \
    X(5, Answer, thp_verlf_ergebnis_dokument_entsprech_institut, thpVerlfErgebnisDokumentEntsprechInstitut, setThpVerlfErgebnisDokumentEntsprechInstitut) \
    X(5, Reason, thp_verlf_grund_kein_entsprech_institut, thpVerlfGrundKeinEntsprechInstitut, setThpVerlfGrundKeinEntsprechInstitut) \
    X(5, Answer, thp_verlf_psychiatrische_hausliche, thpVerlfPsychiatrischeHausliche, setThpVerlfPsychiatrischeHausliche) \
    X(5, Answer, thp_verlf_psychiatrischen_hausliche_krankenpfleg, thpVerlfPsychiatrischenHauslicheKrankenpfleg, setThpVerlfPsychiatrischenHauslicheKrankenpfleg) \
    X(5, Answer, thp_verlf_ergebnis_dokument_hausliche_krankenpfleg, thpVerlfErgebnisDokumentHauslicheKrankenpfleg, setThpVerlfErgebnisDokumentHauslicheKrankenpfleg) \
    X(5, Reason, thp_verlf_grund_kein_ergebnis_dokumentiert, thpVerlfGrundKeinErgebnisDokumentiert, setThpVerlfGrundKeinErgebnisDokumentiert) \
    X(5, State, therapieverauf2_complete, therapieverauf2Complete, setTherapieverauf2Complete) \
    X(6, Answer, abschluss_pat_indiv_therap_verlf, abschlussPatIndivTherapVerlf, setAbschlussPatIndivTherapVerlf) \
    X(6, Answer, abschluss_indiv_behand_relev, abschlussIndivBehandRelev, setAbschlussIndivBehandRelev) \
    X(6, Date, abschluss_indiv_behand_relev_datum, abschlussIndivBehandRelevDatum, setAbschlussIndivBehandRelevDatum) \
    X(6, Reason, abschluss_grund_pat_indiv_therap, abschlussGrundPatIndivTherap, setAbschlussGrundPatIndivTherap) \
    X(6, Answer, abschluss_pat_indiv_therap_erreicht, abschlussPatIndivTherapErreicht, setAbschlussPatIndivTherapErreicht) \
    X(6, Date, abschluss_pat_indiv_therap_erreicht_datum, abschlussPatIndivTherapErreichtDatum, setAbschlussPatIndivTherapErreichtDatum) \
    X(6, Answer, abschluss_sofern_pat_therap_angepasst, abschlussSofernPatTherapAngepasst, setAbschlussSofernPatTherapAngepasst) \
    X(6, Date, abschluss_sofern_pat_therap_angepasst_datum, abschlussSofernPatTherapAngepasstDatum, setAbschlussSofernPatTherapAngepasstDatum) \
    X(6, Answer, abschluss_individ_behand_notwend_ansch, abschlussIndividBehandNotwendAnsch, setAbschlussIndividBehandNotwendAnsch) \
    X(6, Answer, abschluss_erf_psypeut_gesprch, abschlussErfPsypeutGesprch, setAbschlussErfPsypeutGesprch) \
    X(6, Answer, abschluss_erf_ansch_rezidivprophylaxe, abschlussErfAnschRezidivprophylaxe, setAbschlussErfAnschRezidivprophylaxe) \
    X(6, Answer, abschluss_erf_ansch_weiterbehand_fach, abschlussErfAnschWeiterbehandFach, setAbschlussErfAnschWeiterbehandFach) \
    X(6, Answer, abschluss_erf_ansch_nichtarzt_ehandelnde, abschlussErfAnschNichtarztEhandelnde, setAbschlussErfAnschNichtarztEhandelnde) \
    X(6, Answer, abschluss_erf_ansch_vers_sozialpsy, abschlussErfAnschVersSozialpsy, setAbschlussErfAnschVersSozialpsy) \
    X(6, Answer, abschluss_erf_ansch_stat_leistbring, abschlussErfAnschStatLeistbring, setAbschlussErfAnschStatLeistbring) \
    X(6, Date, abschluss_erf_uberpruf_pat_indiv_therap_datum, abschlussErfUberprufPatIndivTherapDatum, setAbschlussErfUberprufPatIndivTherapDatum) \
    X(6, State, abschlussphase_complete, abschlussphaseComplete, setAbschlussphaseComplete) \
    X(7, Date, enddatum_richtlinientherapie, enddatumRichtlinientherapie, setEnddatumRichtlinientherapie) \
    X(7, Reason, grund_beendigung_dieser_richttherapie, grundBeendigungDieserRichttherapie, setGrundBeendigungDieserRichttherapie) \
    X(7, Text, ausschluss, ausschluss, setAusschluss) \
    X(7, Answer, erhebung_indiv_behand_dimen_durch, erhebungIndivBehandDimenDurch, setErhebungIndivBehandDimenDurch) \
    X(7, Date, erhebung_indiv_behand_dimen_durch_datum, erhebungIndivBehandDimenDurchDatum, setErhebungIndivBehandDimenDurchDatum) \
    X(7, Answer, erhebung_inwieweit_pat_indiv_therap, erhebungInwieweitPatIndivTherap, setErhebungInwieweitPatIndivTherap) \
    X(7, Date, erhebung_inwieweit_pat_indiv_therap_datum, erhebungInwieweitPatIndivTherapDatum, setErhebungInwieweitPatIndivTherapDatum) \
    X(7, Text, abschlussdiagnosen_1, abschlussdiagnosen1, setAbschlussdiagnosen1) \
    X(7, Text, abschlussdiagnosen_2, abschlussdiagnosen2, setAbschlussdiagnosen2) \
    X(7, Text, abschlussdiagnosen_3, abschlussdiagnosen3, setAbschlussdiagnosen3) \
    X(7, Text, abschlussdiagnosen_4, abschlussdiagnosen4, setAbschlussdiagnosen4) \
    X(7, Text, abschlussdiagnosen_5, abschlussdiagnosen5, setAbschlussdiagnosen5) \
    X(7, Text, abschlussdiagnosen_6, abschlussdiagnosen6, setAbschlussdiagnosen6) \
    X(7, Text, abschlussdiagnosen_7, abschlussdiagnosen7, setAbschlussdiagnosen7) \
    X(7, Text, abschlussdiagnosen_8, abschlussdiagnosen8, setAbschlussdiagnosen8) \
    X(7, Text, abschlussdiagnosen_9, abschlussdiagnosen9, setAbschlussdiagnosen9) \
    X(7, Text, abschlussdiagnosen_10, abschlussdiagnosen10, setAbschlussdiagnosen10) \
    X(7, Text, abschlussdiagnosen_11, abschlussdiagnosen11, setAbschlussdiagnosen11) \
    X(7, Text, abschlussdiagnosen_12, abschlussdiagnosen12, setAbschlussdiagnosen12) \
    X(7, Text, abschlussdiagnosen_13, abschlussdiagnosen13, setAbschlussdiagnosen13) \
    X(7, Text, abschlussdiagnosen_14, abschlussdiagnosen14, setAbschlussdiagnosen14) \
    X(7, Text, abschlussdiagnosen_15, abschlussdiagnosen15, setAbschlussdiagnosen15) \
    X(7, Text, abschlussdiagnosen_16, abschlussdiagnosen16, setAbschlussdiagnosen16) \
    X(7, Text, abschlussdiagnosen_17, abschlussdiagnosen17, setAbschlussdiagnosen17) \
    X(7, Text, abschlussdiagnosen_18, abschlussdiagnosen18, setAbschlussdiagnosen18) \
    X(7, Text, abschlussdiagnosen_19, abschlussdiagnosen19, setAbschlussdiagnosen19) \
    X(7, Text, abschlussdiagnosen_20, abschlussdiagnosen20, setAbschlussdiagnosen20) \
    X(7, State, therapieende_complete, therapieendeComplete, setTherapieendeComplete) \
    X(0, Flag, complete, complete, setComplete)
// clang-format on

// One column of the list above with the record's accessors behind it.
struct DocumentationColumn
{
    // Made from the column argument of the X list by stringising it, so it is spelled exactly as
    // in the list. It must be unique, because findDocumentationColumn stops at the first match.
    // The export filter compares it with the literals "complete" and
    // "abschluss_erf_uberpruf_pat_indiv_therap_datum": renaming one of these in the X list alone
    // would let that column into the export without any error.
    QString name;
    // Tells a caller how to read the variant that value() returns, since the number alone does
    // not: 0 is "none" for an Id or a Reason, "no" for an Answer and "empty" for a State. Changing
    // the kind of an entry in the X list changes the conversion, the expected setter type and
    // possibly the export selection together.
    DocumentationColumnKind kind;
    // Runs from 0 to 7. Picking the entries with one number, in table order, gives that page's
    // columns in the order of its UPDATE: 2 gives fourteen columns, thirteen answers followed by
    // anfangsphase1_complete. The entries with 0 do not stand together: nine open the list and
    // complete closes it, so filter the whole table rather than stopping at the first other
    // number.
    int stape;
    // The field as it is held in the record.
    QVariant (*value)(const DocumentationModel &record);
    // Sets the field from a column value, converted by kind: a NULL column
    // gives the kind's empty value, an answer is taken as it comes, and a
    // date-time keeps its clock time but is labelled UTC.
    void (*setFromColumn)(DocumentationModel &record, const QVariant &value);
};

// The columns in list order.
const std::vector<DocumentationColumn> &documentationColumns();
// The column of that name; nullptr when the record has none.
const DocumentationColumn *findDocumentationColumn(const QString &name);

// The columns of documentations that an export case carries (137): all but
// the row keys, the step states, the completion flag and the date of the
// closing review.
const std::vector<const DocumentationColumn *> &exportedDocumentationColumns();

// The columns of documentations that the list records carry: the row keys,
// the header, the completion flag and the mark of an excluded case.
const QStringList &documentationListColumns();

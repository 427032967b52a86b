/*
 * Runs the documentation service and repository against a PostgreSQL database and checks what
 * lands in the columns, not only what the objects report. A typical test constructs the service,
 * saves the header to obtain the case id, then saves numbered steps for that id and reads the row
 * back with plain SQL or getById. Several tests count rows from zero and so rely on init() giving
 * them a fresh start. The column lists, fullRecord() and compareAllFields() describe the same set
 * of fields and have to be changed together when a field is added.
 */
#include "appsettings.h"
#include "databaseconnection.h"
#include "docdatatest.h"
#include "documentationdata.h"
#include "documentationrepository.h"
#include "documentationservice.h"
#include "fontawesome.h"
#include "hooks.h"
#include "patientservice.h"
#include "sqlhelpers.h"
#include "staffservice.h"
#include "tcpproxy.h"
#include "testenv.h"
#include "workbeside.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QTimeZone>
#include <QVBoxLayout>

#include <stdexcept>

// Storing documentation cases on the test server: the column conversion, the
// header, the seven step pages, completeness, case numbers and comments.

using namespace docdatatest;
using testenv::errorText;

// Lets the enum be kept in a QVariant, which the test table of brokenCommitIsToldAsItEnded needs
// for its "lost" column. The macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(testenv::TcpProxy::Lost)

// The server's process of the program's shared session.
static int sessionOfProgram()
{
    // The number belongs to one server session, so it changes when the program reconnects.
    // brokenCommitIsToldAsItEnded compares it before and after a save to prove that the connection
    // really was replaced.
    QSqlQuery pid = execDirect("SELECT pg_backend_pid()", QString());
    return pid.next() ? pid.value(0).toInt() : 0;
}

namespace {

// The columns each step page stores, in statement order.
const QList<QStringList> stepColumns = {
    // step 1
    QStringList{
        "therapie_complete", "behandlung_kinder_jugend", "einschlussdiagnosen_1", "einschlussdiagnosen_2",
        "einschlussdiagnosen_3", "einschlussdiagnosen_4", "einschlussdiagnosen_5", "einschlussdiagnosen_6",
        "einschlussdiagnosen_7", "einschlussdiagnosen_8", "einschlussdiagnosen_9", "einschlussdiagnosen_10",
        "einschlussdiagnosen_11", "einschlussdiagnosen_12", "einschlussdiagnosen_13", "einschlussdiagnosen_14",
        "einschlussdiagnosen_15", "einschlussdiagnosen_16", "einschlussdiagnosen_17", "einschlussdiagnosen_18",
        "einschlussdiagnosen_19", "einschlussdiagnosen_20",
    },
    // step 2
    QStringList{
        "anfangsphase_symptomatik_erfasst", "anfangsphase_biographische_erfasst",
        "anfangsphase_komorbiditaten_psychische", "anfangsphase_komorbiditaten_somatische",
        "anfangsphase_medikamentenanamnese_erfasst", "anfangsphase_behandlungsgeschichte_erfasst",
        "anfangsphase_einschrankungen_funktionale", "anfangsphase_gesundheitsbezogene_erfasst",
        "anfangsphase_substanzmissbrauch_vorliegt", "anfangsphase_suizidalitat_vorliegt",
        "anfangsphase_therapiemotivation_abgeklart", "anfangsphase_passung_abgeklart",
        "anfangsphase_diagnostik_durchgefuhrt", "anfangsphase1_complete",
    },
    // step 3
    QStringList{
        "anfangsphase_psychodiagnostisches_testverfahren", "anfangsphase_standardisiertes_testverfahren",
        "anfangsphase_standardisiertes_testverfahren_datum_durchfuhrung",
        "anfangsphase_grund_kein_psychodiagnostisches_testverfahren",
        "anfangsphase_psychometrisches_testverfahren",
        "anfangsphase_psychometrisches_testverfahren_datum_durchfuhrung",
        "anfangsphase_standardisiertes_klinisches_interview",
        "anfangsphase_standard_klinisches_interview_datum_durchfuhrung",
        "anfangsphase_grund_kein_standardisiertes_klinisches_interview",
        "anfangsphase_therapieziele_anfangsphase", "anfangsphase_patienten_therapieziele_dokumentiert",
        "anfangsphase2_complete",
    },
    // step 4
    QStringList{
        "thp_verlf_dimensionen_uberpruft", "thp_verlf_dimensionen_uberpruft_datum",
        "thp_verlf_therapieziele_uberpruft", "thp_verlf_therapieziele_uberpruft_datum",
        "thp_verlf_therapieziele_angepasst", "thp_verlf_therapieziele_angepasst_datum",
        "thp_verlf_sychodiagnostischestest_durchgefuhrt", "thp_verlf_standardisiertestest_durchgefuhrt",
        "thp_verlf_standardisiertestest_durchgefuhrt_datum",
        "thp_verlf_grund_kein_standardisiertestest_durchgefuhrt", "thp_verlf_psychometrischestest_durchgefuhrt",
        "thp_verlf_psychometrischestest_durchgefuhrt_datum", "thp_verlf_standard_klinisches_interview_durch",
        "thp_verlf_standard_klinisches_interview_durch_datum",
        "thp_verlf_grund_kein_standard_klinisches_interview_durch", "therapieverauf1_complete",
    },
    // step 5
    QStringList{
        "thp_verlf_andere_arztliche_behandlung", "thp_verlf_hausarztlich_psychotherapie",
        "thp_verlf_austausch_mit_hausarztin", "thp_verlf_dokumentiert_ergebnis",
        "thp_verlf_grund_kein_austausch_statt_hausarztin", "thp_verlf_patient_gemeinsam_behandelt",
        "thp_verlf_austausch_facharztin", "thp_verlf_ergebnis_dokumentiert_gemeinsam",
        "thp_verlf_grund_kein_austausch_statt_gemeinsam", "thp_verlf_pat_behand_von_odr_wahr_anderer_klinik",
        "thp_verlf_austausch_entsprechenden_klinik", "thp_verlf_dokumentiert_ergebnis_odr_klinik",
        "thp_verlf_grund_kein_austausch_statt_odr_klinik", "thp_verlf_anderen_medikation_mit_psychopharmaka",
        "thp_verlf_austausch_mit_verordnenden_arztin", "thp_verlf_dokumentiert_ergebnis_psychopharmaka",
        "thp_verlf_grund_kein_austausch_statt_psychopharmaka", "thp_verlf_nicht_arztliche_therapie_erhalten",
        "thp_verlf_austausch_mit_nicht_arztlich_mitbehand", "thp_verlf_dokumentiert_ergebnis_mitbehand",
        "thp_verlf_grund_kein_austausch_statt_mitbehand", "thp_verlf_patient_sozialpsychiatrische_institut",
        "thp_verlf_austausch_mit_entsprech_institut", "thp_verlf_ergebnis_dokument_entsprech_institut",
        "thp_verlf_grund_kein_entsprech_institut", "thp_verlf_psychiatrische_hausliche",
        "thp_verlf_psychiatrischen_hausliche_krankenpfleg",
        "thp_verlf_ergebnis_dokument_hausliche_krankenpfleg", "thp_verlf_grund_kein_ergebnis_dokumentiert",
        "therapieverauf2_complete",
    },
    // step 6
    QStringList{
        "abschluss_pat_indiv_therap_verlf", "abschluss_indiv_behand_relev",
        "abschluss_indiv_behand_relev_datum", "abschluss_grund_pat_indiv_therap",
        "abschluss_pat_indiv_therap_erreicht", "abschluss_pat_indiv_therap_erreicht_datum",
        "abschluss_sofern_pat_therap_angepasst", "abschluss_sofern_pat_therap_angepasst_datum",
        "abschluss_individ_behand_notwend_ansch", "abschluss_erf_psypeut_gesprch",
        "abschluss_erf_ansch_rezidivprophylaxe", "abschluss_erf_ansch_weiterbehand_fach",
        "abschluss_erf_ansch_nichtarzt_ehandelnde", "abschluss_erf_ansch_vers_sozialpsy",
        "abschluss_erf_ansch_stat_leistbring", "abschluss_erf_uberpruf_pat_indiv_therap_datum",
        "abschlussphase_complete",
    },
    // step 7
    QStringList{
        "enddatum_richtlinientherapie", "grund_beendigung_dieser_richttherapie", "ausschluss",
        "erhebung_indiv_behand_dimen_durch", "erhebung_indiv_behand_dimen_durch_datum",
        "erhebung_inwieweit_pat_indiv_therap", "erhebung_inwieweit_pat_indiv_therap_datum",
        "abschlussdiagnosen_1", "abschlussdiagnosen_2", "abschlussdiagnosen_3", "abschlussdiagnosen_4",
        "abschlussdiagnosen_5", "abschlussdiagnosen_6", "abschlussdiagnosen_7", "abschlussdiagnosen_8",
        "abschlussdiagnosen_9", "abschlussdiagnosen_10", "abschlussdiagnosen_11", "abschlussdiagnosen_12",
        "abschlussdiagnosen_13", "abschlussdiagnosen_14", "abschlussdiagnosen_15", "abschlussdiagnosen_16",
        "abschlussdiagnosen_17", "abschlussdiagnosen_18", "abschlussdiagnosen_19", "abschlussdiagnosen_20",
        "therapieende_complete",
    },
};

// The header columns a first save fills when the case has neither patient
// nor psychotherapist, and the flag every step save recomputes.
const QStringList headerColumns = {"id",       "therapie_beginn", "vorgang_guid", "verfahren",
                                   "gruppentherapie", "sys_created", "complete"};

// A case with every field filled with a value other than its default.
DocumentationModel fullRecord()
{
    // Patient and psychotherapist stay unset, so the header can be saved without any other rows in
    // the database. The values are chosen to expose mixed-up columns: answers alternate between 0
    // and 1, reasons count from 1 to 13, dates advance by one day each, and the diagnoses are
    // numbered.
    DocumentationModel r;
    r.setVerfahren("1,2");
    r.setGruppentherapie(true);
    // Midnight in local time. The round trip gives back the same date and clock time but labelled
    // UTC, which is why wholeCaseRoundTrips compares the parts and not the whole value.
    r.setTherapieBeginn(QDateTime(QDate(2025, 2, 3), QTime(0, 0)));
    // Set so that the round trip can show that neither the header nor the steps store this number:
    // it comes back empty.
    r.setVorgangNr("VN-7");
    r.setVorgangGuid("{guid-1}");
    r.setInternVorgangNr("IV-1");
    // State 2 marks a finished step. The stored case becomes complete when all seven step states
    // are 2, so every state in this record is 2.
    r.setTherapieComplete(2);
    r.setBehandlungKinderJugend(true);
    r.setEinschlussdiagnosen1("E01");
    r.setEinschlussdiagnosen2("E02");
    r.setEinschlussdiagnosen3("E03");
    r.setEinschlussdiagnosen4("E04");
    r.setEinschlussdiagnosen5("E05");
    r.setEinschlussdiagnosen6("E06");
    r.setEinschlussdiagnosen7("E07");
    r.setEinschlussdiagnosen8("E08");
    r.setEinschlussdiagnosen9("E09");
    r.setEinschlussdiagnosen10("E10");
    r.setEinschlussdiagnosen11("E11");
    r.setEinschlussdiagnosen12("E12");
    r.setEinschlussdiagnosen13("E13");
    r.setEinschlussdiagnosen14("E14");
    r.setEinschlussdiagnosen15("E15");
    r.setEinschlussdiagnosen16("E16");
    r.setEinschlussdiagnosen17("E17");
    r.setEinschlussdiagnosen18("E18");
    r.setEinschlussdiagnosen19("E19");
    // Diagnosis 20 carries the exclusion marker in place of a code. It is saved with step 1 and
    // again with step 7.
    r.setEinschlussdiagnosen20("EXCLUDE");
    // Zeros are used on purpose alongside the ones: a 0 has to reach the column as "Nein" and must
    // not be dropped as if the question were unanswered.
    r.setAnfangsphaseSymptomatikErfasst(0);
    r.setAnfangsphaseBiographischeErfasst(1);
    r.setAnfangsphaseKomorbiditatenPsychische(0);
    r.setAnfangsphaseKomorbiditatenSomatische(1);
    r.setAnfangsphaseMedikamentenanamneseErfasst(0);
    r.setAnfangsphaseBehandlungsgeschichteErfasst(1);
    r.setAnfangsphaseEinschrankungenFunktionale(0);
    r.setAnfangsphaseGesundheitsbezogeneErfasst(1);
    r.setAnfangsphaseSubstanzmissbrauchVorliegt(0);
    r.setAnfangsphaseSuizidalitatVorliegt(1);
    r.setAnfangsphaseTherapiemotivationAbgeklart(0);
    r.setAnfangsphasePassungAbgeklart(1);
    r.setAnfangsphaseDiagnostikDurchgefuhrt(0);
    r.setAnfangsphase1Complete(2);
    r.setAnfangsphasePsychodiagnostischesTestverfahren(1);
    r.setAnfangsphaseStandardisiertesTestverfahren(0);
    // The offset counts up through the record, from addDays(0), which is 1 January 2025, to
    // addDays(15), which is 16 January. No two date fields share a day, so a date written to the
    // wrong column is noticed.
    r.setAnfangsphaseStandardisiertesTestverfahrenDatumDurchfuhrung(QDate(2025, 1, 1).addDays(0));
    // Reasons are never 0 here, because steps 3, 4 and 6 store a reason of 0 as NULL and the
    // column would then be missing from the filled ones.
    r.setAnfangsphaseGrundKeinPsychodiagnostischesTestverfahren(1);
    r.setAnfangsphasePsychometrischesTestverfahren(1);
    r.setAnfangsphasePsychometrischesTestverfahrenDatumDurchfuhrung(QDate(2025, 1, 1).addDays(1));
    r.setAnfangsphaseStandardisiertesKlinischesInterview(0);
    r.setAnfangsphaseStandardKlinischesInterviewDatumDurchfuhrung(QDate(2025, 1, 1).addDays(2));
    r.setAnfangsphaseGrundKeinStandardisiertesKlinischesInterview(2);
    r.setAnfangsphaseTherapiezieleAnfangsphase(1);
    r.setAnfangsphasePatientenTherapiezieleDokumentiert(0);
    r.setAnfangsphase2Complete(2);
    r.setThpVerlfDimensionenUberpruft(1);
    r.setThpVerlfDimensionenUberpruftDatum(QDate(2025, 1, 1).addDays(3));
    r.setThpVerlfTherapiezieleUberpruft(0);
    r.setThpVerlfTherapiezieleUberpruftDatum(QDate(2025, 1, 1).addDays(4));
    r.setThpVerlfTherapiezieleAngepasst(1);
    r.setThpVerlfTherapiezieleAngepasstDatum(QDate(2025, 1, 1).addDays(5));
    r.setThpVerlfSychodiagnostischestestDurchgefuhrt(0);
    r.setThpVerlfStandardisiertestestDurchgefuhrt(1);
    r.setThpVerlfStandardisiertestestDurchgefuhrtDatum(QDate(2025, 1, 1).addDays(6));
    r.setThpVerlfGrundKeinStandardisiertestestDurchgefuhrt(3);
    r.setThpVerlfPsychometrischestestDurchgefuhrt(0);
    r.setThpVerlfPsychometrischestestDurchgefuhrtDatum(QDate(2025, 1, 1).addDays(7));
    r.setThpVerlfStandardKlinischesInterviewDurch(1);
    r.setThpVerlfStandardKlinischesInterviewDurchDatum(QDate(2025, 1, 1).addDays(8));
    r.setThpVerlfGrundKeinStandardKlinischesInterviewDurch(4);
    r.setTherapieverauf1Complete(2);
    r.setThpVerlfAndereArztlicheBehandlung(0);
    r.setThpVerlfHausarztlichPsychotherapie(1);
    r.setThpVerlfAustauschMitHausarztin(0);
    r.setThpVerlfDokumentiertErgebnis(1);
    r.setThpVerlfGrundKeinAustauschStattHausarztin(5);
    r.setThpVerlfPatientGemeinsamBehandelt(0);
    r.setThpVerlfAustauschFacharztin(1);
    r.setThpVerlfErgebnisDokumentiertGemeinsam(0);
    r.setThpVerlfGrundKeinAustauschStattGemeinsam(6);
    r.setThpVerlfPatBehandVonOdrWahrAndererKlinik(1);
    r.setThpVerlfAustauschEntsprechendenKlinik(0);
    r.setThpVerlfDokumentiertErgebnisOdrKlinik(1);
    r.setThpVerlfGrundKeinAustauschStattOdrKlinik(7);
    r.setThpVerlfAnderenMedikationMitPsychopharmaka(0);
    r.setThpVerlfAustauschMitVerordnendenArztin(1);
    r.setThpVerlfDokumentiertErgebnisPsychopharmaka(0);
    r.setThpVerlfGrundKeinAustauschStattPsychopharmaka(8);
    r.setThpVerlfNichtArztlicheTherapieErhalten(1);
    r.setThpVerlfAustauschMitNichtArztlichMitbehand(0);
    r.setThpVerlfDokumentiertErgebnisMitbehand(1);
    r.setThpVerlfGrundKeinAustauschStattMitbehand(9);
    r.setThpVerlfPatientSozialpsychiatrischeInstitut(0);
    r.setThpVerlfAustauschMitEntsprechInstitut(1);
    r.setThpVerlfErgebnisDokumentEntsprechInstitut(0);
    r.setThpVerlfGrundKeinEntsprechInstitut(10);
    r.setThpVerlfPsychiatrischeHausliche(1);
    r.setThpVerlfPsychiatrischenHauslicheKrankenpfleg(0);
    r.setThpVerlfErgebnisDokumentHauslicheKrankenpfleg(1);
    r.setThpVerlfGrundKeinErgebnisDokumentiert(11);
    r.setTherapieverauf2Complete(2);
    r.setAbschlussPatIndivTherapVerlf(0);
    r.setAbschlussIndivBehandRelev(1);
    r.setAbschlussIndivBehandRelevDatum(QDate(2025, 1, 1).addDays(9));
    r.setAbschlussGrundPatIndivTherap(12);
    r.setAbschlussPatIndivTherapErreicht(0);
    r.setAbschlussPatIndivTherapErreichtDatum(QDate(2025, 1, 1).addDays(10));
    r.setAbschlussSofernPatTherapAngepasst(1);
    r.setAbschlussSofernPatTherapAngepasstDatum(QDate(2025, 1, 1).addDays(11));
    r.setAbschlussIndividBehandNotwendAnsch(0);
    r.setAbschlussErfPsypeutGesprch(1);
    r.setAbschlussErfAnschRezidivprophylaxe(0);
    r.setAbschlussErfAnschWeiterbehandFach(1);
    r.setAbschlussErfAnschNichtarztEhandelnde(0);
    r.setAbschlussErfAnschVersSozialpsy(1);
    r.setAbschlussErfAnschStatLeistbring(0);
    r.setAbschlussErfUberprufPatIndivTherapDatum(QDate(2025, 1, 1).addDays(12));
    r.setAbschlussphaseComplete(2);
    r.setEnddatumRichtlinientherapie(QDate(2025, 1, 1).addDays(13));
    r.setGrundBeendigungDieserRichttherapie(13);
    r.setAusschluss("88131");
    r.setErhebungIndivBehandDimenDurch(1);
    r.setErhebungIndivBehandDimenDurchDatum(QDate(2025, 1, 1).addDays(14));
    r.setErhebungInwieweitPatIndivTherap(0);
    r.setErhebungInwieweitPatIndivTherapDatum(QDate(2025, 1, 1).addDays(15));
    r.setAbschlussdiagnosen1("A01");
    r.setAbschlussdiagnosen2("A02");
    r.setAbschlussdiagnosen3("A03");
    r.setAbschlussdiagnosen4("A04");
    r.setAbschlussdiagnosen5("A05");
    r.setAbschlussdiagnosen6("A06");
    r.setAbschlussdiagnosen7("A07");
    r.setAbschlussdiagnosen8("A08");
    r.setAbschlussdiagnosen9("A09");
    r.setAbschlussdiagnosen10("A10");
    r.setAbschlussdiagnosen11("A11");
    r.setAbschlussdiagnosen12("A12");
    r.setAbschlussdiagnosen13("A13");
    r.setAbschlussdiagnosen14("A14");
    r.setAbschlussdiagnosen15("A15");
    r.setAbschlussdiagnosen16("A16");
    r.setAbschlussdiagnosen17("A17");
    r.setAbschlussdiagnosen18("A18");
    r.setAbschlussdiagnosen19("A19");
    r.setAbschlussdiagnosen20("A20");
    r.setTherapieendeComplete(2);
    // The flag in the record does not decide what is stored. A step save computes the column from
    // the step states, so after a single step the column is false although this value is true.
    r.setComplete(true);
    return r;
}

// Compares the record getter by getter, so a failure names the field. A failed QCOMPARE leaves
// only this function; the caller carries on, but the test still counts as failed. Fields that do
// not come back as written, such as therapieBeginn, vorgangNr and sysCreated, are left out and
// checked by wholeCaseRoundTrips itself.
void compareAllFields(const DocumentationModel &read, const DocumentationModel &written)
{
    QCOMPARE(read.verfahren(), written.verfahren());
    QCOMPARE(read.gruppentherapie(), written.gruppentherapie());
    QCOMPARE(read.vorgangGuid(), written.vorgangGuid());
    QCOMPARE(read.internVorgangNr(), written.internVorgangNr());
    QCOMPARE(read.therapieComplete(), written.therapieComplete());
    QCOMPARE(read.behandlungKinderJugend(), written.behandlungKinderJugend());
    QCOMPARE(read.einschlussdiagnosen1(), written.einschlussdiagnosen1());
    QCOMPARE(read.einschlussdiagnosen2(), written.einschlussdiagnosen2());
    QCOMPARE(read.einschlussdiagnosen3(), written.einschlussdiagnosen3());
    QCOMPARE(read.einschlussdiagnosen4(), written.einschlussdiagnosen4());
    QCOMPARE(read.einschlussdiagnosen5(), written.einschlussdiagnosen5());
    QCOMPARE(read.einschlussdiagnosen6(), written.einschlussdiagnosen6());
    QCOMPARE(read.einschlussdiagnosen7(), written.einschlussdiagnosen7());
    QCOMPARE(read.einschlussdiagnosen8(), written.einschlussdiagnosen8());
    QCOMPARE(read.einschlussdiagnosen9(), written.einschlussdiagnosen9());
    QCOMPARE(read.einschlussdiagnosen10(), written.einschlussdiagnosen10());
    QCOMPARE(read.einschlussdiagnosen11(), written.einschlussdiagnosen11());
    QCOMPARE(read.einschlussdiagnosen12(), written.einschlussdiagnosen12());
    QCOMPARE(read.einschlussdiagnosen13(), written.einschlussdiagnosen13());
    QCOMPARE(read.einschlussdiagnosen14(), written.einschlussdiagnosen14());
    QCOMPARE(read.einschlussdiagnosen15(), written.einschlussdiagnosen15());
    QCOMPARE(read.einschlussdiagnosen16(), written.einschlussdiagnosen16());
    QCOMPARE(read.einschlussdiagnosen17(), written.einschlussdiagnosen17());
    QCOMPARE(read.einschlussdiagnosen18(), written.einschlussdiagnosen18());
    QCOMPARE(read.einschlussdiagnosen19(), written.einschlussdiagnosen19());
    QCOMPARE(read.einschlussdiagnosen20(), written.einschlussdiagnosen20());
    // From here on the order follows the step lists above, which makes it easy to see whether a
    // field of a step is missing.
    QCOMPARE(read.anfangsphaseSymptomatikErfasst(), written.anfangsphaseSymptomatikErfasst());
    QCOMPARE(read.anfangsphaseBiographischeErfasst(), written.anfangsphaseBiographischeErfasst());
    QCOMPARE(read.anfangsphaseKomorbiditatenPsychische(), written.anfangsphaseKomorbiditatenPsychische());
    QCOMPARE(read.anfangsphaseKomorbiditatenSomatische(), written.anfangsphaseKomorbiditatenSomatische());
    QCOMPARE(read.anfangsphaseMedikamentenanamneseErfasst(), written.anfangsphaseMedikamentenanamneseErfasst());
    QCOMPARE(read.anfangsphaseBehandlungsgeschichteErfasst(), written.anfangsphaseBehandlungsgeschichteErfasst());
    QCOMPARE(read.anfangsphaseEinschrankungenFunktionale(), written.anfangsphaseEinschrankungenFunktionale());
    QCOMPARE(read.anfangsphaseGesundheitsbezogeneErfasst(), written.anfangsphaseGesundheitsbezogeneErfasst());
    QCOMPARE(read.anfangsphaseSubstanzmissbrauchVorliegt(), written.anfangsphaseSubstanzmissbrauchVorliegt());
    QCOMPARE(read.anfangsphaseSuizidalitatVorliegt(), written.anfangsphaseSuizidalitatVorliegt());
    QCOMPARE(read.anfangsphaseTherapiemotivationAbgeklart(), written.anfangsphaseTherapiemotivationAbgeklart());
    QCOMPARE(read.anfangsphasePassungAbgeklart(), written.anfangsphasePassungAbgeklart());
    QCOMPARE(read.anfangsphaseDiagnostikDurchgefuhrt(), written.anfangsphaseDiagnostikDurchgefuhrt());
    QCOMPARE(read.anfangsphase1Complete(), written.anfangsphase1Complete());
    QCOMPARE(read.anfangsphasePsychodiagnostischesTestverfahren(), written.anfangsphasePsychodiagnostischesTestverfahren());
    QCOMPARE(read.anfangsphaseStandardisiertesTestverfahren(), written.anfangsphaseStandardisiertesTestverfahren());
    QCOMPARE(read.anfangsphaseStandardisiertesTestverfahrenDatumDurchfuhrung(), written.anfangsphaseStandardisiertesTestverfahrenDatumDurchfuhrung());
    QCOMPARE(read.anfangsphaseGrundKeinPsychodiagnostischesTestverfahren(), written.anfangsphaseGrundKeinPsychodiagnostischesTestverfahren());
    QCOMPARE(read.anfangsphasePsychometrischesTestverfahren(), written.anfangsphasePsychometrischesTestverfahren());
    QCOMPARE(read.anfangsphasePsychometrischesTestverfahrenDatumDurchfuhrung(), written.anfangsphasePsychometrischesTestverfahrenDatumDurchfuhrung());
    QCOMPARE(read.anfangsphaseStandardisiertesKlinischesInterview(), written.anfangsphaseStandardisiertesKlinischesInterview());
    QCOMPARE(read.anfangsphaseStandardKlinischesInterviewDatumDurchfuhrung(), written.anfangsphaseStandardKlinischesInterviewDatumDurchfuhrung());
    QCOMPARE(read.anfangsphaseGrundKeinStandardisiertesKlinischesInterview(), written.anfangsphaseGrundKeinStandardisiertesKlinischesInterview());
    QCOMPARE(read.anfangsphaseTherapiezieleAnfangsphase(), written.anfangsphaseTherapiezieleAnfangsphase());
    QCOMPARE(read.anfangsphasePatientenTherapiezieleDokumentiert(), written.anfangsphasePatientenTherapiezieleDokumentiert());
    QCOMPARE(read.anfangsphase2Complete(), written.anfangsphase2Complete());
    QCOMPARE(read.thpVerlfDimensionenUberpruft(), written.thpVerlfDimensionenUberpruft());
    QCOMPARE(read.thpVerlfDimensionenUberpruftDatum(), written.thpVerlfDimensionenUberpruftDatum());
    QCOMPARE(read.thpVerlfTherapiezieleUberpruft(), written.thpVerlfTherapiezieleUberpruft());
    QCOMPARE(read.thpVerlfTherapiezieleUberpruftDatum(), written.thpVerlfTherapiezieleUberpruftDatum());
    QCOMPARE(read.thpVerlfTherapiezieleAngepasst(), written.thpVerlfTherapiezieleAngepasst());
    QCOMPARE(read.thpVerlfTherapiezieleAngepasstDatum(), written.thpVerlfTherapiezieleAngepasstDatum());
    QCOMPARE(read.thpVerlfSychodiagnostischestestDurchgefuhrt(), written.thpVerlfSychodiagnostischestestDurchgefuhrt());
    QCOMPARE(read.thpVerlfStandardisiertestestDurchgefuhrt(), written.thpVerlfStandardisiertestestDurchgefuhrt());
    QCOMPARE(read.thpVerlfStandardisiertestestDurchgefuhrtDatum(), written.thpVerlfStandardisiertestestDurchgefuhrtDatum());
    QCOMPARE(read.thpVerlfGrundKeinStandardisiertestestDurchgefuhrt(), written.thpVerlfGrundKeinStandardisiertestestDurchgefuhrt());
    QCOMPARE(read.thpVerlfPsychometrischestestDurchgefuhrt(), written.thpVerlfPsychometrischestestDurchgefuhrt());
    QCOMPARE(read.thpVerlfPsychometrischestestDurchgefuhrtDatum(), written.thpVerlfPsychometrischestestDurchgefuhrtDatum());
    QCOMPARE(read.thpVerlfStandardKlinischesInterviewDurch(), written.thpVerlfStandardKlinischesInterviewDurch());
    QCOMPARE(read.thpVerlfStandardKlinischesInterviewDurchDatum(), written.thpVerlfStandardKlinischesInterviewDurchDatum());
    QCOMPARE(read.thpVerlfGrundKeinStandardKlinischesInterviewDurch(), written.thpVerlfGrundKeinStandardKlinischesInterviewDurch());
    QCOMPARE(read.therapieverauf1Complete(), written.therapieverauf1Complete());
    QCOMPARE(read.thpVerlfAndereArztlicheBehandlung(), written.thpVerlfAndereArztlicheBehandlung());
    QCOMPARE(read.thpVerlfHausarztlichPsychotherapie(), written.thpVerlfHausarztlichPsychotherapie());
    QCOMPARE(read.thpVerlfAustauschMitHausarztin(), written.thpVerlfAustauschMitHausarztin());
    QCOMPARE(read.thpVerlfDokumentiertErgebnis(), written.thpVerlfDokumentiertErgebnis());
    QCOMPARE(read.thpVerlfGrundKeinAustauschStattHausarztin(), written.thpVerlfGrundKeinAustauschStattHausarztin());
    QCOMPARE(read.thpVerlfPatientGemeinsamBehandelt(), written.thpVerlfPatientGemeinsamBehandelt());
    QCOMPARE(read.thpVerlfAustauschFacharztin(), written.thpVerlfAustauschFacharztin());
    QCOMPARE(read.thpVerlfErgebnisDokumentiertGemeinsam(), written.thpVerlfErgebnisDokumentiertGemeinsam());
    QCOMPARE(read.thpVerlfGrundKeinAustauschStattGemeinsam(), written.thpVerlfGrundKeinAustauschStattGemeinsam());
    QCOMPARE(read.thpVerlfPatBehandVonOdrWahrAndererKlinik(), written.thpVerlfPatBehandVonOdrWahrAndererKlinik());
    QCOMPARE(read.thpVerlfAustauschEntsprechendenKlinik(), written.thpVerlfAustauschEntsprechendenKlinik());
    QCOMPARE(read.thpVerlfDokumentiertErgebnisOdrKlinik(), written.thpVerlfDokumentiertErgebnisOdrKlinik());
    QCOMPARE(read.thpVerlfGrundKeinAustauschStattOdrKlinik(), written.thpVerlfGrundKeinAustauschStattOdrKlinik());
    QCOMPARE(read.thpVerlfAnderenMedikationMitPsychopharmaka(), written.thpVerlfAnderenMedikationMitPsychopharmaka());
    QCOMPARE(read.thpVerlfAustauschMitVerordnendenArztin(), written.thpVerlfAustauschMitVerordnendenArztin());
    QCOMPARE(read.thpVerlfDokumentiertErgebnisPsychopharmaka(), written.thpVerlfDokumentiertErgebnisPsychopharmaka());
    QCOMPARE(read.thpVerlfGrundKeinAustauschStattPsychopharmaka(), written.thpVerlfGrundKeinAustauschStattPsychopharmaka());
    QCOMPARE(read.thpVerlfNichtArztlicheTherapieErhalten(), written.thpVerlfNichtArztlicheTherapieErhalten());
    QCOMPARE(read.thpVerlfAustauschMitNichtArztlichMitbehand(), written.thpVerlfAustauschMitNichtArztlichMitbehand());
    QCOMPARE(read.thpVerlfDokumentiertErgebnisMitbehand(), written.thpVerlfDokumentiertErgebnisMitbehand());
    QCOMPARE(read.thpVerlfGrundKeinAustauschStattMitbehand(), written.thpVerlfGrundKeinAustauschStattMitbehand());
    QCOMPARE(read.thpVerlfPatientSozialpsychiatrischeInstitut(), written.thpVerlfPatientSozialpsychiatrischeInstitut());
    QCOMPARE(read.thpVerlfAustauschMitEntsprechInstitut(), written.thpVerlfAustauschMitEntsprechInstitut());
    QCOMPARE(read.thpVerlfErgebnisDokumentEntsprechInstitut(), written.thpVerlfErgebnisDokumentEntsprechInstitut());
    QCOMPARE(read.thpVerlfGrundKeinEntsprechInstitut(), written.thpVerlfGrundKeinEntsprechInstitut());
    QCOMPARE(read.thpVerlfPsychiatrischeHausliche(), written.thpVerlfPsychiatrischeHausliche());
    QCOMPARE(read.thpVerlfPsychiatrischenHauslicheKrankenpfleg(), written.thpVerlfPsychiatrischenHauslicheKrankenpfleg());
    QCOMPARE(read.thpVerlfErgebnisDokumentHauslicheKrankenpfleg(), written.thpVerlfErgebnisDokumentHauslicheKrankenpfleg());
    QCOMPARE(read.thpVerlfGrundKeinErgebnisDokumentiert(), written.thpVerlfGrundKeinErgebnisDokumentiert());
    QCOMPARE(read.therapieverauf2Complete(), written.therapieverauf2Complete());
    QCOMPARE(read.abschlussPatIndivTherapVerlf(), written.abschlussPatIndivTherapVerlf());
    QCOMPARE(read.abschlussIndivBehandRelev(), written.abschlussIndivBehandRelev());
    QCOMPARE(read.abschlussIndivBehandRelevDatum(), written.abschlussIndivBehandRelevDatum());
    QCOMPARE(read.abschlussGrundPatIndivTherap(), written.abschlussGrundPatIndivTherap());
    QCOMPARE(read.abschlussPatIndivTherapErreicht(), written.abschlussPatIndivTherapErreicht());
    QCOMPARE(read.abschlussPatIndivTherapErreichtDatum(), written.abschlussPatIndivTherapErreichtDatum());
    QCOMPARE(read.abschlussSofernPatTherapAngepasst(), written.abschlussSofernPatTherapAngepasst());
    QCOMPARE(read.abschlussSofernPatTherapAngepasstDatum(), written.abschlussSofernPatTherapAngepasstDatum());
    QCOMPARE(read.abschlussIndividBehandNotwendAnsch(), written.abschlussIndividBehandNotwendAnsch());
    QCOMPARE(read.abschlussErfPsypeutGesprch(), written.abschlussErfPsypeutGesprch());
    QCOMPARE(read.abschlussErfAnschRezidivprophylaxe(), written.abschlussErfAnschRezidivprophylaxe());
    QCOMPARE(read.abschlussErfAnschWeiterbehandFach(), written.abschlussErfAnschWeiterbehandFach());
    QCOMPARE(read.abschlussErfAnschNichtarztEhandelnde(), written.abschlussErfAnschNichtarztEhandelnde());
    QCOMPARE(read.abschlussErfAnschVersSozialpsy(), written.abschlussErfAnschVersSozialpsy());
    QCOMPARE(read.abschlussErfAnschStatLeistbring(), written.abschlussErfAnschStatLeistbring());
    QCOMPARE(read.abschlussErfUberprufPatIndivTherapDatum(), written.abschlussErfUberprufPatIndivTherapDatum());
    QCOMPARE(read.abschlussphaseComplete(), written.abschlussphaseComplete());
    QCOMPARE(read.enddatumRichtlinientherapie(), written.enddatumRichtlinientherapie());
    QCOMPARE(read.grundBeendigungDieserRichttherapie(), written.grundBeendigungDieserRichttherapie());
    QCOMPARE(read.ausschluss(), written.ausschluss());
    QCOMPARE(read.erhebungIndivBehandDimenDurch(), written.erhebungIndivBehandDimenDurch());
    QCOMPARE(read.erhebungIndivBehandDimenDurchDatum(), written.erhebungIndivBehandDimenDurchDatum());
    QCOMPARE(read.erhebungInwieweitPatIndivTherap(), written.erhebungInwieweitPatIndivTherap());
    QCOMPARE(read.erhebungInwieweitPatIndivTherapDatum(), written.erhebungInwieweitPatIndivTherapDatum());
    QCOMPARE(read.abschlussdiagnosen1(), written.abschlussdiagnosen1());
    QCOMPARE(read.abschlussdiagnosen2(), written.abschlussdiagnosen2());
    QCOMPARE(read.abschlussdiagnosen3(), written.abschlussdiagnosen3());
    QCOMPARE(read.abschlussdiagnosen4(), written.abschlussdiagnosen4());
    QCOMPARE(read.abschlussdiagnosen5(), written.abschlussdiagnosen5());
    QCOMPARE(read.abschlussdiagnosen6(), written.abschlussdiagnosen6());
    QCOMPARE(read.abschlussdiagnosen7(), written.abschlussdiagnosen7());
    QCOMPARE(read.abschlussdiagnosen8(), written.abschlussdiagnosen8());
    QCOMPARE(read.abschlussdiagnosen9(), written.abschlussdiagnosen9());
    QCOMPARE(read.abschlussdiagnosen10(), written.abschlussdiagnosen10());
    QCOMPARE(read.abschlussdiagnosen11(), written.abschlussdiagnosen11());
    QCOMPARE(read.abschlussdiagnosen12(), written.abschlussdiagnosen12());
    QCOMPARE(read.abschlussdiagnosen13(), written.abschlussdiagnosen13());
    QCOMPARE(read.abschlussdiagnosen14(), written.abschlussdiagnosen14());
    QCOMPARE(read.abschlussdiagnosen15(), written.abschlussdiagnosen15());
    QCOMPARE(read.abschlussdiagnosen16(), written.abschlussdiagnosen16());
    QCOMPARE(read.abschlussdiagnosen17(), written.abschlussdiagnosen17());
    QCOMPARE(read.abschlussdiagnosen18(), written.abschlussdiagnosen18());
    QCOMPARE(read.abschlussdiagnosen19(), written.abschlussdiagnosen19());
    QCOMPARE(read.abschlussdiagnosen20(), written.abschlussdiagnosen20());
    QCOMPARE(read.therapieendeComplete(), written.therapieendeComplete());
    // Equal only after all seven steps were saved: the written record says true from the start,
    // while the stored flag turns true once the seventh state of 2 has arrived.
    QCOMPARE(read.complete(), written.complete());
}

// Asks the server's own catalogue for the declared type, so the answer uses PostgreSQL's spelling,
// such as "integer" or "text". The check is independent of how the driver converts values.
QString columnType(const QString &column)
{
    return cell("SELECT data_type FROM information_schema.columns WHERE table_name = 'documentations' AND "
                "column_name = :column",
                {{"column", column}})
        .toString();
}

} // namespace

// Qt Test calls init() before and cleanup() after each test function, and for data-driven tests
// around each data row too. The member practice is the only state kept in the object; its name is
// used where a test needs a second connection or a proxy to the same database.
class TestDocumentationSaving : public QObject
{
    Q_OBJECT

    testenv::PracticeDatabase practice;

private slots:
    // The hooks are global to the program and outlive a test. They are emptied here so that a hook
    // registered by an earlier test cannot act in the next one; tests that need them call
    // registerDocumentationData() themselves.
    void init()
    {
        practice.start();
        hooks().afterPsychotherapistDeleted = nullptr;
        hooks().countDocumentationsOfPatient = nullptr;
    }

    // Runs after a failed test as well, since a failed check merely returns from the test
    // function.
    void cleanup() { practice.finish(); }

    // Follows the column through its conversion: integer at first, text once a service has been
    // constructed, and untouched by the construction of a second service.
    void verfahrenBecomesText()
    {
        // The database is opened by hand because constructing the service would convert the column
        // at once, and the state before that could not be seen.
        DatabaseConnection::instance().openDatabase(AppSettings::value("database_selected").toString());
        QCOMPARE(columnType("verfahren"), QString("integer"));
        // A row stored while the column still holds numbers shows that the conversion keeps
        // existing data: the number 12 becomes the text "12".
        sql("INSERT INTO documentations (verfahren, sys_created) VALUES (12, NOW())");

        // Construction alone triggers the conversion; no other call on the service is needed.
        DocumentationService service;
        QCOMPARE(columnType("verfahren"), QString("text"));
        QCOMPARE(cell("SELECT verfahren FROM documentations").toString(), QString("12"));

        DocumentationModel record;
        // Two codes joined by a comma could not be stored in an integer column, so this value
        // depends on the conversion.
        record.setVerfahren("35401,35405");
        service.saveHeader(record);
        // The second construction finds a text column and must leave both its type and the stored
        // list as they are.
        DocumentationService again;
        QCOMPARE(columnType("verfahren"), QString("text"));
        QCOMPARE(stored(record.id(), "verfahren").toString(), QString("35401,35405"));
        QCOMPARE(again.getById(record.id()).verfahren(), QString("35401,35405"));
    }

    // Once the column holds text, opening the database no longer waits for
    // other workstations to leave the table.
    void secondConstructionDoesNotLockTheTable()
    {
        // The first construction does the conversion, so that the one made further down meets a
        // column that already holds text.
        DocumentationService first;
        const QString name = AppSettings::value("database_selected").toString();
        // A database setting applies to sessions opened later, whereas the shared session is
        // already open; hence the same limit is set twice. With it, a construction that had to
        // wait for the table would fail after five seconds instead of hanging the test.
        testenv::execAdmin(QString("ALTER DATABASE \"%1\" SET lock_timeout = '5s'").arg(name));
        sql("SET lock_timeout = '5s'");
        {
            // The handle and its query live in a block of their own, because Qt requires all users
            // of a connection to be gone before removeDatabase() is called.
            QSqlDatabase other = testenv::openServerConnection("docdata_other_workstation", name);
            QVERIFY(other.isOpen());
            QVERIFY(other.transaction());
            QSqlQuery reading(other);
            // Within an open transaction even a plain SELECT keeps a lock on the table until the
            // end. Changing a column's type needs an exclusive lock and would have to wait for it,
            // so any such attempt by the construction below shows up as a timeout.
            QVERIFY(reading.exec("SELECT COUNT(*) FROM documentations"));
            // A temporary repository is enough, since the work in question happens in its
            // constructor. An empty text means that nothing was thrown.
            const QString error = errorText([] { DocumentationRepository again; });
            QVERIFY2(error.isEmpty(), qPrintable(error));
            other.rollback();
            other.close();
        }
        QSqlDatabase::removeDatabase("docdata_other_workstation");
    }

    // Covers the constructor's failure path: the error has to reach the caller with its prefix,
    // and the connection has to stay usable.
    void conversionFailsWithoutTheTable()
    {
        // The new database has no documentations table. Selecting it in the settings makes the
        // repository open this one instead of the practice database.
        const QString name = testenv::createDatabase();
        AppSettings::setValue("database_selected", name);
        const QString error = errorText([] { DocumentationRepository repository; });
        QVERIFY2(error.startsWith("Error when altering column type: "), qPrintable(error));
        // Something has to follow the prefix, so that the user learns the reason and not just that
        // the change failed.
        QVERIFY(error.size() > QString("Error when altering column type: ").size());
        // A failed conversion does not close or switch the connection: it still points at the
        // newly selected database.
        QCOMPARE(QSqlDatabase::database().databaseName(), name);
        QVERIFY(QSqlDatabase::database().isOpen());
    }

    // The first saveHeader inserts and hands the new id back in the record; later calls with that
    // id update the same row. The test also pins down which columns are fixed by the insert and
    // which follow later changes.
    void headerInsertsOnceThenUpdates()
    {
        DocumentationService service;
        // The patients and the psychotherapist must exist as rows, because the case refers to them
        // and the database refuses unknown ids.
        const int insurance = insertInsurance("101234567");
        const int patient = insertPatient(insurance, "A123456789");
        const int otherPatient = insertPatient(insurance, "B123456789");
        const int doctor = insertDoctor(1);

        DocumentationModel record;
        record.setPatientId(patient);
        record.setPsychotherapeutId(doctor);
        record.setVorgangGuid("{first}");
        record.setVerfahren("1,2");
        record.setGruppentherapie(true);
        record.setTherapieBeginn(QDateTime(QDate(2025, 2, 3), QTime(0, 0)));
        // Lower end of the window in which the creation time has to fall, set one second before
        // the call.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        service.saveHeader(record);
        QVERIFY(record.id() > 0);
        // The save writes the creation time into the record passed in, as it does with the id.
        QVERIFY(record.sysCreated() >= before && record.sysCreated() <= QDateTime::currentDateTime());
        QCOMPARE(stored(record.id(), "patient_id").toInt(), patient);
        QCOMPARE(stored(record.id(), "psychotherapeut_id").toInt(), doctor);
        QVERIFY(!stored(record.id(), "sys_created").isNull());
        // An insert leaves the update time empty, and also the complete flag, which a step save or
        // setComplete fills later.
        QVERIFY(stored(record.id(), "sys_updated").isNull());
        QVERIFY(stored(record.id(), "complete").isNull());

        const int id = record.id();
        // Everything is changed at once to see what an update takes over. Patient and vorgang_guid
        // keep their first values; psychotherapist, verfahren and gruppentherapie follow the
        // record.
        record.setPatientId(otherPatient);
        record.setVorgangGuid("{second}");
        // 0 means no psychotherapist and is stored as NULL, not as the number 0, which would refer
        // to a row that does not exist.
        record.setPsychotherapeutId(0);
        record.setVerfahren("3");
        record.setGruppentherapie(false);
        service.saveHeader(record);
        QCOMPARE(record.id(), id);
        // The update time is set in the database only; the record in memory does not learn it. A
        // caller that needs it cannot take it from here.
        QVERIFY(!record.sysUpdated().isValid());
        QCOMPARE(cell("SELECT COUNT(*) FROM documentations").toInt(), 1);
        QCOMPARE(stored(id, "patient_id").toInt(), patient);
        QCOMPARE(stored(id, "vorgang_guid").toString(), QString("{first}"));
        QVERIFY(stored(id, "psychotherapeut_id").isNull());
        QCOMPARE(stored(id, "verfahren").toString(), QString("3"));
        QCOMPARE(stored(id, "gruppentherapie").toBool(), false);
        QVERIFY(!stored(id, "sys_updated").isNull());

        // An untouched record can be stored too: the missing patient and the empty verfahren both
        // become NULL.
        DocumentationModel withoutPatient;
        service.saveHeader(withoutPatient);
        QVERIFY(withoutPatient.id() > id);
        QVERIFY(stored(withoutPatient.id(), "patient_id").isNull());
        QVERIFY(stored(withoutPatient.id(), "verfahren").isNull());
    }

    // A failed insert must leave the record looking unsaved, since the id decides whether the next
    // save inserts or updates.
    void headerInsertFailureKeepsTheId()
    {
        DocumentationService service;
        DocumentationModel record;
        // No patient has this id, so the database refuses the reference and the insert fails.
        record.setPatientId(987654);
        const QString error = errorText([&] { service.saveHeader(record); });
        QVERIFY2(error.startsWith("Error when saving documentation Header: "), qPrintable(error));
        QCOMPARE(record.id(), 0);
        // The creation time is put into the record before the statement runs and therefore stays
        // set after the failure; it is no sign that the case was stored. The id is.
        QVERIFY(record.sysCreated().isValid());
        QCOMPARE(cell("SELECT COUNT(*) FROM documentations").toInt(), 0);
    }

    // Gives one data row per step, named "step 1" to "step 7", so a failure shows which step is
    // affected.
    void stepSaveStoresItsColumns_data()
    {
        QTest::addColumn<int>("stape");
        for (int stape = 1; stape <= 7; ++stape)
            QTest::addRow("step %d", stape) << stape;
    }

    // A case whose every field is filled: a step save fills exactly the
    // columns of its page (and the exclusion marker on pages 1 and 7).
    void stepSaveStoresItsColumns()
    {
        QFETCH(int, stape);
        DocumentationService service;
        DocumentationModel record = fullRecord();
        // The header has to come first: it creates the row and the id that the step save then
        // updates.
        service.saveHeader(record);
        service.saveStape(record, stape);

        QStringList expected = headerColumns + stepColumns.at(stape - 1);
        // Step 1 has the marker column in its own list already. For the other steps it stays out,
        // which proves that they do not write it.
        if (stape == 7)
            expected << "einschlussdiagnosen_20";
        // The filled columns arrive in sorted order, so the expected ones are sorted too; the
        // order within the lists above has no influence.
        expected.sort();
        QCOMPARE(nonNullColumns(record.id()), expected);
        // One finished step with six states still missing gives false. The column is filled,
        // though, as "complete" among the header columns requires.
        QCOMPARE(stored(record.id(), "complete").toBool(), false);
    }

    // Each row names a column that belongs to the step in question and to no header save, together
    // with the words that the step's error begins with.
    void stepSaveFailureNamesTheStep_data()
    {
        QTest::addColumn<int>("stape");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << 1 << "behandlung_kinder_jugend" << "Error when saving documentation Therapie: ";
        QTest::newRow("2") << 2 << "anfangsphase_passung_abgeklart" << "Error when saving documentation Anfangsphase1: ";
        QTest::newRow("3") << 3 << "anfangsphase_therapieziele_anfangsphase"
                           << "Error when saving documentation Anfangsphase2: ";
        QTest::newRow("4") << 4 << "thp_verlf_dimensionen_uberpruft" << "Error when saving documentation therapieverauf1: ";
        QTest::newRow("5") << 5 << "thp_verlf_austausch_facharztin" << "Error when saving documentation therapieverauf2: ";
        QTest::newRow("6") << 6 << "abschluss_erf_psypeut_gesprch" << "Error when saving documentation abschluss: ";
        QTest::newRow("7") << 7 << "erhebung_inwieweit_pat_indiv_therap"
                           << "Error when saving documentation therapie ende: ";
    }

    void stepSaveFailureNamesTheStep()
    {
        QFETCH(int, stape);
        QFETCH(QString, column);
        QFETCH(QString, text);
        DocumentationService service;
        DocumentationModel record = fullRecord();
        service.saveHeader(record);
        // Dropping the column after the header save makes just the step's own statement fail. The
        // server names the missing column in its message, which the test looks for in the error as
        // well.
        sql(QString("ALTER TABLE documentations DROP COLUMN %1").arg(column));
        const QString error = errorText([&] { service.saveStape(record, stape); });
        QVERIFY2(error.startsWith(text), qPrintable(error));
        QVERIFY2(error.contains(column), qPrintable(error));
        // Nothing after the failed statement ran.
        QVERIFY(stored(record.id(), "complete").isNull());
        QVERIFY(stored(record.id(), "einschlussdiagnosen_20").isNull());
    }

    // Numbers just outside the range 1 to 7 and a negative one are accepted without an error and
    // change nothing. The complete flag is not computed either, since it was not among the filled
    // columns before.
    void otherStepNumbersStoreNothing()
    {
        DocumentationService service;
        DocumentationModel record = fullRecord();
        service.saveHeader(record);
        const QStringList before = nonNullColumns(record.id());
        for (int stape : {0, 8, -1})
            service.saveStape(record, stape);
        QCOMPARE(nonNullColumns(record.id()), before);
    }

    // Sends a filled case through every save and reads it back in one go, which catches a field
    // that is written but not read, or read from the wrong column.
    void wholeCaseRoundTrips()
    {
        DocumentationService service;
        // The record is prepared inside a lambda so that it can be const afterwards. It has to be
        // the same object that was saved, because the header save puts the id into it.
        const DocumentationModel written = [&] {
            DocumentationModel r = fullRecord();
            service.saveHeader(r);
            // The internal number has a call of its own, as neither the header nor a step stores
            // it.
            service.setInternVorgangNr(r.id(), r.internVorgangNr());
            for (int stape = 1; stape <= 7; ++stape)
                service.saveStape(r, stape);
            return r;
        }();
        // True here, while the same record gave false after a single step: all seven states are
        // now stored as 2.
        QCOMPARE(stored(written.id(), "complete").toBool(), true);

        const DocumentationModel read = service.getById(written.id());
        QCOMPARE(read.id(), written.id());
        compareAllFields(read, written);
        // Same date and clock time, labelled UTC.
        QCOMPARE(read.therapieBeginn().date(), QDate(2025, 2, 3));
        QCOMPARE(read.therapieBeginn().time(), QTime(0, 0));
        QCOMPARE(read.therapieBeginn().timeZone(), QTimeZone::utc());
        // Written by the export's numbering only, never read back here.
        QVERIFY(read.vorgangNr().isEmpty());
        // The creation time is stored but not loaded by getById, so an invalid value in a loaded
        // case does not mean that the column is empty.
        QVERIFY(!read.sysCreated().isValid());
        QVERIFY(read.comments().isEmpty());
        QVERIFY(!read.patientInfo());
    }

    // Unanswered questions stay NULL, "Nein" is 0, "Ja" is 1; an empty date
    // is NULL; no reason is NULL on pages 3, 4 and 6 and 0 on pages 5 and 7.
    void unansweredNoYesDatesAndReasons()
    {
        // Most of the record is left at its defaults. Saving all steps nevertheless sends those
        // defaults through every statement, and the checks show what form each kind of field takes
        // in the database.
        DocumentationService service;
        DocumentationModel record;
        service.saveHeader(record);
        record.setAnfangsphaseSymptomatikErfasst(0);
        record.setAnfangsphaseBiographischeErfasst(1);
        record.setAnfangsphaseStandardisiertesTestverfahren(0);
        record.setThpVerlfAustauschFacharztin(1);
        record.setErhebungIndivBehandDimenDurch(0);
        for (int stape = 1; stape <= 7; ++stape)
            service.saveStape(record, stape);
        const int id = record.id();

        // Both answers must be present as numbers. The questions next to them were never touched
        // and have to stay NULL, so a default of 0 for them would be a false "Nein".
        QCOMPARE(stored(id, "anfangsphase_symptomatik_erfasst"), QVariant(0));
        QCOMPARE(stored(id, "anfangsphase_biographische_erfasst"), QVariant(1));
        QVERIFY(stored(id, "anfangsphase_komorbiditaten_psychische").isNull());
        QCOMPARE(stored(id, "anfangsphase_standardisiertes_testverfahren"), QVariant(0));
        QVERIFY(stored(id, "anfangsphase_psychodiagnostisches_testverfahren").isNull());
        QCOMPARE(stored(id, "thp_verlf_austausch_facharztin"), QVariant(1));
        QVERIFY(stored(id, "thp_verlf_andere_arztliche_behandlung").isNull());
        QCOMPARE(stored(id, "erhebung_indiv_behand_dimen_durch"), QVariant(0));
        QVERIFY(stored(id, "erhebung_inwieweit_pat_indiv_therap").isNull());
        // One or more dates from steps 3, 4, 6 and 7, all unset in the record. The column name is
        // passed as the failure text, so the loop still tells which one is wrong.
        for (const char *date : {"anfangsphase_standardisiertes_testverfahren_datum_durchfuhrung",
                                 "thp_verlf_therapieziele_angepasst_datum", "abschluss_erf_uberpruf_pat_indiv_therap_datum",
                                 "enddatum_richtlinientherapie", "erhebung_inwieweit_pat_indiv_therap_datum"})
            QVERIFY2(stored(id, date).isNull(), date);

        // The two groups of reasons differ only in how "no reason" is stored. After loading, the
        // difference is gone: the checks at the end get 0 for a reason of step 3, stored as NULL,
        // and for one of step 5, stored as 0.
        for (const char *reason : {"anfangsphase_grund_kein_psychodiagnostisches_testverfahren",
                                   "anfangsphase_grund_kein_standardisiertes_klinisches_interview",
                                   "thp_verlf_grund_kein_standardisiertestest_durchgefuhrt",
                                   "thp_verlf_grund_kein_standard_klinisches_interview_durch",
                                   "abschluss_grund_pat_indiv_therap"})
            QVERIFY2(stored(id, reason).isNull(), reason);
        for (const char *reason :
             {"thp_verlf_grund_kein_austausch_statt_hausarztin", "thp_verlf_grund_kein_austausch_statt_gemeinsam",
              "thp_verlf_grund_kein_austausch_statt_odr_klinik", "thp_verlf_grund_kein_austausch_statt_psychopharmaka",
              "thp_verlf_grund_kein_austausch_statt_mitbehand", "thp_verlf_grund_kein_entsprech_institut",
              "thp_verlf_grund_kein_ergebnis_dokumentiert", "grund_beendigung_dieser_richttherapie"})
            QCOMPARE(stored(id, reason), QVariant(0));
        // Empty texts of steps 1 and 7 are stored as NULL, too.
        QVERIFY(stored(id, "ausschluss").isNull());
        QVERIFY(stored(id, "einschlussdiagnosen_1").isNull());

        const DocumentationModel read = service.getById(id);
        // Reading back must keep the distinction: the untouched question is null again, whereas
        // the "Nein" is a value that happens to be 0.
        QVERIFY(read.anfangsphaseKomorbiditatenPsychische().isNull());
        QVERIFY(!read.anfangsphaseSymptomatikErfasst().isNull());
        QCOMPARE(read.anfangsphaseSymptomatikErfasst().toInt(), 0);
        QCOMPARE(read.anfangsphaseBiographischeErfasst().toInt(), 1);
        QVERIFY(read.thpVerlfDimensionenUberpruftDatum().isNull());
        QCOMPARE(read.anfangsphaseGrundKeinPsychodiagnostischesTestverfahren(), 0);
        QCOMPARE(read.thpVerlfGrundKeinErgebnisDokumentiert(), 0);
        QCOMPARE(read.therapieComplete(), 0);
        QVERIFY(!read.behandlungKinderJugend());
    }

    // The marker can be set and taken away again from two steps. Whichever of them is saved last
    // stores what the record holds at that moment.
    void exclusionMarkerFollowsTheRecord()
    {
        DocumentationService service;
        DocumentationModel record;
        record.setEinschlussdiagnosen1("F00.0");
        service.saveHeader(record);
        record.setEinschlussdiagnosen20("EXCLUDE");
        // The marker was set after the header save, so it can only have come from this step.
        service.saveStape(record, 1);
        QCOMPARE(stored(record.id(), "einschlussdiagnosen_20").toString(), QString("EXCLUDE"));
        QCOMPARE(service.getById(record.id()).einschlussdiagnosen20(), QString("EXCLUDE"));

        record.setEinschlussdiagnosen20("");
        // Step 7 writes the changed value over the marker that step 1 stored. The column is not
        // set to NULL by this, unlike the other diagnoses when they are empty.
        service.saveStape(record, 7);
        QVERIFY(!stored(record.id(), "einschlussdiagnosen_20").isNull());
        QCOMPARE(stored(record.id(), "einschlussdiagnosen_20").toString(), QString(""));
        record.setEinschlussdiagnosen20("EXCLUDE");
        // Step 1 brings the marker back, so neither step blocks a later change by the other.
        service.saveStape(record, 1);
        QCOMPARE(stored(record.id(), "einschlussdiagnosen_20").toString(), QString("EXCLUDE"));
    }

    // Follows the complete flag through its three sources: computed on request from the step
    // states, set directly, and recomputed by a step save.
    void completeness()
    {
        DocumentationService service;
        // The repository is used next to the service to call the computation by itself, without a
        // step save that would change the states.
        DocumentationRepository repository;
        DocumentationModel record;
        service.saveHeader(record);
        const int id = record.id();

        // Six states are 2 and the last is 1. One unfinished step is enough to make the case
        // incomplete.
        sql("UPDATE documentations SET therapie_complete = 2, anfangsphase1_complete = 2, anfangsphase2_complete = 2, "
            "therapieverauf1_complete = 2, therapieverauf2_complete = 2, abschlussphase_complete = 2, "
            "therapieende_complete = 1 WHERE id = :id",
            {{"id", id}});
        repository.refreshComplete(id);
        QCOMPARE(stored(id, "complete").toBool(), false);
        sql("UPDATE documentations SET therapieende_complete = 2 WHERE id = :id", {{"id", id}});
        repository.refreshComplete(id);
        QCOMPARE(stored(id, "complete").toBool(), true);
        // In SQL a comparison with NULL gives NULL rather than false. The flag must nevertheless
        // become a definite false, so the test checks first that the column is filled and then its
        // value.
        sql("UPDATE documentations SET anfangsphase1_complete = NULL WHERE id = :id", {{"id", id}});
        repository.refreshComplete(id);
        QVERIFY(!stored(id, "complete").isNull());
        QCOMPARE(stored(id, "complete").toBool(), false);

        // The wizard's own rule wins over the computed value.
        service.setComplete(id, true);
        // The flag is true although anfangsphase1_complete is still NULL at this point, so
        // setComplete stores its argument without looking at the states.
        QCOMPARE(stored(id, "complete").toBool(), true);
        service.setComplete(id, false);
        QCOMPARE(stored(id, "complete").toBool(), false);

        // A step save recomputes it from the states.
        record.setTherapieendeComplete(2);
        // The state is repaired by SQL only, and the record in memory still has 0 for it. Saving
        // step 7 writes just that step's columns, so the repaired state survives; all seven are
        // then 2 and the flag turns true.
        sql("UPDATE documentations SET anfangsphase1_complete = 2 WHERE id = :id", {{"id", id}});
        service.saveStape(record, 7);
        QCOMPARE(stored(id, "complete").toBool(), true);
    }

    // Deleting a psychotherapist leaves cases without one, which the hook
    // then marks incomplete; cases with a psychotherapist stay as they are.
    void psychotherapistDeletionHook()
    {
        // init() has emptied the hooks, so they have to be registered before the deletion;
        // otherwise nothing would react to it.
        registerDocumentationData();
        DocumentationService service;
        const int doctor = insertDoctor(2);
        const int keptDoctor = insertDoctor(3);
        QList<int> ids;
        // Three cases: one with the psychotherapist to be deleted, one with another, and one with
        // none from the start.
        for (int psychotherapist : {doctor, keptDoctor, 0}) {
            DocumentationModel record;
            record.setPsychotherapeutId(psychotherapist);
            service.saveHeader(record);
            // The flag is set directly, since no step was saved and a computed value would be
            // false.
            service.setComplete(record.id(), true);
            ids << record.id();
        }
        // Through the master data's own delete, as the psychotherapist list does.
        DoctorService().remove(doctor);
        // The deleted psychotherapist's case loses the flag and the second case keeps it. The
        // third loses it too, although it had nothing to do with the deletion: the hook goes by
        // the missing psychotherapist, not by who was deleted.
        QCOMPARE(stored(ids[0], "complete").toBool(), false);
        QCOMPARE(stored(ids[1], "complete").toBool(), true);
        QCOMPARE(stored(ids[2], "complete").toBool(), false);
    }

    // Other parts of the program can ask for a patient's number of cases through the hook. The
    // test checks that it counts per patient and agrees with the service.
    void patientCountHook()
    {
        registerDocumentationData();
        DocumentationService service;
        const int insurance = insertInsurance("101234567");
        const int patient = insertPatient(insurance, "A123456789");
        const int other = insertPatient(insurance, "B123456789");
        // The first two rounds go to one patient and the third to the other, giving counts of 2
        // and 1.
        for (int i = 0; i < 3; ++i) {
            DocumentationModel record;
            record.setPatientId(i < 2 ? patient : other);
            service.saveHeader(record);
        }
        // The hook has to be set before it is called, so this check stands in front of the counts;
        // calling an empty one would abort the test.
        QVERIFY(hooks().countDocumentationsOfPatient);
        QCOMPARE(hooks().countDocumentationsOfPatient(patient), 2);
        QCOMPARE(hooks().countDocumentationsOfPatient(other), 1);
        QCOMPARE(service.countByPatient(insertPatient(insurance, "C123456789")), 0);

        // Deleting the patient row keeps the case, without patient.
        const int caseOfOther = cell("SELECT id FROM documentations WHERE patient_id = :p", {{"p", other}}).toInt();
        // Plain SQL is used, so it is the database's own rule that empties the reference, without
        // help from the service.
        sql("DELETE FROM patients WHERE id = :id", {{"id", other}});
        QVERIFY(stored(caseOfOther, "patient_id").isNull());
        // The case still exists but no longer belongs to anybody, so it drops out of the patient's
        // count.
        QCOMPARE(hooks().countDocumentationsOfPatient(other), 0);
    }

    // Covers the ways in which the case's numbers get into the row, singly or together, and what
    // getLatest returns of them.
    void caseNumbers()
    {
        DocumentationService service;
        // With an empty table getLatest gives a default record instead of an error; id 0 tells the
        // caller that there is no case yet.
        QCOMPARE(service.getLatest().id(), 0);

        DocumentationModel first;
        first.setVorgangGuid("{a}");
        service.saveHeader(first);
        DocumentationModel second;
        service.saveHeader(second);
        // These setters take the id and write a single column. Unlike saveHeader, they can change
        // the vorgang_guid of a case that is already stored.
        service.setVorgangGuid(second.id(), "{b}");
        service.setInternVorgangNr(second.id(), "I-2");
        QCOMPARE(stored(second.id(), "vorgang_guid").toString(), QString("{b}"));
        QCOMPARE(stored(second.id(), "intern_vorgang_nr").toString(), QString("I-2"));

        const DocumentationModel latest = service.getLatest();
        // The case inserted last is the latest one, even though both may carry nearly the same
        // creation time.
        QCOMPARE(latest.id(), second.id());
        QCOMPARE(latest.vorgangGuid(), QString("{b}"));
        // The internal number "I-2" was stored just before but is not part of what getLatest
        // loads. Use it for the id and vorgang_guid, not as a full case.
        QVERIFY(latest.internVorgangNr().isEmpty());

        first.setInternVorgangNr("I-1");
        first.setVorgangNr("V-1");
        first.setVorgangGuid("{c}");
        // Writes all three numbers from the record in one call and replaces the earlier "{a}". The
        // last check makes sure that the other case's row is left alone.
        service.saveVorgangNumbers(first);
        QCOMPARE(stored(first.id(), "intern_vorgang_nr").toString(), QString("I-1"));
        QCOMPARE(stored(first.id(), "vorgang_nr").toString(), QString("V-1"));
        QCOMPARE(stored(first.id(), "vorgang_guid").toString(), QString("{c}"));
        QCOMPARE(stored(second.id(), "vorgang_guid").toString(), QString("{b}"));
    }

    // A new case, the patient's raised count and the case's number are
    // stored as one unit; when any of them fails, none is.
    void newCaseIsOneUnit()
    {
        DocumentationService service;
        PatientService patients;
        const int patient = insertPatient(insertInsurance("101234567"), "A123456789");
        // The patient's number becomes the first part of the case number, so it is set to a known
        // value.
        sql("UPDATE patients SET patient_nr = 42 WHERE id = :id", {{"id", patient}});
        // Reads the count from the table each time, so the checks do not depend on the patient
        // record that insertNewCase returns.
        auto count = [patient] {
            return cell("SELECT nr_of_documentations FROM patients WHERE id = :id", {{"id", patient}}).toInt();
        };

        DocumentationModel first;
        first.setPatientId(patient);
        // The end date decides the middle part of the case number: 14 August 2025 lies in the
        // third quarter, which gives "2025Q3".
        first.setEnddatumRichtlinientherapie(QDate(2025, 8, 14));
        // Inserts the case, raises the patient's count and returns the patient as counted, while
        // id, vorgang_guid and case number are put into the record passed in.
        const PatientModel counted = service.insertNewCase(first, patients);
        QVERIFY(first.id() > 0);
        // The generated identifier is a lower-case UUID in braces, with groups of 8, 4, 4, 4 and
        // 12 hexadecimal digits.
        QVERIFY2(QRegularExpression("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$")
                     .match(first.vorgangGuid())
                     .hasMatch(),
                 qPrintable(first.vorgangGuid()));
        QCOMPARE(stored(first.id(), "vorgang_guid").toString(), first.vorgangGuid());
        // The number joins patient number, quarter and raised count with underscores: 42, 2025Q3
        // and 1 give "42_2025Q3_1".
        QCOMPARE(first.internVorgangNr(), QString("42_2025Q3_1"));
        QCOMPARE(stored(first.id(), "intern_vorgang_nr").toString(), QString("42_2025Q3_1"));
        QCOMPARE(counted.id(), patient);
        QCOMPARE(counted.nrOfDocumentations(), 1);
        QCOMPARE(count(), 1);

        DocumentationModel second;
        second.setPatientId(patient);
        QCOMPARE(service.insertNewCase(second, patients).nrOfDocumentations(), 2);
        QVERIFY(second.vorgangGuid() != first.vorgangGuid());
        // Without an end date the quarter stays empty but both underscores remain, so the second
        // case becomes "42__2".
        QCOMPARE(stored(second.id(), "intern_vorgang_nr").toString(), QString("42__2"));
        QCOMPARE(count(), 2);

        // The constraint refuses a count of 3, so the third case fails at raising the count and
        // not at its own insert. This is what makes it a test of the whole unit.
        sql("ALTER TABLE patients ADD CONSTRAINT two_cases CHECK (nr_of_documentations < 3)");
        DocumentationModel third;
        third.setPatientId(patient);
        const QString error = errorText([&] { service.insertNewCase(third, patients); });
        QVERIFY2(error.startsWith("Error when update patient nr_of_documentations: "), qPrintable(error));
        // The record must be put back as well as the tables. With id 0 and empty numbers it can be
        // saved again as a new case; a leftover id would turn the next save into an update of a
        // row that does not exist.
        QCOMPARE(third.id(), 0);
        QVERIFY(third.vorgangGuid().isEmpty());
        QVERIFY(third.internVorgangNr().isEmpty());
        // Two rows and a count of 2 remain, so neither half of the failed attempt was kept.
        QCOMPARE(cell("SELECT COUNT(*) FROM documentations").toInt(), 2);
        QCOMPARE(count(), 2);
    }

    // A case whose patient was removed at another workstation takes no
    // change of its header or of a step (nor the case's state with it), nor
    // the wizard's complete flag and case number, with a step or alone: also
    // when the removal commits while the save waits for the case's row,
    // which the removal holds while it empties the case's patient.
    void caseThatLostItsPatientTakesNoChange_data()
    {
        QTest::addColumn<int>("stape");
        QTest::addColumn<bool>("withState");
        QTest::addColumn<bool>("whileWaiting");
        // Each pair holds the step number and whether the case's state is saved along with it.
        // Step 0 stands for no step page: {0, false} saves the header and {0, true} the state
        // alone. Every pair yields two rows, one per moment of removal, which makes twelve.
        const QList<std::pair<int, bool>> saves = {{0, false}, {1, false}, {4, false},
                                                   {7, false}, {7, true},  {0, true}};
        for (const auto &[stape, withState] : saves) {
            // Builds a readable row name from the pair, for example "step 7 with the case's state,
            // removed before".
            QString what = stape == 0 ? QString(withState ? "the case's state alone" : "header")
                                      : QString("step %1").arg(stape);
            if (stape != 0 && withState)
                what += " with the case's state";
            QTest::addRow("%s, removed before", qPrintable(what)) << stape << withState << false;
            QTest::addRow("%s, removed while the save waits", qPrintable(what)) << stape << withState << true;
        }
    }

    void caseThatLostItsPatientTakesNoChange()
    {
        QFETCH(int, stape);
        QFETCH(bool, withState);
        QFETCH(bool, whileWaiting);
        DocumentationService service;
        const int patient = insertPatient(insertInsurance("101234567"), "A123456789");
        DocumentationModel record = fullRecord();
        record.setPatientId(patient);
        service.saveHeader(record);
        // The reference for later: the columns filled by the header save, less patient_id, which
        // the removal empties. As "complete", "sys_updated" and "intern_vorgang_nr" are not among
        // them, a save that touched any of these would be noticed.
        QStringList unchanged = nonNullColumns(record.id());
        unchanged.removeOne("patient_id");
        // Gives a header save something to change. If it went through, the stored "1,2" would turn
        // into "3".
        record.setVerfahren("3");

        // Another workstation, on a connection of its own.
        QSqlDatabase elsewhere = testenv::openServerConnection("docdata_elsewhere", practice.name);
        // Tells the guard below whether the other workstation's transaction is still open.
        bool committed = false;
        // A failed check returns early, and an open transaction would then keep its locks on the
        // rows. The guard ends it on every way out, by a rollback unless it was committed.
        const auto closeElsewhere = qScopeGuard([&elsewhere, &committed] {
            if (!committed)
                elsewhere.rollback();
            elsewhere.close();
        });
        // Deleting the patient also empties the case's patient_id, which locks the case's row
        // until this transaction ends. Until then, other sessions still see the case with its
        // patient.
        QVERIFY(elsewhere.transaction());
        QVERIFY(QSqlQuery(elsewhere).exec(QString("DELETE FROM patients WHERE id = %1").arg(patient)));
        // In the simple variant the removal is finished before the save begins, so the save finds
        // a case without patient from the start.
        if (!whileWaiting) {
            committed = elsewhere.commit();
            QVERIFY(committed);
        }

        // Starts as true, the opposite of the expected result, so a save that never ran cannot
        // pass the final check.
        bool saved = true;
        // Picks the call for the data row. The state is asked about first, because {0, true} must
        // go to saveStape with a CaseState and not to the header. The number "9_2025Q3_1" differs
        // from the record's own "IV-1", so its source would be recognisable.
        const auto save = [&] {
            saved = withState    ? service.saveStape(record, stape, CaseState{true, QString("9_2025Q3_1")})
                    : stape == 0 ? service.saveHeader(record)
                                 : service.saveStape(record, stape);
        };
        if (whileWaiting) {
            // Asks the server which sessions are waiting for a lock. The filter on the database
            // name keeps sessions of other databases on the same server out of the count.
            const QString waiting = QString("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = '%1' AND "
                                            "wait_event_type = 'Lock'")
                                        .arg(practice.name);
            // The save blocks until the removal is committed, and the commit is made by this
            // function. Run one after the other they would wait for each other without end, so the
            // save runs beside the waiting loop.
            WorkBeside work(save, WorkBeside::SharedConnection::GoesAlong);
            work.wait([&] {
                // Commits once, and not before a waiting session has been seen. Committing earlier
                // would turn this into the simple variant, in which the save never had to wait.
                if (!committed && testenv::serverColumn(waiting, "postgres").value(0).toInt() > 0)
                    committed = elsewhere.commit();
            });
            // The save did wait for the removal.
            QVERIFY(committed);
        } else {
            save();
        }

        // The lost patient is reported by the return value and not by an exception, so callers
        // have to look at the result of saveHeader and saveStape.
        QCOMPARE(saved, false);
        QVERIFY(stored(record.id(), "patient_id").isNull());
        // The same columns are filled as before, and the two checks below show that the old values
        // stand: "1,2" was not replaced by "3", and the case was not marked complete.
        QCOMPARE(nonNullColumns(record.id()), unchanged);
        QCOMPARE(stored(record.id(), "verfahren").toString(), QString("1,2"));
        QCOMPARE(stored(record.id(), "complete").toBool(), false);
    }

    // The connection breaks while a new case is stored (a proxy in between
    // loses the commit or the server's answer to it, then cuts the
    // connection): the user is told what the server holds, and a case saved
    // again is stored once, under the next number only when the first one
    // was not stored.
    void brokenCommitIsToldAsItEnded_data()
    {
        using Lost = testenv::TcpProxy::Lost;
        QTest::addColumn<Lost>("lost");
        QTest::addColumn<bool>("stored");
        // When the answer is lost, the server has already carried out the commit, so the case is
        // there. When the request is lost, the commit never arrived and the server discards the
        // transaction.
        QTest::newRow("answer lost") << Lost::Answer << true;
        QTest::newRow("commit lost") << Lost::Request << false;
    }

    void brokenCommitIsToldAsItEnded()
    {
        QFETCH(testenv::TcpProxy::Lost, lost);
        QFETCH(bool, stored);
        DocumentationService service;
        PatientService patients;
        const int patient = insertPatient(insertInsurance("101234567"), "A123456789");
        // The patient number makes the expected case number predictable: "7_2025Q3_1".
        sql("UPDATE patients SET patient_nr = 7 WHERE id = :id", {{"id", patient}});
        // Stands between the program and the server. The helper that reads the results back
        // further down must not depend on the connection that is being cut.
        testenv::TcpProxy proxy(testenv::pg().host, quint16(testenv::pg().port));
        // The returned object is kept until the end of the test. It is declared after the proxy
        // and is therefore destroyed before it.
        const auto back = testenv::sharedConnectionThrough(practice.name, proxy.port());

        DocumentationModel first;
        first.setPatientId(patient);
        first.setEnddatumRichtlinientherapie(QDate(2025, 8, 14));
        // Taken before the fault is armed, as the reference for showing that the session was
        // replaced.
        const int before = sessionOfProgram();
        // The fault strikes at the commit, the one moment at which the program cannot know from
        // the connection alone whether its work was stored.
        proxy.loseAt("COMMIT", lost, testenv::TcpProxy::Then::Cut);
        const QString failure = errorText([&] { service.insertNewCase(first, patients); });
        // The connection did break: the program works on a new session.
        QVERIFY(sessionOfProgram() != before);
        // Lists all case numbers, so one query shows both how many cases exist and how they are
        // numbered.
        const QString numbers = "SELECT intern_vorgang_nr FROM documentations ORDER BY id";
        if (stored) {
            // The case was stored, so the user must not see an error. Reporting one would invite a
            // second save and with it a duplicate.
            QCOMPARE(failure, QString());
            QCOMPARE(first.internVorgangNr(), QString("7_2025Q3_1"));
            QCOMPARE(testenv::practiceColumn(numbers), QVariantList{"7_2025Q3_1"});
            return;
        }
        // Here the message has to say clearly that nothing was stored and that trying again is
        // right.
        QVERIFY2(failure.contains("Die Änderung wurde nicht gespeichert. Bitte versuchen Sie es noch einmal."),
                 qPrintable(failure));
        // The record is back to id 0, which lets the same object be saved once more below.
        QCOMPARE(first.id(), 0);
        QCOMPARE(testenv::practiceColumn(numbers), QVariantList());
        // The second attempt again gets the number ending in 1: the raised count was lost together
        // with the case, so no number is skipped.
        service.insertNewCase(first, patients);
        QCOMPARE(testenv::practiceColumn(numbers), QVariantList{"7_2025Q3_1"});
    }

    // Takes comments through storing, reading, changing and removal together with their case.
    void comments()
    {
        DocumentationService service;
        DocumentationModel record;
        service.saveHeader(record);

        DocumentationCommentModel comment;
        comment.setDocumentationId(record.id());
        comment.setDocumentationField("global_comment");
        comment.setComment("Bitte prüfen");
        // The service does not fill in the creation time of a comment; the caller has to. The
        // undated comment further down shows what happens otherwise.
        comment.setSysCreated(QDateTime::currentDateTime());
        // The new id is the return value. The object passed in is not changed and keeps id 0, so a
        // caller that wants to update the comment later has to remember the result.
        const int id = service.saveComment(comment);
        QVERIFY(id > 0);
        QCOMPARE(comment.id(), 0);

        DocumentationCommentModel read = service.getCommentById(id);
        QCOMPARE(read.id(), id);
        QCOMPARE(read.documentationField(), QString("global_comment"));
        QCOMPARE(read.comment(), QString("Bitte prüfen"));
        // Loading a comment gives its id, key and text, but not the case it belongs to.
        QCOMPARE(read.documentationId(), 0);
        // An unknown id yields an empty record with id 0 and no error. The id 0 itself, as buttons
        // without a comment send it, is handled the same way.
        QCOMPARE(service.getCommentById(id + 100).id(), 0);
        QVERIFY(service.getCommentById(0).comment().isEmpty());

        // The loaded comment has 0 as its case, so the case is set again before the update. The
        // check on documentation_id below makes sure that the comment still belongs to it.
        read.setDocumentationId(record.id());
        read.setComment("Geprüft");
        // As with the creation time, the time of the change comes from the caller.
        read.setSysUpdated(QDateTime::currentDateTime());
        service.updateComment(read);
        QCOMPARE(service.getCommentById(id).comment(), QString("Geprüft"));
        QCOMPARE(cell("SELECT documentation_id FROM documentation_comments WHERE id = :id", {{"id", id}}).toInt(),
                 record.id());
        QVERIFY(!cell("SELECT sys_updated FROM documentation_comments WHERE id = :id", {{"id", id}}).isNull());

        // A comment that belongs to no case stores NULL as its case.
        DocumentationCommentModel loose;
        loose.setDocumentationField("kanfangsphase_omorbiditaten_somatische");
        loose.setSysCreated(QDateTime::currentDateTime());
        const int looseId = service.saveComment(loose);
        QVERIFY(looseId > 0);
        QVERIFY(cell("SELECT documentation_id FROM documentation_comments WHERE id = :id", {{"id", looseId}}).isNull());

        // The creation time is required.
        DocumentationCommentModel undated;
        undated.setDocumentationId(record.id());
        const QString error = errorText([&] { service.saveComment(undated); });
        // The server's text follows directly after the prefix. There is no colon in between,
        // unlike in the errors for the header and the steps.
        QVERIFY2(error.startsWith("Error when save documentation comment "), qPrintable(error));
        QVERIFY(!error.startsWith("Error when save documentation comment : "));

        // The case's comments go with it.
        for (const char *key : {"thp_verlf_austausch_facharztin", "abschluss_pat_indiv_therap_verlf"}) {
            // Two more comments join the first one, so the case has three. The loose comment
            // belongs to no case and is not counted.
            DocumentationCommentModel more;
            more.setDocumentationId(record.id());
            more.setDocumentationField(key);
            more.setComment("x");
            more.setSysCreated(QDateTime::currentDateTime());
            service.saveComment(more);
        }
        QCOMPARE(service.getById(record.id()).comments().size(), 3);
        // Removing the case must take its comments along, or rows would remain that point to a
        // case that no longer exists.
        service.remove(record.id());
        QCOMPARE(cell("SELECT COUNT(*) FROM documentation_comments WHERE documentation_id = :id", {{"id", record.id()}})
                     .toInt(),
                 0);
        QCOMPARE(service.getById(record.id()).id(), 0);
        service.remove(record.id()); // no such row: nothing happens
    }

    // The service finds the comment buttons of a page by their object names, gives each an icon
    // according to its comment and reports clicks with key and comment id. The page is never
    // shown; click() works without that.
    void commentButtons()
    {
        DocumentationService service;
        QWidget page;
        // An inner widget puts some buttons one level deeper, since the search has to reach
        // buttons at any depth and not just direct children of the page.
        auto *nested = new QWidget(&page);
        auto *global = new QPushButton("x", &page);
        // The object name is the comment's key followed by "_cmt_field". Cutting off that ending
        // gives the key under which the comment is looked up and which the signal carries, here
        // "global_comment".
        global->setObjectName("global_comment_cmt_field");
        auto *deep = new QPushButton("x", nested);
        deep->setObjectName("thp_verlf_austausch_facharztin_cmt_field");
        auto *emptyText = new QPushButton("x", nested);
        emptyText->setObjectName("abschluss_pat_indiv_therap_verlf_cmt_field");
        // The ending occurs in this name, but not at its end. Such a button is no comment button
        // and must keep its text, its tooltip and its silence.
        auto *notAtEnd = new QPushButton("x", nested);
        notAtEnd->setObjectName("global_cmt_field_save");
        notAtEnd->setToolTip("keep");

        DocumentationComments comments;
        DocumentationCommentModel withText;
        withText.setId(41);
        withText.setComment("Text");
        comments.insert("thp_verlf_austausch_facharztin", withText);
        // A comment that exists with id 42 but has no text; it is treated like a missing one.
        DocumentationCommentModel blank;
        blank.setId(42);
        comments.insert("abschluss_pat_indiv_therap_verlf", blank);

        service.setupCommentButtons(&page, comments);
        // Two characters of the icon font: the first marks a button whose comment has text, the
        // second one without. They are drawn as icons only in that font, which is why the button's
        // font is checked too.
        const QString written = QString(QChar(0xF15C));
        const QString empty = QString(QChar(0xF15B));
        QCOMPARE(deep->text(), written);
        // Two different reasons lead to the same icon: this button has no entry in the map at all,
        // and the next one has an entry without text.
        QCOMPARE(global->text(), empty);
        QCOMPARE(emptyText->text(), empty);
        QCOMPARE(notAtEnd->text(), QString("x"));
        QCOMPARE(deep->font().family(), FontAwesome::font(11).family());
        QCOMPARE(deep->font().pointSize(), 11);

        QSignalSpy spy(&service, &DocumentationService::commentBtnClicked);
        // Four buttons are clicked, but three signals are expected, because the last one is not a
        // comment button.
        deep->click();
        emptyText->click();
        global->click();
        notAtEnd->click();
        QCOMPARE(spy.size(), 3);
        QCOMPARE(spy.at(0), (QList<QVariant>{"thp_verlf_austausch_facharztin", 41}));
        // The id is 0 although the blank comment has id 42: a click on a button without text is
        // reported as if there were no comment yet.
        QCOMPARE(spy.at(1), (QList<QVariant>{"abschluss_pat_indiv_therap_verlf", 0}));
        QCOMPARE(spy.at(2), (QList<QVariant>{"global_comment", 0}));

        // Set up again after a comment was stored: one signal per click,
        // with the new id.
        DocumentationCommentModel stored;
        stored.setId(77);
        stored.setComment("neu");
        comments.insert("global_comment", stored);
        // Setting up the same page again must replace the earlier click connections. If they added
        // up, one click would send two signals, the first of them still with the old id 0.
        service.setupCommentButtons(&page, comments);
        spy.clear();
        global->click();
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0), (QList<QVariant>{"global_comment", 77}));
        // The icon follows the new comment as well, from the empty one to the written one.
        QCOMPARE(global->text(), written);
        QCOMPARE(notAtEnd->toolTip(), QString("keep"));
    }
};

// The class is declared in a source file, so the moc output for its Q_OBJECT macro has to be
// included here, after the full declaration.
DOCDATA_TEST_MAIN(TestDocumentationSaving)
#include "tst_documentationsaving.moc"

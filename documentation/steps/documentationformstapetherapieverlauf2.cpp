#include "documentationformstapetherapieverlauf2.h"
#include "ui_documentationformstapetherapieverlauf2.h"

#include <QLabel>

namespace {

using M = DocumentationModel;

const QString leadPair = "andere_arztliche_behandlung";

// One kind of provider: was the patient treated by one, was there an
// exchange (with the comment key beside it), was its result documented, or
// why was there none.
struct ProviderGroup
{
    QString involvement;
    QString involvementText;
    StepField involvementField;
    QString exchange;
    QString exchangeText;
    StepField exchangeField;
    QString commentKey;
    QString result;
    StepField resultField;
    QString reason;
    StepField reasonField;
};

QList<ProviderGroup> providerGroups()
{
    return {
        {"hausarztlich_psychotherapie",
         "Wurde die Patientin / der Patient während der Psychotherapie hausärztlich versorgt?",
         stepField(&M::thpVerlfHausarztlichPsychotherapie, &M::setThpVerlfHausarztlichPsychotherapie),
         "austausch_mit_hausarztin", "Erfolgte ein Austausch mit der Hausärztin / dem Hausarzt?",
         stepField(&M::thpVerlfAustauschMitHausarztin, &M::setThpVerlfAustauschMitHausarztin),
         "thp_verlf_austausch_mit_hausarztin", "dokumentiert_ergebnis",
         stepField(&M::thpVerlfDokumentiertErgebnis, &M::setThpVerlfDokumentiertErgebnis),
         "grund_kein_austausch_statt_hausarztin",
         stepField(&M::thpVerlfGrundKeinAustauschStattHausarztin, &M::setThpVerlfGrundKeinAustauschStattHausarztin)},
        {"patient_gemeinsam_behandelt",
         "Wurde die Patientin / der Patient während der Psychotherapie durch eine Fachärztin / einen\n"
         "Facharzt für Psychiatrie und Psychotherapie/Psychosomatische Medizin und\n"
         "Psychotherapie/Nervenheilkunde/Neurologie/Neurologie und Psychiatrie mitbehandelt?",
         stepField(&M::thpVerlfPatientGemeinsamBehandelt, &M::setThpVerlfPatientGemeinsamBehandelt),
         "austausch_facharztin", "Erfolgte ein Austausch mit der Fachärztin / dem Facharzt?",
         stepField(&M::thpVerlfAustauschFacharztin, &M::setThpVerlfAustauschFacharztin),
         "thp_verlf_austausch_facharztin", "ergebnis_dokument_hausliche_krankenpfleg_gemeinsam",
         stepField(&M::thpVerlfErgebnisDokumentiertGemeinsam, &M::setThpVerlfErgebnisDokumentiertGemeinsam),
         "grund_kein_austausch_statt_gemeinsam",
         stepField(&M::thpVerlfGrundKeinAustauschStattGemeinsam, &M::setThpVerlfGrundKeinAustauschStattGemeinsam)},
        {"pat_behand_von_odr_wahr_anderer_klinik",
         "Wurde die Patientin / der Patient unmittelbar vor, während oder unmittelbar\n"
         "nach der Psychotherapie in einer psychiatrischen/psychosomatischen Klinik,\n"
         "Tagesklinik oder Rehabilitationsklinik behandelt?",
         stepField(&M::thpVerlfPatBehandVonOdrWahrAndererKlinik, &M::setThpVerlfPatBehandVonOdrWahrAndererKlinik),
         "austausch_entsprechenden_klinik", "Erfolgte ein Austausch mit der entsprechenden Klinik?",
         stepField(&M::thpVerlfAustauschEntsprechendenKlinik, &M::setThpVerlfAustauschEntsprechendenKlinik),
         "thp_verlf_austausch_entsprechenden_klinik", "dokumentiert_ergebnis_odr_klinik",
         stepField(&M::thpVerlfDokumentiertErgebnisOdrKlinik, &M::setThpVerlfDokumentiertErgebnisOdrKlinik),
         "grund_kein_austausch_statt_odr_klinik",
         stepField(&M::thpVerlfGrundKeinAustauschStattOdrKlinik, &M::setThpVerlfGrundKeinAustauschStattOdrKlinik)},
        {"anderen_medikation_mit_psychopharmaka",
         "Bestand bei der Patientin / dem Patienten während der Psychotherapie\n"
         "eine durch eine andere Ärztin / einen anderen Arzt verordnete\n"
         "begleitende Medikation mit Psychopharmaka?",
         stepField(&M::thpVerlfAnderenMedikationMitPsychopharmaka, &M::setThpVerlfAnderenMedikationMitPsychopharmaka),
         "austausch_mit_verordnenden_arztin", "Erfolgte ein Austausch mit der verordnenden Ärztin /dem Arzt?",
         stepField(&M::thpVerlfAustauschMitVerordnendenArztin, &M::setThpVerlfAustauschMitVerordnendenArztin),
         "thp_verlf_austausch_mit_verordnenden_arztin", "dokumentiert_ergebnis_psychopharmaka",
         stepField(&M::thpVerlfDokumentiertErgebnisPsychopharmaka, &M::setThpVerlfDokumentiertErgebnisPsychopharmaka),
         "grund_kein_austausch_statt_psychopharmaka",
         stepField(&M::thpVerlfGrundKeinAustauschStattPsychopharmaka,
                   &M::setThpVerlfGrundKeinAustauschStattPsychopharmaka)},
        {"nicht_arztliche_therapie_erhalten",
         "Hat die Patientin / der Patient während der Psychotherapie,\n"
         "aus psychotherapeutischer/ psychiatrischer Indikation,\n"
         "begleitende nicht-ärztliche Therapien erhalten?",
         stepField(&M::thpVerlfNichtArztlicheTherapieErhalten, &M::setThpVerlfNichtArztlicheTherapieErhalten),
         "austausch_mit_nicht_arztlich_mitbehand", "Erfolgte ein Austausch mit den nicht-ärztlichen Mitbehandelnden?",
         stepField(&M::thpVerlfAustauschMitNichtArztlichMitbehand, &M::setThpVerlfAustauschMitNichtArztlichMitbehand),
         "thp_verlf_austausch_mit_nicht_arztlich_mitbehand", "dokumentiert_ergebnis_mitbehand",
         stepField(&M::thpVerlfDokumentiertErgebnisMitbehand, &M::setThpVerlfDokumentiertErgebnisMitbehand),
         "grund_kein_austausch_statt_mitbehand",
         stepField(&M::thpVerlfGrundKeinAustauschStattMitbehand, &M::setThpVerlfGrundKeinAustauschStattMitbehand)},
        {"patient_sozialpsychiatrische_institut",
         "Wurde die Patientin / der Patient während der Psychotherapie durch sozialpsychiatrische\n"
         "bzw. psychosoziale Institutionen mitbetreut?",
         stepField(&M::thpVerlfPatientSozialpsychiatrischeInstitut,
                   &M::setThpVerlfPatientSozialpsychiatrischeInstitut),
         "austausch_mit_entsprech_institut", "Erfolgte ein Austausch mit den entsprechenden Institutionen?",
         stepField(&M::thpVerlfAustauschMitEntsprechInstitut, &M::setThpVerlfAustauschMitEntsprechInstitut),
         "thp_verlf_austausch_mit_entsprech_institut", "ergebnis_dokument_entsprech_institut",
         stepField(&M::thpVerlfErgebnisDokumentEntsprechInstitut, &M::setThpVerlfErgebnisDokumentEntsprechInstitut),
         "grund_kein_entsprech_institut",
         stepField(&M::thpVerlfGrundKeinEntsprechInstitut, &M::setThpVerlfGrundKeinEntsprechInstitut)},
        {"psychiatrische_hausliche",
         "Erhielt die Patientin / der Patient während der Psychotherapie psychiatrische häusliche\n"
         "Krankenpflege entsprechend der Häusliche Krankenpflege-Richtlinie?",
         stepField(&M::thpVerlfPsychiatrischeHausliche, &M::setThpVerlfPsychiatrischeHausliche),
         "psychiatrischen_hausliche_krankenpfleg",
         "Erfolgte ein Austausch mit psychiatrischen häusliche Krankenpflege?",
         stepField(&M::thpVerlfPsychiatrischenHauslicheKrankenpfleg,
                   &M::setThpVerlfPsychiatrischenHauslicheKrankenpfleg),
         "thp_verlf_psychiatrischen_hausliche_krankenpfleg", "ergebnis_dokument_hausliche_krankenpfleg",
         stepField(&M::thpVerlfErgebnisDokumentHauslicheKrankenpfleg,
                   &M::setThpVerlfErgebnisDokumentHauslicheKrankenpfleg),
         "grund_kein_ergebnis_dokumentiert",
         stepField(&M::thpVerlfGrundKeinErgebnisDokumentiert, &M::setThpVerlfGrundKeinErgebnisDokumentiert)},
    };
}

QList<ComboItem> grundItems()
{
    return comboItems(DocumentationFormStapeTherapieVerlauf2::getGrundCatalog());
}

// Where the exchange, result and reason rows of a group stand.
struct FollowUpPlaces
{
    StepCell exchangeLabel, exchangeInput, resultLabel, resultInput, reason;
};

QList<StepRow> followUpRows(const ProviderGroup &group, const FollowUpPlaces &at)
{
    const StepAnswer lead{leadPair, 1};
    const StepAnswer involved{group.involvement, 1};
    StepRow exchange = yesNoRow(0, 0, group.exchange, group.exchangeText, group.exchangeField)
                           .comment(group.commentKey)
                           .when({lead, involved});
    exchange.label = at.exchangeLabel;
    exchange.input = at.exchangeInput;
    StepRow result = yesNoRow(0, 0, group.result, "Wurde das Ergebnis dokumentiert?", group.resultField)
                         .when({lead, involved, {group.exchange, 1}});
    result.label = at.resultLabel;
    result.input = at.resultInput;
    return {exchange, result,
            choiceRow(at.reason, at.reason, group.reason, "Aus welchem Grund fand kein Austausch statt?", grundItems,
                      group.reasonField)
                .when({lead, involved, {group.exchange, 0}})};
}

// The lead question and the seven groups: the first group's follow-ups
// stand in the page's grid itself, those of the others in a block each.
QList<StepGrid> cooperationGrids()
{
    const StepRow lead = yesNoRow(0, 0, leadPair,
                                  "Waren für diese Patientin / diesen Patienten andere ärztliche oder nicht-ärztliche\n"
                                  "Leistungserbringer an der Behandlung beteiligt?",
                                  stepField(&M::thpVerlfAndereArztlicheBehandlung,
                                            &M::setThpVerlfAndereArztlicheBehandlung));
    StepGrid main{"cooperation_grid", {lead}};
    QList<StepGrid> blocks;
    const QList<ProviderGroup> groups = providerGroups();
    for (int i = 0; i < groups.size(); ++i) {
        const ProviderGroup &group = groups[i];
        const int gridRow = 2 + 2 * (i == 0 ? 0 : i + 1);
        main.rows.append(yesNoRow(gridRow, 0, group.involvement, group.involvementText, group.involvementField)
                             .when({{leadPair, 1}}));
        if (i == 0)
            main.rows.append(followUpRows(group, {{2, 2}, {2, 2}, {4, 2}, {4, 2}, {3, 2}}));
        else
            blocks.append({QString("group_grid_%1").arg(i + 1),
                           followUpRows(group, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0, 2}})});
    }
    return QList<StepGrid>{main} + blocks;
}

// The blocks of groups 2 to 7 and the lines between the groups.
QList<StepUnitRule> cooperationUnits()
{
    QList<StepUnitRule> units;
    const QList<ProviderGroup> groups = providerGroups();
    for (int i = 1; i < groups.size(); ++i)
        units.append({QString("group_block_%1").arg(i + 1), {{leadPair, 1}, {groups[i].involvement, 1}}});
    for (int line = 1; line <= 6; ++line)
        units.append({QString("line_%1").arg(line), {{leadPair, 1}}});
    return units;
}

} // namespace

DocumentationFormStapeTherapieVerlauf2::DocumentationFormStapeTherapieVerlauf2(DocumentationService *service,
                                                                               QWidget *parent)
    : DocumentationStepPage(service, parent)
    , ui(new Ui::DocumentationFormStapeTherapieVerlauf2)
{
    ui->setupUi(this);
    setFontWeight({"label"}, QFont::DemiBold);
    setupRows({ui->therapieverlauf2_form, ui->therapieverlauf2_form, "Therapieverlauf-2",
               stepField(&M::therapieverauf2Complete, &M::setTherapieverauf2Complete), false},
              cooperationGrids(), cooperationUnits());
    findChild<QLabel *>(leadPair + "_label")->setMinimumWidth(599);
}

DocumentationFormStapeTherapieVerlauf2::~DocumentationFormStapeTherapieVerlauf2() = default;

QMap<int, QString> DocumentationFormStapeTherapieVerlauf2::getGrundCatalog()
{
    static const QMap<int, QString> catalog = {
        {1, "Leistungserbringer konnte nicht erreicht werden"},
        {2, "Patientin/Patient lehnte ab"},
        {8, "anderer Grund"},
    };
    return catalog;
}

QString DocumentationFormStapeTherapieVerlauf2::getGrundLabel(int code)
{
    return getGrundCatalog().value(code);
}

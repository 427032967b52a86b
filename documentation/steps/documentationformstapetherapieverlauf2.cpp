/*
 * Builds one long grid in which a lead question opens seven groups of questions, each with the
 * same four rows. A table holds the texts, names and model fields of each group; groupRows turns
 * an entry into rows with display rules, and groupRow gives the grid line where it starts. The
 * base class then builds, loads, rates and saves the rows. The names in the table also serve as
 * keys for the rules and as stems of the cell names which the constructor looks up for indenting,
 * so they have to agree in all these places.
 */
#include "documentationformstapetherapieverlauf2.h"
#include "ui_documentationformstapetherapieverlauf2.h"

#include <QLayout>

namespace {

using M = DocumentationModel;

// Name of the lead question's radio pair. The rule of each group row and each separating line
// refers to it, so one "Nein" here closes the whole page below the question.
const QString leadPair = "andere_arztliche_behandlung";
// Left margin, in pixels, of the cells that hold a group's follow-up questions.
constexpr int followUpIndent = 20;

// One kind of provider: was the patient treated by one, was there an
// exchange (with the comment key beside it), was its result documented, or
// why was there none.
struct ProviderGroup
{
    // The entries in providerGroups are filled in by position, so the order of these members
    // matters: swapping two strings would still compile but send texts and names to the wrong
    // rows. This first one names the radio pair whose "Ja" opens the other three rows.
    QString involvement;
    QString involvementText;
    StepField involvementField;
    // Radio pair with two roles: "Ja" opens the question about the result, "Nein" the reason.
    // While it is unanswered, both stay hidden.
    QString exchange;
    QString exchangeText;
    StepField exchangeField;
    // Stem of the comment button's object name, to which buildRow adds "_cmt_field". In each group
    // it is the exchange name with "thp_verlf_" in front, not the bare pair name.
    QString commentKey;
    QString result;
    StepField resultField;
    // Name of the combo itself; its cell gets the same name with "_row" added.
    QString reason;
    StepField reasonField;
};

// The position in this list decides the place in the grid, and every name must be unique on the
// page, because a second pair of the same name would replace the first in the rule lookup. Some
// names mislead: "ergebnis_dokument_hausliche_krankenpfleg_gemeinsam" belongs to the specialists
// of the second group, not to home nursing, and "grund_kein_ergebnis_dokumentiert" in the last
// group holds the reason why no exchange took place, not why a result was not documented.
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
         "Wurde die Patientin / der Patient während der Psychotherapie durch eine Fachärztin / einen "
         "Facharzt für Psychiatrie und Psychotherapie/Psychosomatische Medizin und "
         "Psychotherapie/Nervenheilkunde/Neurologie/Neurologie und Psychiatrie mitbehandelt?",
         stepField(&M::thpVerlfPatientGemeinsamBehandelt, &M::setThpVerlfPatientGemeinsamBehandelt),
         "austausch_facharztin", "Erfolgte ein Austausch mit der Fachärztin / dem Facharzt?",
         stepField(&M::thpVerlfAustauschFacharztin, &M::setThpVerlfAustauschFacharztin),
         "thp_verlf_austausch_facharztin", "ergebnis_dokument_hausliche_krankenpfleg_gemeinsam",
         stepField(&M::thpVerlfErgebnisDokumentiertGemeinsam, &M::setThpVerlfErgebnisDokumentiertGemeinsam),
         "grund_kein_austausch_statt_gemeinsam",
         stepField(&M::thpVerlfGrundKeinAustauschStattGemeinsam, &M::setThpVerlfGrundKeinAustauschStattGemeinsam)},
        {"pat_behand_von_odr_wahr_anderer_klinik",
         "Wurde die Patientin / der Patient unmittelbar vor, während oder unmittelbar "
         "nach der Psychotherapie in einer psychiatrischen/psychosomatischen Klinik, "
         "Tagesklinik oder Rehabilitationsklinik behandelt?",
         stepField(&M::thpVerlfPatBehandVonOdrWahrAndererKlinik, &M::setThpVerlfPatBehandVonOdrWahrAndererKlinik),
         "austausch_entsprechenden_klinik", "Erfolgte ein Austausch mit der entsprechenden Klinik?",
         stepField(&M::thpVerlfAustauschEntsprechendenKlinik, &M::setThpVerlfAustauschEntsprechendenKlinik),
         "thp_verlf_austausch_entsprechenden_klinik", "dokumentiert_ergebnis_odr_klinik",
         stepField(&M::thpVerlfDokumentiertErgebnisOdrKlinik, &M::setThpVerlfDokumentiertErgebnisOdrKlinik),
         "grund_kein_austausch_statt_odr_klinik",
         stepField(&M::thpVerlfGrundKeinAustauschStattOdrKlinik, &M::setThpVerlfGrundKeinAustauschStattOdrKlinik)},
        {"anderen_medikation_mit_psychopharmaka",
         "Bestand bei der Patientin / dem Patienten während der Psychotherapie "
         "eine durch eine andere Ärztin / einen anderen Arzt verordnete "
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
         "Hat die Patientin / der Patient während der Psychotherapie, "
         "aus psychotherapeutischer/ psychiatrischer Indikation, "
         "begleitende nicht-ärztliche Therapien erhalten?",
         stepField(&M::thpVerlfNichtArztlicheTherapieErhalten, &M::setThpVerlfNichtArztlicheTherapieErhalten),
         "austausch_mit_nicht_arztlich_mitbehand", "Erfolgte ein Austausch mit den nicht-ärztlichen Mitbehandelnden?",
         stepField(&M::thpVerlfAustauschMitNichtArztlichMitbehand, &M::setThpVerlfAustauschMitNichtArztlichMitbehand),
         "thp_verlf_austausch_mit_nicht_arztlich_mitbehand", "dokumentiert_ergebnis_mitbehand",
         stepField(&M::thpVerlfDokumentiertErgebnisMitbehand, &M::setThpVerlfDokumentiertErgebnisMitbehand),
         "grund_kein_austausch_statt_mitbehand",
         stepField(&M::thpVerlfGrundKeinAustauschStattMitbehand, &M::setThpVerlfGrundKeinAustauschStattMitbehand)},
        {"patient_sozialpsychiatrische_institut",
         "Wurde die Patientin / der Patient während der Psychotherapie durch sozialpsychiatrische "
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
         "Erhielt die Patientin / der Patient während der Psychotherapie psychiatrische häusliche "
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

// The rows of a group in the page's grid from gridRow on: its question, and
// below it the exchange, its result and the reason there was none. The
// questions stand in column 0, their answers in column 1.
QList<StepRow> groupRows(const ProviderGroup &group, int gridRow)
{
    // Each row repeats all conditions above it instead of only the nearest one. A hidden radio
    // keeps its check mark, so with just the nearest condition the result row would stay open
    // after the lead question changes to "Nein". With lead, involvement and exchange all "Ja", the
    // first three rows show; changing the exchange to "Nein" swaps the result for the reason.
    const StepAnswer lead{leadPair, 1};
    const StepAnswer involved{group.involvement, 1};
    return {
        yesNoRow(gridRow, 0, group.involvement, group.involvementText, group.involvementField).when({lead}),
        yesNoRow(gridRow + 1, 0, group.exchange, group.exchangeText, group.exchangeField)
            .comment(group.commentKey)
            .when({lead, involved}),
        yesNoRow(gridRow + 2, 0, group.result, "Wurde das Ergebnis dokumentiert?", group.resultField)
            .when({lead, involved, {group.exchange, 1}}),
        choiceRow({gridRow + 3, 0}, {gridRow + 3, 0}, group.reason, "Aus welchem Grund fand kein Austausch statt?",
                  grundItems, group.reasonField)
            .when({lead, involved, {group.exchange, 0}}),
    };
}

// Where the rows of a group start in the grid: after the lead question, each
// group takes four rows and a line.
int groupRow(int group)
{
    // Group 0 fills grid rows 2 to 5 and leaves row 6 free, group 1 starts at 7, and group 6 fills
    // 32 to 35. The factor must grow if groupRows ever returns rows for more than four grid lines,
    // or groups would overlap.
    return 2 + 5 * group;
}

// The lead question and the seven groups.
QList<StepGrid> cooperationGrids()
{
    const StepRow lead = yesNoRow(0, 0, leadPair,
                                  "Waren für diese Patientin / diesen Patienten andere ärztliche oder nicht-ärztliche "
                                  "Leistungserbringer an der Behandlung beteiligt?",
                                  stepField(&M::thpVerlfAndereArztlicheBehandlung,
                                            &M::setThpVerlfAndereArztlicheBehandlung));
    // The name must match a grid layout in the form, as setupRows looks it up there. The lead
    // question takes grid row 0.
    StepGrid grid{"cooperation_grid", {lead}};
    const QList<ProviderGroup> groups = providerGroups();
    // The list index is the group number, so reordering providerGroups moves the groups on the
    // page without any other change.
    for (int i = 0; i < groups.size(); ++i)
        grid.rows.append(groupRows(groups[i], groupRow(i)));
    return {grid};
}

// The lines between the groups.
QList<StepUnitRule> cooperationUnits()
{
    QList<StepUnitRule> units;
    // Seven groups need six lines between them. The widgets "line_1" to "line_6" are looked up by
    // name, so a further group needs another line widget under the next name and a higher bound
    // here. The lines follow the lead question alone and not the involvement answers, since the
    // group questions they separate stay visible whatever is answered there.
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
    // The form is passed twice: once as the part that is rated and cleaned, once as the area where
    // the service sets up the comment buttons.
    setupRows({ui->therapieverlauf2_form, ui->therapieverlauf2_form, "Therapieverlauf-2",
               stepField(&M::therapieverauf2Complete, &M::setTherapieverauf2Complete), false},
              cooperationGrids(), cooperationUnits());
    // The follow-ups of a group stand indented below its question.
    for (const ProviderGroup &group : providerGroups()) {
        // The suffixes are those buildRow gives its cells. Exchange and result have their text in
        // a cell of its own, hence "_question"; the reason shares one cell with its combo, hence
        // "_row". Moving a row's input into or out of its label's cell changes that name, and the
        // lookup here would return null. This has to run after setupRows, which creates the cells.
        for (const QString &cell : {group.exchange + "_question", group.result + "_question", group.reason + "_row"})
            findChild<QWidget *>(cell)->layout()->setContentsMargins(followUpIndent, 0, 0, 0);
    }
}

// Stands in the source file because deleting the form through unique_ptr needs the complete Ui
// class, which the header only declares.
DocumentationFormStapeTherapieVerlauf2::~DocumentationFormStapeTherapieVerlauf2() = default;

// Static, so that the labels can be had without a page. The map is built on the first call, and
// later calls return cheap copies that share its data. The codes are not consecutive, so a code
// must not be taken for a position in the list.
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
    // A code missing from the catalog, such as 3, gives an empty string, and nothing is added to
    // the map.
    return getGrundCatalog().value(code);
}

/*
 * Describes the closing page as data: each row names its question, its place in a grid and the
 * getter and setter that tie it to the case. verlaufRows and anschlussRows each start with a
 * yes/no question, and all but one of the other rows depend on its answer through when. The
 * constructor sets up the form and hands both lists to setupRows in the base class, along with the
 * field for the step's completeness. The catalog of reasons serves the choice row here and callers
 * that want the text of a code.
 */
#include "documentationformstapeabschlussphase.h"
#include "ui_documentationformstapeabschlussphase.h"

namespace {

using M = DocumentationModel;

// Handed to choiceRow as a function; the catalog stays the one source of codes and texts.
QList<ComboItem> grundItems()
{
    return comboItems(DocumentationFormStapeAbschlussphase::getGrundCatalog());
}

// With the first question answered 1, the conditions of the questions in rows 1, 3 and 4 are met
// and the reason in row 2 is ruled out; with 0 it is the other way round. Each date carries two
// conditions, the review itself and a yes to the question in its own row, so after a review
// without adjusted goals (abschluss_sofern_pat_therap_angepasst at 0) the date in row 4 does not
// apply.
QList<StepRow> verlaufRows()
{
    // The key must match the name of the first row letter for letter, because a condition refers
    // to its question by that string and no compiler checks it.
    const StepAnswer reviewed{"abschluss_pat_indiv_therap_verlf", 1};
    // Getter and setter in a stepField must belong to the same property. A mixed pair of equal
    // types would still compile and put one question's answer into another's field.
    return {
        yesNoRow(0, 0, "abschluss_pat_indiv_therap_verlf", "Wurde der patientenindividuelle Therapieverlauf überprüft?",
                 stepField(&M::abschlussPatIndivTherapVerlf, &M::setAbschlussPatIndivTherapVerlf))
            .comment("abschluss_pat_indiv_therap_verlf"),
        yesNoRow(1, 0, "abschluss_indiv_behand_relev",
                 "Wurden die für diesen individuellen Behandlungsfall relevanten Aspekte überprüft?",
                 stepField(&M::abschlussIndivBehandRelev, &M::setAbschlussIndivBehandRelev))
            .when({reviewed}),
        performedOnRow({1, 2}, "abschluss_indiv_behand_relev_datum",
                       stepField(&M::abschlussIndivBehandRelevDatum, &M::setAbschlussIndivBehandRelevDatum))
            .when({reviewed, {"abschluss_indiv_behand_relev", 1}}),
        choiceRow({2, 0}, {2, 1, 2}, "abschluss_grund_pat_indiv_therap",
                  "Aus welchem Grund wurde der patientenindividuelle Therapieverlauf nicht überprüft?", grundItems,
                  stepField(&M::abschlussGrundPatIndivTherap, &M::setAbschlussGrundPatIndivTherap))
            .when({{"abschluss_pat_indiv_therap_verlf", 0}}),
        yesNoRow(3, 0, "abschluss_pat_indiv_therap_erreicht",
                 "Wurde überprüft, ob die patientenindividuellen Therapieziele erreicht wurden?",
                 stepField(&M::abschlussPatIndivTherapErreicht, &M::setAbschlussPatIndivTherapErreicht))
            .when({reviewed}),
        performedOnRow({3, 2}, "abschluss_pat_indiv_therap_erreicht_datum",
                       stepField(&M::abschlussPatIndivTherapErreichtDatum, &M::setAbschlussPatIndivTherapErreichtDatum))
            .when({reviewed, {"abschluss_pat_indiv_therap_erreicht", 1}}),
        yesNoRow(4, 0, "abschluss_sofern_pat_therap_angepasst",
                 "Wurden, sofern erforderlich, die patientenindividuellen Therapieziele angepasst?",
                 stepField(&M::abschlussSofernPatTherapAngepasst, &M::setAbschlussSofernPatTherapAngepasst))
            .when({reviewed}),
        performedOnRow({4, 2}, "abschluss_sofern_pat_therap_angepasst_datum",
                       stepField(&M::abschlussSofernPatTherapAngepasstDatum,
                                 &M::setAbschlussSofernPatTherapAngepasstDatum))
            .when({reviewed, {"abschluss_sofern_pat_therap_angepasst", 1}}),
    };
}

// Rows 1 to 6 ask about one kind of follow-up each and hang on the need for follow-up measures in
// row 0. The date in row 7 has no condition, so it applies whether that need is answered yes or
// no.
QList<StepRow> anschlussRows()
{
    const StepAnswer needed{"abschluss_individ_behand_notwend_ansch", 1};
    return {
        yesNoRow(0, 0, "abschluss_individ_behand_notwend_ansch",
                 "Besteht im individuellen Behandlungsfall die Notwendigkeit anschließender Maßnahmen, um das "
                 "Behandlungsergebnis abzusichern?",
                 stepField(&M::abschlussIndividBehandNotwendAnsch, &M::setAbschlussIndividBehandNotwendAnsch))
            .comment("abschluss_individ_behand_notwend_ansch"),
        yesNoRow(1, 0, "abschluss_erf_psypeut_gesprch",
                 "Wurde die Erforderlichkeit einer weiteren Betreuung mittels eines psychotherapeutischen "
                 "Gespräches geprüft?",
                 stepField(&M::abschlussErfPsypeutGesprch, &M::setAbschlussErfPsypeutGesprch))
            .when({needed}),
        yesNoRow(2, 0, "abschluss_erf_ansch_rezidivprophylaxe",
                 "Wurde die Erforderlichkeit einer anschließenden Rezidivprophylaxe gemäß § 14 Abs. 2 ff. "
                 "Psychotherapie-Richtlinie geprüft?",
                 stepField(&M::abschlussErfAnschRezidivprophylaxe, &M::setAbschlussErfAnschRezidivprophylaxe))
            .when({needed}),
        yesNoRow(3, 0, "abschluss_erf_ansch_weiterbehand_fach",
                 "Wurde die Erforderlichkeit einer anschließenden Weiterbehandlung durch Fachärztinnen und "
                 "Fachärzte geprüft?",
                 stepField(&M::abschlussErfAnschWeiterbehandFach, &M::setAbschlussErfAnschWeiterbehandFach))
            .when({needed}),
        yesNoRow(4, 0, "abschluss_erf_ansch_nichtarzt_ehandelnde",
                 "Wurde die Erforderlichkeit einer anschließenden Behandlung durch nicht-ärztliche Behandelnde "
                 "geprüft?",
                 stepField(&M::abschlussErfAnschNichtarztEhandelnde, &M::setAbschlussErfAnschNichtarztEhandelnde))
            .when({needed}),
        yesNoRow(5, 0, "abschluss_erf_ansch_vers_sozialpsy",
                 "Wurde die Erforderlichkeit einer anschließenden Versorgung durch sozialpsychiatrische bzw. "
                 "psychosoziale Institutionen geprüft?",
                 stepField(&M::abschlussErfAnschVersSozialpsy, &M::setAbschlussErfAnschVersSozialpsy))
            .when({needed}),
        yesNoRow(6, 0, "abschluss_erf_ansch_stat_leistbring",
                 "Wurde die Erforderlichkeit einer anschließenden Behandlung durch (teil-)stationäre "
                 "Leistungserbringer geprüft?",
                 stepField(&M::abschlussErfAnschStatLeistbring, &M::setAbschlussErfAnschStatLeistbring))
            .when({needed}),
        dateRow({7, 0}, {7, 1}, "abschluss_erf_uberpruf_pat_indiv_therap_datum",
                "Erhebungsdatum des Ergebnisses und der Überprüfung der patientenindividuellen "
                "Therapiezielerreichung",
                stepField(&M::abschlussErfUberprufPatIndivTherapDatum, &M::setAbschlussErfUberprufPatIndivTherapDatum)),
    };
}

} // namespace

DocumentationFormStapeAbschlussphase::DocumentationFormStapeAbschlussphase(DocumentationService *service,
                                                                           QWidget *parent)
    : DocumentationStepPage(service, parent)
    , ui(new Ui::DocumentationFormStapeAbschlussphase)
{
    // The pointers in ui are set here, so this must come before the form's widgets are passed to
    // setupRows.
    ui->setupUi(this);
    setFontWeight({"label"}, QFont::DemiBold);
    // Each list goes to the grid of that name. The final false is the setting that the page for
    // Anfangsphase-1 turns on to keep the case's answer where a question is left unanswered.
    setupRows({ui->abschlussphase_form, ui->abschlussphase_form, "Abschlussphase",
               stepField(&M::abschlussphaseComplete, &M::setAbschlussphaseComplete), false},
              {{"verlauf_grid", verlaufRows()}, {"anschluss_grid", anschlussRows()}});
}

DocumentationFormStapeAbschlussphase::~DocumentationFormStapeAbschlussphase() = default;

// The codes jump from 2 to 8, so they are keys and not positions; QMap keeps them in ascending
// order, which puts the other reason last.
QMap<int, QString> DocumentationFormStapeAbschlussphase::getGrundCatalog()
{
    static const QMap<int, QString> catalog = {
        {1, "Therapieabbruch durch Patientin/Patienten"},
        {2, "Therapieabbruch durch Psychotherapeutin/Psychotherapeut"},
        {8, "anderer Grund"},
    };
    return catalog;
}

// A code outside the catalog, such as 3, gives an empty string and not an error.
QString DocumentationFormStapeAbschlussphase::getGrundLabel(int code)
{
    return getGrundCatalog().value(code);
}

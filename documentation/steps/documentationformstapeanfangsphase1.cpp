/*
 * Lists thirteen unconditional yes/no questions and passes them to setupRows in the base class,
 * which gets the case field for the step's completeness in the same call. Each row carries three
 * separate names, that of its radio pair, that of its label and the key of its comments, next to
 * the getter and setter of the answer. The rows contain no logic and none refers to another, so a
 * question can be reworded without touching the rest.
 */
#include "documentationformstapeanfangsphase1.h"
#include "ui_documentationformstapeanfangsphase1.h"

namespace {

using M = DocumentationModel;

// Row by row: the question (label object name, radio pair, text), its
// comment key and its answer in the case.
QList<StepRow> questions()
{
    // The three names of a row follow different patterns and must each be given. Row 0 has the
    // radio pair symptomatik_erfasst, the label label_6 and the comment key
    // anfangsphase_symptomatik_erfasst; row 2 has label_2, so label numbers do not give the
    // position. The first argument does, and it runs from 0 to 12 without a gap. A comment key
    // must stay as it is once comments are stored under it, or they would no longer be found.
    return {
        yesNoRow(0, 0, "symptomatik_erfasst", "Wurde die Symptomatik erfasst?",
                 stepField(&M::anfangsphaseSymptomatikErfasst, &M::setAnfangsphaseSymptomatikErfasst))
            .labelled("label_6")
            .comment("anfangsphase_symptomatik_erfasst"),
        yesNoRow(1, 0, "biographische_erfasst", "Wurde die biographische Anamnese erfasst?",
                 stepField(&M::anfangsphaseBiographischeErfasst, &M::setAnfangsphaseBiographischeErfasst))
            .labelled("label_8")
            .comment("anfangsphase_biographische_erfasst"),
        yesNoRow(2, 0, "komorbiditaten_psychische", "Wurde abgeklärt, ob psychische Komorbiditäten vorliegen?",
                 stepField(&M::anfangsphaseKomorbiditatenPsychische, &M::setAnfangsphaseKomorbiditatenPsychische))
            .labelled("label_2")
            .comment("anfangsphase_komorbiditaten_psychische"),
        // The comments of this question are stored under this misspelt key.
        yesNoRow(3, 0, "komorbiditaten_somatische", "Wurde abgeklärt, ob somatische Komorbiditäten vorliegen?",
                 stepField(&M::anfangsphaseKomorbiditatenSomatische, &M::setAnfangsphaseKomorbiditatenSomatische))
            .labelled("label_3")
            .comment("kanfangsphase_omorbiditaten_somatische"),
        yesNoRow(4, 0, "medikamentenanamnese_erfasst", "Wurde die Medikamentenanamnese erfasst?",
                 stepField(&M::anfangsphaseMedikamentenanamneseErfasst,
                           &M::setAnfangsphaseMedikamentenanamneseErfasst))
            .labelled("label_4")
            .comment("anfangsphase_medikamentenanamnese_erfasst"),
        yesNoRow(5, 0, "behandlungsgeschichte_erfasst", "Wurde die Behandlungsgeschichte erfasst?",
                 stepField(&M::anfangsphaseBehandlungsgeschichteErfasst,
                           &M::setAnfangsphaseBehandlungsgeschichteErfasst))
            .labelled("label_5")
            .comment("anfangsphase_behandlungsgeschichte_erfasst"),
        yesNoRow(6, 0, "einschrankungen_funktionale", "Wurde abgeklärt, ob funktionale Einschränkungen vorliegen?",
                 stepField(&M::anfangsphaseEinschrankungenFunktionale, &M::setAnfangsphaseEinschrankungenFunktionale))
            .labelled("label_7")
            .comment("anfangsphase_einschrankungen_funktionale"),
        yesNoRow(7, 0, "gesundheitsbezogene_erfasst", "Wurde die gesundheitsbezogene Lebensqualität erfasst?",
                 stepField(&M::anfangsphaseGesundheitsbezogeneErfasst, &M::setAnfangsphaseGesundheitsbezogeneErfasst))
            .labelled("label_9")
            .comment("anfangsphase_gesundheitsbezogene_erfasst"),
        yesNoRow(8, 0, "substanzmissbrauch_vorliegt", "Wurde abgeklärt, ob ein Substanzmissbrauch vorliegt?",
                 stepField(&M::anfangsphaseSubstanzmissbrauchVorliegt, &M::setAnfangsphaseSubstanzmissbrauchVorliegt))
            .labelled("label_10")
            .comment("anfangsphase_substanzmissbrauch_vorliegt"),
        yesNoRow(9, 0, "suizidalitat_vorliegt", "Wurde abgeklärt, ob eine Suizidalität vorliegt?",
                 stepField(&M::anfangsphaseSuizidalitatVorliegt, &M::setAnfangsphaseSuizidalitatVorliegt))
            .labelled("label_11")
            .comment("anfangsphase_suizidalitat_vorliegt"),
        yesNoRow(10, 0, "therapiemotivation_abgeklart",
                 "Wurde die Therapiemotivation der Patientin / des Patienten abgeklärt?",
                 stepField(&M::anfangsphaseTherapiemotivationAbgeklart,
                           &M::setAnfangsphaseTherapiemotivationAbgeklart))
            .labelled("label_12")
            .comment("anfangsphase_therapiemotivation_abgeklart"),
        yesNoRow(11, 0, "passung_abgeklart",
                 "Wurde die Passung zwischen Patientin/Patient und Psychotherapeutin/Psychotherapeut abgeklärt?",
                 stepField(&M::anfangsphasePassungAbgeklart, &M::setAnfangsphasePassungAbgeklart))
            .labelled("label_13")
            .comment("anfangsphase_passung_abgeklart"),
        yesNoRow(12, 0, "diagnostik_durchgefuhrt", "Wurde eine verfahrensspezifische weitere Diagnostik durchgeführt?",
                 stepField(&M::anfangsphaseDiagnostikDurchgefuhrt, &M::setAnfangsphaseDiagnostikDurchgefuhrt))
            .labelled("label_14")
            .comment("anfangsphase_diagnostik_durchgefuhrt"),
    };
}

} // namespace

// The service goes to the base class, whose refreshCommentButtons this class makes public; every
// row here has a comment key. parent is the usual Qt owner and may be null.
DocumentationFormStapeAnfangsphase1::DocumentationFormStapeAnfangsphase1(DocumentationService *service,
                                                                         QWidget *parent)
    : DocumentationStepPage(service, parent)
    , ui(new Ui::DocumentationFormStapeAnfangsphase1)
{
    // Creates the form's widgets and fills the ui pointers; setupRows below needs both
    // anfangsphase1_form and form_container from it.
    ui->setupUi(this);
    // This runs before setupRows, and its name is none of the labels that the rows carry, label_2
    // to label_14.
    setFontWeight({"label"}, QFont::DemiBold);
    // A question left unanswered keeps the case's answer: the pair cannot be
    // unchecked on this page.
    setupRows({ui->anfangsphase1_form, ui->form_container, "Anfangsphase-1",
               stepField(&M::anfangsphase1Complete, &M::setAnfangsphase1Complete), true},
              {{"form_grid", questions()}});
}

// Has to stand in this file: deleting the Ui object needs its full class, which the header only
// declares.
DocumentationFormStapeAnfangsphase1::~DocumentationFormStapeAnfangsphase1() = default;

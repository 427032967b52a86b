/*
 * Describes the second assessment page as three lists of rows, one for each grid, and hands them
 * to setupRows in the base class. Conditions tie the rows together by question name, even across
 * grids: the test question stands alone in testverfahren_grid, while its follow-ups stand in
 * diagnostik_grid. No row has a comment key, and the base class gets no service.
 */
#include "documentationformstapeanfangsphase2.h"
#include "ui_documentationformstapeanfangsphase2.h"

namespace {

using M = DocumentationModel;

// The psychodiagnostic test question with its follow-ups.
QList<StepRow> testverfahrenRows()
{
    // The name given here is the one that the conditions in diagnostikRows refer to, so both must
    // be changed together.
    return {yesNoRow(0, 0, "psychodiagnostisches_testverfahren",
                     "Wurde ein, dem individuellen Behandlungsfall angemessenes, psychodiagnostisches "
                     "Testverfahren durchgeführt? Fremd- und/oder Selbstbeurteilung",
                     stepField(&M::anfangsphasePsychodiagnostischesTestverfahren,
                               &M::setAnfangsphasePsychodiagnostischesTestverfahren))};
}

// A yes to the test question admits the two questions on the kind of test, a no the reason
// instead. If the standardised test is then answered yes and the psychometric one no, the
// conditions of the date in row 1 hold and those of the date in row 2 do not. The interview in row
// 3 has no condition and applies whatever was said about tests; its yes leads to a date, its no to
// a reason in row 4.
QList<StepRow> diagnostikRows()
{
    // The dates in rows 1 and 2 list this next to their own question's yes, so that a yes there
    // does not count on its own once the test question says no.
    const StepAnswer testYes{"psychodiagnostisches_testverfahren", 1};
    const StepAnswer interviewYes{"standardisiertes_klinisches_interview", 1};
    return {
        choiceRow({0, 0, 2}, {0, 2}, "grund_psychodiagnostisches_testverfahren",
                  "Aus welchem Grund wurde kein psychodiagnostisches Testverfahren durchgeführt?", testverfahrenGrundItems,
                  stepField(&M::anfangsphaseGrundKeinPsychodiagnostischesTestverfahren,
                            &M::setAnfangsphaseGrundKeinPsychodiagnostischesTestverfahren))
            .when({{"psychodiagnostisches_testverfahren", 0}}),
        yesNoRow(1, 0, "standardisiertes_testverfahren", "Wurde ein standardisiertes Testverfahren durchgeführt?",
                 stepField(&M::anfangsphaseStandardisiertesTestverfahren,
                           &M::setAnfangsphaseStandardisiertesTestverfahren))
            .when({testYes}),
        performedOnRow({1, 2}, "standardisiertes_testverfahren_datum_durchfuhrung",
                       stepField(&M::anfangsphaseStandardisiertesTestverfahrenDatumDurchfuhrung,
                                 &M::setAnfangsphaseStandardisiertesTestverfahrenDatumDurchfuhrung))
            .when({testYes, {"standardisiertes_testverfahren", 1}}),
        yesNoRow(2, 0, "psychometrisches_testverfahren", "Wurde ein psychometrisches Testverfahren durchgeführt?",
                 stepField(&M::anfangsphasePsychometrischesTestverfahren,
                           &M::setAnfangsphasePsychometrischesTestverfahren))
            .when({testYes}),
        performedOnRow({2, 2}, "psychometrisches_testverfahren_datum_durchfuhrung",
                       stepField(&M::anfangsphasePsychometrischesTestverfahrenDatumDurchfuhrung,
                                 &M::setAnfangsphasePsychometrischesTestverfahrenDatumDurchfuhrung))
            .when({testYes, {"psychometrisches_testverfahren", 1}}),
        yesNoRow(3, 0, "standardisiertes_klinisches_interview",
                 "Wurde ein standardisiertes/strukturiertes klinisches Interview durchgeführt?",
                 stepField(&M::anfangsphaseStandardisiertesKlinischesInterview,
                           &M::setAnfangsphaseStandardisiertesKlinischesInterview)),
        performedOnRow({3, 2}, "standardisiertes_klinisches_interview_datum_durchfuhrung",
                       stepField(&M::anfangsphaseStandardKlinischesInterviewDatumDurchfuhrung,
                                 &M::setAnfangsphaseStandardKlinischesInterviewDatumDurchfuhrung))
            .when({interviewYes}),
        choiceRow({4, 0, 2}, {4, 2}, "grund_standardisiertes_klinisches_interview",
                  "Aus welchem Grund wurde kein standardisiertes/strukturiertes klinisches Interview durchgeführt?",
                  interviewGrundItems,
                  stepField(&M::anfangsphaseGrundKeinStandardisiertesKlinischesInterview,
                            &M::setAnfangsphaseGrundKeinStandardisiertesKlinischesInterview))
            .when({{"standardisiertes_klinisches_interview", 0}}),
    };
}

// Whether goals were written down makes sense as a question once goals were agreed, so row 1
// depends on a yes in row 0.
QList<StepRow> therapiezieleRows()
{
    return {
        yesNoRow(0, 0, "therapieziele_anfangsphase",
                 "Wurden in der Anfangsphase der Behandlung patientenindividuelle Therapieziele vereinbart?",
                 stepField(&M::anfangsphaseTherapiezieleAnfangsphase, &M::setAnfangsphaseTherapiezieleAnfangsphase)),
        yesNoRow(1, 0, "patienten_therapieziele_dokumentiert",
                 "Wurden die patientenindividuellen Therapieziele in der Patientenakte dokumentiert?",
                 stepField(&M::anfangsphasePatientenTherapiezieleDokumentiert,
                           &M::setAnfangsphasePatientenTherapiezieleDokumentiert))
            .when({{"therapieziele_anfangsphase", 1}}),
    };
}

} // namespace

// Passes nullptr where the pages with comment keys pass a service, and therefore takes just a
// parent.
DocumentationFormStapeAnfangsphase2::DocumentationFormStapeAnfangsphase2(QWidget *parent)
    : DocumentationStepPage(nullptr, parent)
    , ui(new Ui::DocumentationFormStapeAnfangsphase2)
{
    ui->setupUi(this);
    setFontWeight({"label", "label_therapieziele"}, QFont::DemiBold);
    // The lists are matched to the grids by name, so a grid renamed in the form must be renamed
    // here too. The last argument is false, whereas Anfangsphase-1 passes true to keep the case's
    // answer when a question is left open.
    setupRows({ui->anfangsphase2_form, nullptr, "Anfangsphase-2",
               stepField(&M::anfangsphase2Complete, &M::setAnfangsphase2Complete), false},
              {{"testverfahren_grid", testverfahrenRows()},
               {"diagnostik_grid", diagnostikRows()},
               {"therapieziele_grid", therapiezieleRows()}});
}

DocumentationFormStapeAnfangsphase2::~DocumentationFormStapeAnfangsphase2() = default;

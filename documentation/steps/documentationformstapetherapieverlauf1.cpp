/*
 * Describes one grid of review questions in which an answer opens the date or the reason that
 * belongs to it. The whole page is data: reviewRows lists the rows with their model fields and
 * display rules, and the base class builds, loads, rates and saves them without any override here.
 * A rule names a question by its pair name and an answer by 1 for "Ja" or 0 for "Nein". The page
 * has no service and no comment area, so it sets up no comment buttons.
 */
#include "documentationformstapetherapieverlauf1.h"
#include "ui_documentationformstapetherapieverlauf1.h"

namespace {

using M = DocumentationModel;

// The first number of each row is its line in the grid: the question starts in column 0 and its
// date stands in column 2. A row opened by "Nein" asks for the reason instead. A question not yet
// answered opens neither, because a rule needs the matching radio to be checked. The pair names in
// the rules must match the row names exactly, as the base class looks them up by string.
QList<StepRow> reviewRows()
{
    // Grid rows 5 and 6 depend on this answer, and their dates on it and on their own question.
    // The dates must repeat it, since hiding a question does not uncheck its radio: after test
    // "Ja" and standardised test "Ja", switching the first to "Nein" hides the second question
    // while its "Ja" stays checked, and only the repeated condition hides the date too.
    const StepAnswer testYes{"psychodiagnostischestest_durchgefuhrt", 1};
    const StepAnswer interviewYes{"standard_klinisches_interview_durch", 1};
    StepRow testQuestion = yesNoRow(3, 0, "psychodiagnostischestest_durchgefuhrt",
                                    "Wurde, im Therapieverlauf, ein, dem individuellen Behandlungsfall angemessenes,\n"
                                    "psychodiagnostisches Testverfahren durchgeführt? ",
                                    stepField(&M::thpVerlfSychodiagnostischestestDurchgefuhrt,
                                              &M::setThpVerlfSychodiagnostischestestDurchgefuhrt));
    // The trailing space reaches only the button's text. The object name is built from the pair
    // name, so rules and lookups are not affected.
    testQuestion.yesText = "Ja ";
    return {
        yesNoRow(0, 0, "dimensionen_uberpruft",
                 "Wurden die für diesen individuellen Behandlungsfall relevanten Aspekte überprüft?",
                 stepField(&M::thpVerlfDimensionenUberpruft, &M::setThpVerlfDimensionenUberpruft)),
        performedOnRow({0, 2}, "dimensionen_uberpruft_datum",
                       stepField(&M::thpVerlfDimensionenUberpruftDatum, &M::setThpVerlfDimensionenUberpruftDatum))
            .when({{"dimensionen_uberpruft", 1}}),
        yesNoRow(1, 0, "therapieziele_uberpruft",
                 "Wurde überprüft, ob die patientenindividuellen Therapieziele erreicht wurden?",
                 stepField(&M::thpVerlfTherapiezieleUberpruft, &M::setThpVerlfTherapiezieleUberpruft)),
        performedOnRow({1, 2}, "therapieziele_uberpruft_datum",
                       stepField(&M::thpVerlfTherapiezieleUberpruftDatum, &M::setThpVerlfTherapiezieleUberpruftDatum))
            .when({{"therapieziele_uberpruft", 1}}),
        yesNoRow(2, 0, "therapieziele_angepasst",
                 "Wurden, sofern erforderlich, die patientenindividuellen Therapieziele angepasst?",
                 stepField(&M::thpVerlfTherapiezieleAngepasst, &M::setThpVerlfTherapiezieleAngepasst)),
        performedOnRow({2, 2}, "therapieziele_angepasst_datum",
                       stepField(&M::thpVerlfTherapiezieleAngepasstDatum, &M::setThpVerlfTherapiezieleAngepasstDatum))
            .when({{"therapieziele_angepasst", 1}}),
        testQuestion,
        // Named after the standardised test, but it asks why no
        // psychodiagnostic test was carried out.
        choiceRow({4, 0}, {4, 2}, "grund_kein_standardisiertestest_durchgefuhrt",
                  "Aus welchem Grund wurde kein psychodiagnostisches Testverfahren durchgeführt?",
                  testverfahrenGrundItems,
                  stepField(&M::thpVerlfGrundKeinStandardisiertestestDurchgefuhrt,
                            &M::setThpVerlfGrundKeinStandardisiertestestDurchgefuhrt))
            .when({{"psychodiagnostischestest_durchgefuhrt", 0}}),
        yesNoRow(5, 0, "standardisiertestest_durchgefuhrt", "Wurde ein standardisiertes Testverfahren durchgeführt?",
                 stepField(&M::thpVerlfStandardisiertestestDurchgefuhrt,
                           &M::setThpVerlfStandardisiertestestDurchgefuhrt))
            .when({testYes}),
        performedOnRow({5, 2}, "standardisiertestest_durchgefuhrt_datum",
                       stepField(&M::thpVerlfStandardisiertestestDurchgefuhrtDatum,
                                 &M::setThpVerlfStandardisiertestestDurchgefuhrtDatum))
            .when({testYes, {"standardisiertestest_durchgefuhrt", 1}}),
        yesNoRow(6, 0, "psychometrischestest_durchgefuhrt", "Wurde ein psychometrisches Testverfahren durchgeführt?",
                 stepField(&M::thpVerlfPsychometrischestestDurchgefuhrt,
                           &M::setThpVerlfPsychometrischestestDurchgefuhrt))
            .when({testYes}),
        performedOnRow({6, 2}, "psychometrischestest_durchgefuhrt_datum",
                       stepField(&M::thpVerlfPsychometrischestestDurchgefuhrtDatum,
                                 &M::setThpVerlfPsychometrischestestDurchgefuhrtDatum))
            .when({testYes, {"psychometrischestest_durchgefuhrt", 1}}),
        yesNoRow(7, 0, "standard_klinisches_interview_durch",
                 "Wurde ein standardisiertes/strukturiertes klinisches Interview durchgeführt?",
                 stepField(&M::thpVerlfStandardKlinischesInterviewDurch,
                           &M::setThpVerlfStandardKlinischesInterviewDurch)),
        performedOnRow({7, 2}, "standard_klinisches_interview_durch_datum",
                       stepField(&M::thpVerlfStandardKlinischesInterviewDurchDatum,
                                 &M::setThpVerlfStandardKlinischesInterviewDurchDatum))
            .when({interviewYes}),
        choiceRow({8, 0}, {8, 2}, "grund_kein_standard_klinisches_interview_durch",
                  "Aus welchem Grund wurde kein standardisiertes/strukturiertes\nklinisches Interview durchgeführt?",
                  interviewGrundItems,
                  stepField(&M::thpVerlfGrundKeinStandardKlinischesInterviewDurch,
                            &M::setThpVerlfGrundKeinStandardKlinischesInterviewDurch))
            .when({{"standard_klinisches_interview_durch", 0}}),
    };
}

} // namespace

DocumentationFormStapeTherapieVerlauf1::DocumentationFormStapeTherapieVerlauf1(QWidget *parent)
    : DocumentationStepPage(nullptr, parent)
    , ui(new Ui::DocumentationFormStapeTherapieVerlauf1)
{
    // Has to come first: setupRows looks up "form_grid" among the page's children, and those exist
    // only after this call.
    ui->setupUi(this);
    setFontWeight({"label"}, QFont::DemiBold);
    // The quoted name appears in the message shown when an empty page is refused. The closing
    // false means that an unanswered question is saved as a null value instead of leaving the
    // model's earlier answer in place.
    setupRows({ui->therapieverlauf1_form, nullptr, "Therapieverlauf-1",
               stepField(&M::therapieverauf1Complete, &M::setTherapieverauf1Complete), false},
              {{"form_grid", reviewRows()}});
}

// Defined here, where the Ui class is complete; the header only declares it, and unique_ptr cannot
// delete an incomplete type.
DocumentationFormStapeTherapieVerlauf1::~DocumentationFormStapeTherapieVerlauf1() = default;

/*
 * Builds the page on the end of the therapy from four row lists and rates it in two parts. The
 * base class creates the widgets during setupRows, so the constructor can look up the date and the
 * closing code only afterwards and then keeps the pointers for its accessors. On a save,
 * rateAndClean first turns the state of the two forms into one result, and only then are the rows
 * written to the model. The diagnoses at therapy begin are copies and never written from here.
 */
#include "documentationformstapetherapieende.h"
#include "ui_documentationformstapetherapieende.h"

#include <QComboBox>
#include <QDateEdit>

namespace {

using M = DocumentationModel;

// Handed to the row as a function, not as a list: loadRow calls the catalog anew each time it
// fills the combo.
QList<ComboItem> abschlussEbmItems()
{
    return comboItems(getAbschlussEbmCatalog());
}

QList<StepRow> endRows()
{
    StepRow reason = choiceRow({2, 0}, {2, 1}, "grund_beendigung_dieser_richttherapie",
                               "Grund der Beendigung dieser Richtlinientherapie:", beendigungItems,
                               stepField(&M::grundBeendigungDieserRichttherapie,
                                         &M::setGrundBeendigungDieserRichttherapie))
                         .labelled("label_4");
    reason.minimumSize = {175, 0};
    return {
        dateRow({0, 0}, {0, 1}, "enddatum_richtlinientherapie", "Enddatum dieser Richtlinientherapie:",
                stepField(&M::enddatumRichtlinientherapie, &M::setEnddatumRichtlinientherapie))
            .labelled("label_3"),
        choiceRow({1, 0}, {1, 1}, "ausschluss_field", "Abschluss-EBM", abschlussEbmItems,
                  stepField(&M::ausschluss, &M::setAusschluss))
            .labelled("label_15"),
        reason,
    };
}

// A survey question with its date row, which shows while "Ja" is checked.
QList<StepRow> surveyRows(int row, const QString &pair, const QString &text, StepField answer,
                          const QString &questionLabel, const QString &dateCell, const QString &dateLabel,
                          StepField date)
{
    // The pair name ties the two rows together: the date edit takes it with "_datum" added, and
    // its rule waits for answer 1 of that pair. With row 1 and
    // "erhebung_inwieweit_pat_indiv_therap" the edit is
    // "erhebung_inwieweit_pat_indiv_therap_datum" in column 2 of grid row 1. Neither "Nein" nor an
    // unanswered question shows it.
    StepRow dateRow = performedOnRow({row, 2}, pair + "_datum", std::move(date)).when({{pair, 1}}).labelled(dateLabel);
    dateRow.cellName = dateCell;
    return {yesNoRow(row, 0, pair, text, std::move(answer)).labelled(questionLabel), dateRow};
}

QList<StepRow> erhebungRows()
{
    return surveyRows(0, "erhebung_indiv_behand_dimen_durch",
                      "Wurde eine Erhebung des Ergebnisses in den für die individuelle Behandlung relevanten "
                      "Aspekte durchgeführt?",
                      stepField(&M::erhebungIndivBehandDimenDurch, &M::setErhebungIndivBehandDimenDurch), "label_16",
                      "widget_16", "label_17",
                      stepField(&M::erhebungIndivBehandDimenDurchDatum, &M::setErhebungIndivBehandDimenDurchDatum))
           + surveyRows(1, "erhebung_inwieweit_pat_indiv_therap",
                        "Wurde eine Erhebung, inwieweit die patientenindividuellen Therapieziele erreicht wurden, "
                        "durchgeführt?",
                        stepField(&M::erhebungInwieweitPatIndivTherap, &M::setErhebungInwieweitPatIndivTherap),
                        "label_18", "widget_21", "label_19",
                        stepField(&M::erhebungInwieweitPatIndivTherapDatum,
                                  &M::setErhebungInwieweitPatIndivTherapDatum));
}

} // namespace

DocumentationFormStapeTherapieEnde::DocumentationFormStapeTherapieEnde(DocumentationService *service,
                                                                       QWidget *parent)
    : DocumentationStepPage(service, parent)
    , ui(new Ui::DocumentationFormStapeTherapieEnde)
{
    ui->setupUi(this);
    // Unanswered survey questions keep the case's answer.
    setupRows({ui->therapieende_form1, ui->global_comment_wrapper, "Therapieende",
               stepField(&M::therapieendeComplete, &M::setTherapieendeComplete), true},
              {{"ende_grid", endRows()},
               {"erhebung_grid", erhebungRows()},
               {"einschlussdiagnosen_grid",
                diagnosisRows(StepInput::Copy, "einschlussdiagnosen", einschlussdiagnosenFields())},
               {"abschlussdiagnosen_grid",
                diagnosisRows(StepInput::Choice, "abschlussdiagnosen", abschlussdiagnosenFields())}});
    setFontWeight({"label_2", "label_20", "label_5"}, QFont::DemiBold);
    // The radio names come from buildRow, which adds "_yes" and "_no" to the pair name; renaming a
    // pair in erhebungRows means renaming it here too.
    setFontWeight({"label_3", "label_4", "erhebung_indiv_behand_dimen_durch_yes",
                   "erhebung_indiv_behand_dimen_durch_no", "erhebung_inwieweit_pat_indiv_therap_yes",
                   "erhebung_inwieweit_pat_indiv_therap_no"},
                  QFont::Medium);
    // These inputs exist only once setupRows has run. They are children of the page, so the
    // pointers stay valid as long as it lives.
    enddatum = findChild<QDateEdit *>("enddatum_richtlinientherapie");
    ausschluss = findChild<QComboBox *>("ausschluss_field");
    findChild<QComboBox *>("grund_beendigung_dieser_richttherapie")->setStyleSheet("background-color:#fff");
}

DocumentationFormStapeTherapieEnde::~DocumentationFormStapeTherapieEnde() = default;

QDateEdit *DocumentationFormStapeTherapieEnde::enddatumField() const
{
    return enddatum;
}

QComboBox *DocumentationFormStapeTherapieEnde::ausschlussField() const
{
    return ausschluss;
}

FillState DocumentationFormStapeTherapieEnde::rateAndClean()
{
    // Both parts are rated before the hidden inputs are cleared, while the base class clears
    // first.
    const FillState end = getFormFillState(ui->therapieende_form1);
    const FillState diagnoses = getFormFillStateByData(ui->abschlussdiagnosen_form2);
    clearHiddenInputs(ui->therapieende_form1);
    clearHiddenInputs(ui->abschlussdiagnosen_form2);
    // Only this result makes saveToModel refuse. A filled end of therapy without a diagnosis gives
    // Partial, and so does a diagnosis with an empty first part; a complete first part with partly
    // filled diagnoses already counts as Complete.
    if (end == FillState::Empty && diagnoses == FillState::Empty)
        return FillState::Empty;
    if (end == FillState::Complete && diagnoses != FillState::Empty)
        return FillState::Complete;
    return FillState::Partial;
}

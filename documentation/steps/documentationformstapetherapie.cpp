/*
 * Lays out a page that mixes inputs of its own with disabled copies of values that another step
 * owns. Row lists describe the inputs; the base class builds them into the form's grids, loads
 * them from the model and writes back the editable ones. The page replaces the base rating, which
 * every save asks for first, and lets callers read its check box between saves.
 */
#include "documentationformstapetherapie.h"
#include "ui_documentationformstapetherapie.h"

#include <QCheckBox>

namespace {

using M = DocumentationModel;

QList<StepRow> therapieRows()
{
    StepRow endDate = dateRow({0, 0}, {0, 1}, "therapie_enddatum_field", "Enddatum dieser Richtlinientherapie:",
                              readOnlyField(&M::enddatumRichtlinientherapie))
                          .labelled("label_2");
    // The kind decides which way data flows: a copy is loaded and refreshed, but saveRow skips it,
    // so saving this page cannot overwrite what the last step stored.
    endDate.kind = StepInput::DateCopy;
    StepRow reason = choiceRow({1, 0}, {1, 1}, "grund_beendigung_therapie_field",
                               "Grund der Beendigung dieser Richtlinientherapie:", beendigungItems,
                               readOnlyField(&M::grundBeendigungDieserRichttherapie))
                         .labelled("label_3");
    reason.kind = StepInput::Copy;
    reason.minimumSize = {175, 0};
    StepRow child;
    child.kind = StepInput::Check;
    child.name = "behandlung_kinder_jugend_field";
    child.text = "Behandlung als Kinder- und Jugendlichenpsychotherapie";
    child.input = {2, 0, 2};
    child.field = stepField(&M::behandlungKinderJugend, &M::setBehandlungKinderJugend);
    return {endDate, reason, child};
}

} // namespace

DocumentationFormStapeTherapie::DocumentationFormStapeTherapie(QWidget *parent)
    : DocumentationStepPage(nullptr, parent)
    , ui(new Ui::DocumentationFormStapeTherapie)
{
    ui->setupUi(this);
    setFontWeight({"label_4", "label_5"}, QFont::DemiBold);
    setupRows({ui->therapie_form, nullptr, QString(), stepField(&M::therapieComplete, &M::setTherapieComplete), false},
              {{"therapie_grid", therapieRows()},
               {"einschlussdiagnosen_grid",
                diagnosisRows(StepInput::Choice, "einschlussdiagnosen", einschlussdiagnosenFields())},
               {"abschlussdiagnosen_grid",
                diagnosisRows(StepInput::Copy, "abschlussdiagnosen", abschlussdiagnosenFields())}});
    // Has to follow setupRows, which creates these two labels; names that are not found are
    // skipped silently.
    setFontWeight({"label_2", "label_3"}, QFont::Medium);
}

DocumentationFormStapeTherapie::~DocumentationFormStapeTherapie() = default;

bool DocumentationFormStapeTherapie::isBehandlungKinderJugendChecked() const
{
    // Looked up by the row name given in therapieRows, so the two strings must stay equal.
    return findChild<QCheckBox *>("behandlung_kinder_jugend_field")->isChecked();
}

FillState DocumentationFormStapeTherapie::rateAndClean()
{
    clearHiddenInputs(setup().form);
    return getComboFillState(setup().form);
}

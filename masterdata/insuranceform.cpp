/*
 * Connects the two line edits of the dialog to an InsuranceModel. The constructor builds the
 * layout, then hands the column limits and both buttons to the base class. RecordList calls
 * setFormData before the dialog is shown and getFormData when the input is stored.
 */
#include "insuranceform.h"
#include "ui_insuranceform.h"

InsuranceForm::InsuranceForm(QWidget *parent)
    : MasterDataForm(parent, {{"krankenkasse_field", int(FormFieldKind::LineEdit),
                               "Sie müssen noch den Namen der Krankenkasse eingeben"}}),
      ui(new Ui::InsuranceForm)
{
    nameAfterClass("InsuranceForm");
    ui->setupUi(this);
    finishSetup(QSize(500, 300), ui->btn_save, ui->btn_cancel,
                {
                    {"kassen_nr_field", "kassen_nr", 255},
                    {"krankenkasse_field", "krankenkasse", 255},
                });
}

InsuranceForm::~InsuranceForm() = default;

void InsuranceForm::setFormData(InsuranceModel record)
{
    ui->kassen_nr_field->setText(record.kassenNr());
    ui->krankenkasse_field->setText(record.krankenkasse());
}

InsuranceModel InsuranceForm::getFormData() const
{
    // Only the two texts are read, so the id stays 0 until RecordList::store sets it for an
    // update.
    InsuranceModel record;
    record.setKassenNr(ui->kassen_nr_field->text());
    record.setKrankenkasse(ui->krankenkasse_field->text());
    return record;
}

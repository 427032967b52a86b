/*
 * Moves a DoctorModel into the dialog's widgets and back. setFormData fills the person, the doctor
 * number, the profile and the institutions, and getFormData builds a new record from the widgets.
 * The profile travels as item data of the combo box, so the labels can change without touching the
 * code that is read back.
 */
#include "doctorform.h"
#include "ui_doctorform.h"

#include "comboboxcodes.h"

DoctorForm::DoctorForm(QWidget *parent) : StaffForm(parent), ui(new Ui::DoctorForm)
{
    nameAfterClass("DoctorForm");
    ui->setupUi(this);
    setInputs({ui->familienname_field, ui->vorname_field, ui->title_field, ui->institut_field, ui->mannlich_field,
               ui->weiblich_field, ui->divers_field});
    finishSetup(QSize(500, 300), ui->btn_save, ui->btn_cancel,
                personColumns() + QList<ColumnInput>{{"arztnr_field", "arztnr", 255}});
}

// Defined here because unique_ptr needs the complete Ui::DoctorForm to delete it, and the header
// only forward-declares that type.
DoctorForm::~DoctorForm() = default;

const QMap<int, QString> &DoctorForm::profileLabels()
{
    static const QMap<int, QString> labels{
        {1, QStringLiteral("Ärztlicher/ärztliche Psychotheurapeut/in")},
        {2, QStringLiteral("Psychologische/psychologischer Psychotheurapeut/in")},
    };
    return labels;
}

QString DoctorForm::profileLabel(int code)
{
    return profileLabels().value(code);
}

void DoctorForm::fillProfileCombo(DoctorModel record)
{
    for (auto it = profileLabels().cbegin(); it != profileLabels().cend(); ++it)
        ui->profile_field->addItem(profileLabel(it.key()), it.key());
    // Needed even for code 0: adding the first item makes it current. Code 2 selects index 1; code
    // 0 selects none, and currentCode then reads 0 again.
    selectByData(ui->profile_field, record.profile());
}

void DoctorForm::setFormData(DoctorModel record)
{
    fillPerson(record);
    ui->arztnr_field->setText(record.arztnr());
    fillProfileCombo(record);
    fillInstitutions(record.institutionId());
}

DoctorModel DoctorForm::getFormData() const
{
    DoctorModel record;
    readPerson(record);
    record.setArztnr(ui->arztnr_field->text());
    record.setProfile(currentCode(ui->profile_field));
    return record;
}

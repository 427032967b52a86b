/*
 * Moves a person's data between a StaffModel and widgets that belong to the derived dialog. The
 * derived constructor must call setInputs first, because the pointers are null until then.
 * fillPerson and fillInstitutions prepare the dialog, and readPerson collects the input when it is
 * stored.
 */
#include "staffform.h"

#include "comboboxcodes.h"
#include "institutionservice.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

StaffForm::StaffForm(QWidget *parent)
    : MasterDataForm(parent, {{"familienname_field", int(FormFieldKind::LineEdit),
                               "Sie müssen noch den Familienname eingeben"}})
{
}

QList<ColumnInput> StaffForm::personColumns()
{
    return {
        {"familienname_field", "familienname", 255},
        {"vorname_field", "vorname", 255},
        {"title_field", "titel", 255},
    };
}

void StaffForm::setInputs(const Inputs &widgets)
{
    inputs = widgets;
}

int StaffForm::selectedGender() const
{
    if (inputs.mannlich->isChecked())
        return 1;
    if (inputs.weiblich->isChecked())
        return 2;
    if (inputs.divers->isChecked())
        return 3;
    return -1;
}

void StaffForm::selectGender(int code)
{
    // The codes mirror selectedGender, so a choice read as 2 checks the same button when it is
    // loaded again.
    if (code == 1)
        inputs.mannlich->setChecked(true);
    else if (code == 2)
        inputs.weiblich->setChecked(true);
    else if (code == 3)
        inputs.divers->setChecked(true);
}

void StaffForm::fillPerson(const StaffModel &record)
{
    selectGender(record.geschlecht());
    inputs.familienname->setText(record.familienname());
    inputs.vorname->setText(record.vorname());
    inputs.titel->setText(record.titel());
}

void StaffForm::fillInstitutions(int institutionId)
{
    // Creating the service opens the practice database, so this line can already throw.
    InstitutionService service;
    // Items are appended without clearing the box, so a second call on the same form would list
    // the institutions twice. Each item carries its id as data, which keeps institutions of the
    // same name apart.
    for (const InstitutionModel &institution : service.getAll())
        inputs.institut->addItem(institution.institutionName(), institution.id());
    selectByData(inputs.institut, institutionId);
}

void StaffForm::readPerson(StaffModel &record) const
{
    record.setFamilienname(inputs.familienname->text());
    record.setVorname(inputs.vorname->text());
    record.setTitel(inputs.titel->text());
    record.setInstitutionId(currentCode(inputs.institut));
    // Without a checked button the record keeps its default: no gender.
    if (const int gender = selectedGender(); gender != -1)
        record.setGeschlecht(quint8(gender));
}

/*
 * Moves an InstitutionModel into the dialog's widgets and back. The constructor gives the base
 * class the required fields and, once the widgets exist, the buttons and the link between inputs
 * and columns. setFormData shows a record, and getFormData builds a new one from what was entered.
 * The type of place of service is kept as a code in the combo box's item data, with an empty first
 * item for no type.
 */
#include "institutionform.h"
#include "ui_institutionform.h"

// The required fields are passed as object names, not pointers, because the base constructor runs
// before ui is created. Renaming such a widget in the form description means changing its name
// here too.
InstitutionForm::InstitutionForm(QWidget *parent)
    : MasterDataForm(parent,
                     {
                         {"institution_name_field", int(FormFieldKind::LineEdit),
                          "Sie müssen noch das Institut eingeben"},
                         {"bsnr_field", int(FormFieldKind::LineEdit),
                          "Sie müssen noch das betriebsstatten nummer eingeben"},
                     }),
      ui(new Ui::InstitutionForm)
{
    nameAfterClass("InstitutionForm");
    ui->setupUi(this);
    // Must follow setupUi, which creates the two buttons. Input and column names are paired
    // explicitly because they can differ: telephon_field belongs to telefon, strasse_field to
    // strasse_nr.
    finishSetup(QSize(680, 300), ui->btn_save, ui->btn_cancel,
                {
                    {"institution_name_field", "institution_name", 255},
                    {"telephon_field", "telefon", 255},
                    {"fax_field", "fax", 255},
                    {"email_field", "email", 255},
                    {"strasse_field", "strasse_nr", 255},
                    {"zipcode_field", "zipcode", 255},
                    {"city_field", "city", 255},
                    {"land_field", "land", 255},
                    {"registration_nr_field", "registration_nr", 255},
                    {"bsnr_field", "bsnr", 255},
                    {"nbsnr_field", "nbsnr", 255},
                    {"contact_person_field", "contact_person", 255},
                });
}

// The complete Ui::InstitutionForm is known only here, and unique_ptr needs it to delete the
// object.
InstitutionForm::~InstitutionForm() = default;

const QMap<int, QString> &InstitutionForm::institutionTypeLabels()
{
    // Built once, on the first call. QMap iterates by ascending key, which fixes the order of the
    // combo box entries. The codes are not consecutive, so a code must not be used as an index.
    static const QMap<int, QString> labels{
        {1, QStringLiteral("Praxis BSNR für einzelne Psychotherapeutin/einzelnen Psychotherapeuten")},
        {2, QStringLiteral("Praxis BSNR für mehrere Psychotherapeutinnen/Psychotherapeuten")},
        {3, QStringLiteral("MVZ")},
        {8, QStringLiteral("anderer Ort")},
    };
    return labels;
}

QString InstitutionForm::institutionTypeLabel(int code)
{
    return institutionTypeLabels().value(code);
}

void InstitutionForm::fillInstitutionTypeCombo(InstitutionModel record)
{
    // Has to be added before the labels, so that index 0 is the empty item. Code 8 then sits at
    // index 4; an unknown code such as 5 gives -1 from findData, which qMax turns into 0.
    ui->abbreviation_field->addItem(QString());
    for (auto it = institutionTypeLabels().cbegin(); it != institutionTypeLabels().cend(); ++it)
        ui->abbreviation_field->addItem(institutionTypeLabel(it.key()), it.key());
    // No type, or one this program does not know: the empty first item.
    ui->abbreviation_field->setCurrentIndex(qMax(0, ui->abbreviation_field->findData(record.abbreviation())));
}

void InstitutionForm::setFormData(InstitutionModel record)
{
    ui->institution_name_field->setText(record.institutionName());
    ui->telephon_field->setText(record.telefon());
    ui->fax_field->setText(record.fax());
    ui->email_field->setText(record.email());
    ui->strasse_field->setText(record.strasseNr());
    ui->zipcode_field->setText(record.zipcode());
    ui->city_field->setText(record.city());
    ui->land_field->setText(record.land());
    ui->registration_nr_field->setText(record.registrationNr());
    ui->bsnr_field->setText(record.bsnr());
    ui->nbsnr_field->setText(record.nbsnr());
    ui->contact_person_field->setText(record.contactPerson());
    // Items are appended without clearing the combo box, so fill a form only once.
    fillInstitutionTypeCombo(record);
}

InstitutionModel InstitutionForm::getFormData() const
{
    // Starts from an empty record: the id stays 0 and the time stamps stay invalid. An update
    // finds its row by id, so the caller has to set the id first.
    InstitutionModel record;
    record.setInstitutionName(ui->institution_name_field->text());
    record.setTelefon(ui->telephon_field->text());
    record.setFax(ui->fax_field->text());
    record.setEmail(ui->email_field->text());
    record.setStrasseNr(ui->strasse_field->text());
    record.setZipcode(ui->zipcode_field->text());
    record.setCity(ui->city_field->text());
    record.setLand(ui->land_field->text());
    // The empty first item carries no data, which reads as 0: no type.
    record.setAbbreviation(ui->abbreviation_field->currentData().toInt());
    record.setRegistrationNr(ui->registration_nr_field->text());
    record.setBsnr(ui->bsnr_field->text());
    record.setNbsnr(ui->nbsnr_field->text());
    record.setContactPerson(ui->contact_person_field->text());
    return record;
}

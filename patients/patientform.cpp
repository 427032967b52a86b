/*
 * Builds the patient dialog, fills its widgets from a PatientModel and reads them back into a new
 * one. The constructor prepares the fields, setFormData fills the combo boxes and then the inputs,
 * and getFormData collects what the widgets hold at that moment. A date field cannot be blank, so
 * noBirthDate stands for none, and filling, checking and reading all have to agree on it. Saving
 * only trims the texts and emits dialogCompleted, while cancel rejects the dialog at once.
 */
#include "patientform.h"
#include "ui_patientform.h"

#include "appearance.h"
#include "comboboxcodes.h"
#include "dateedits.h"
#include "gendercodes.h"
#include "insuranceservice.h"
#include "personengruppe.h"

#include <QLineEdit>
#include <QLabel>
#include <QRegularExpressionValidator>

namespace {

// The birth date shows "--/--/----" until one is chosen: the field's
// minimum, the day before the earliest birth date it accepts.
const QDate noBirthDate(1899, 12, 31);

} // namespace

PatientForm::PatientForm(QWidget *parent) : QDialog(parent), ui(new Ui::PatientForm)
{
    // The first entry of each rule is the object name of a widget in the form, odd spellings such
    // as krankenkasse_filed included. Renaming a widget there means renaming it here too.
    requiredFields = {
        {"patient_nr_field", int(FormFieldKind::LineEdit), "• Sie müssen noch die Patientennummer eingeben"},
        {"familienname_field", int(FormFieldKind::LineEdit), "• Sie müssen noch den Familienname eingeben"},
        {"vorname_field", int(FormFieldKind::LineEdit), "• Sie müssen noch den Vorname eingeben"},
        {"geburtsdatum_field", int(FormFieldKind::DateEdit), "• Sie müssen noch das Geburtsdatum eingeben"},
        {"geschlecht_field", int(FormFieldKind::ComboBox), "• Sie müssen noch das Geschlecht eingeben"},
        {"krankenkasse_filed", int(FormFieldKind::ComboBox), "• Sie müssen noch die krankenkasse eingeben"},
        {"versicherten_nr_field", int(FormFieldKind::LineEdit), "• Sie müssen noch die versichertennumer eingeben"},
    };
    // The widget pointers in ui are set by this call, so nothing before it may touch a field.
    ui->setupUi(this);

    // The form's font weights are lost on the way through uic.
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    for (QLabel *label : ui->patient_container->findChildren<QLabel *>())
        label->setFont(bold);
    // These two are not QLabels, so the loop over the container's labels does not reach them.
    ui->privatpatient_field->setFont(bold);
    ui->selktivvertrag_field->setFont(bold);

    // Qt shows the special text only while the date equals the minimum, so these three calls
    // belong together. Lowering the minimum alone would make 31 December 1899 appear as a real
    // date.
    ui->geburtsdatum_field->setSpecialValueText("--/--/----");
    ui->geburtsdatum_field->setMinimumDate(noBirthDate);
    ui->geburtsdatum_field->setDate(noBirthDate);
    takeDatesAsTyped(ui->geburtsdatum_field);

    guardTextInputs(this);
    limitToColumns(this, columnInputs());

    resize(800, 300);
    setWindowIcon(appWindowIcon());
    connect(ui->btn_save, &QPushButton::clicked, this, [this] {
        // Trimming comes before the signal because a directly connected slot runs inside emit and
        // would otherwise read the texts with their outer blanks.
        trimInputs(this, columnInputs());
        emit dialogCompleted(DialogBottonEnum::Save);
    });
    connect(ui->btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here, where Ui::PatientForm is a complete type; the header only declares it, and the
// unique_ptr could not delete it there.
PatientForm::~PatientForm() = default;

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. A new text input needs an entry here to be both limited and trimmed.
const QList<ColumnInput> &PatientForm::columnInputs()
{
    static const QList<ColumnInput> inputs{
        {"namensvorsatz_field", "namensvorsatz", 50},
        {"familienname_field", "familienname", 50},
        {"namenszusatz_field", "namenszusatz", 50},
        {"vorname_field", "vorname", 50},
        {"titel_field", "titel", 50},
        {"strasse_field", "strasse", 50},
        {"plz_field", "plz", 50},
        {"stadt_field", "stadt", 50},
        {"land_field", "land", 50},
        {"versicherten_nr_field", "versicherten_nr", 10},
    };
    return inputs;
}

// Goes through the rules one at a time instead of handing over the whole list, so the birth date's
// message keeps its place between those for first name and gender.
QString PatientForm::missingRequiredFields()
{
    QString missing;
    for (const RequiredFieldRule &rule : requiredFields) {
        // A refused birth date leaves the one the field held, which counts.
        if (rule.objectName == ui->geburtsdatum_field->objectName()) {
            if (isBirthDateEmpty())
                missing += rule.message + "\n";
        } else {
            missing += validateRequiredFields(this, {rule});
        }
    }
    return missing;
}

// The proposal survives setFormData as long as the record's own number is 0; any other number
// replaces it.
void PatientForm::setPatientNr(int number)
{
    ui->patient_nr_field->setText(QString::number(number));
}

// The fill functions append to the combo boxes without clearing them, so a second call would list
// the choices twice.
void PatientForm::setFormData(const PatientModel &record)
{
    // A stored patient's number is locked in this dialog; for a new one, with id 0, it stays
    // editable.
    if (record.id() != 0)
        ui->patient_nr_field->setReadOnly(true);
    fillGenderCombo(record.geschlecht());
    fillInsuranceCombo(record.insuranceId());
    fillStatusCombo(record.status());
    // The validator lets an empty field pass. getFormData reads that as 0, and likewise a number
    // too large for an int.
    ui->patient_nr_field->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), this));
    if (record.patientNr() != 0)
        ui->patient_nr_field->setText(QString::number(record.patientNr()));
    ui->familienname_field->setText(record.familienname());
    ui->vorname_field->setText(record.vorname());
    ui->namensvorsatz_field->setText(record.namensvorsatz());
    ui->namenszusatz_field->setText(record.namenszusatz());
    ui->titel_field->setText(record.titel());
    // A patient without a birth date shows none, so none is stored by accident.
    ui->geburtsdatum_field->setDate(record.geburtsdatum().isNull() ? noBirthDate : record.geburtsdatum().date());
    ui->strasse_field->setText(record.strasse());
    ui->plz_field->setText(record.plz());
    ui->stadt_field->setText(record.stadt());
    ui->land_field->setText(record.land());
    ui->versicherten_nr_field->setText(record.versichertenNr());
    ui->privatpatient_field->setChecked(record.privatPatient());
    ui->selktivvertrag_field->setChecked(record.selektivVertrag());
}

// The id is not among the inputs and stays 0, so a caller updating a stored patient has to set it
// first, or the statement finds no row to change.
PatientModel PatientForm::getFormData() const
{
    PatientModel record;
    record.setPatientNr(ui->patient_nr_field->text().toInt());
    record.setNamensvorsatz(ui->namensvorsatz_field->text());
    record.setFamilienname(ui->familienname_field->text());
    record.setNamenszusatz(ui->namenszusatz_field->text());
    record.setVorname(ui->vorname_field->text());
    record.setTitel(ui->titel_field->text());
    record.setInsuranceId(currentCode(ui->krankenkasse_filed));
    record.setStrasse(ui->strasse_field->text());
    record.setPlz(ui->plz_field->text());
    record.setStadt(ui->stadt_field->text());
    record.setLand(ui->land_field->text());
    record.setPrivatPatient(ui->privatpatient_field->isChecked());
    record.setSelektivVertrag(ui->selktivvertrag_field->isChecked());
    record.setStatus(currentCode(ui->status_field));
    record.setVersichertenNr(ui->versicherten_nr_field->text());
    record.setZuweisungId(currentCode(ui->zuweisung_field));
    // Without a chosen date the record's date stays null, which setFormData turns back into
    // noBirthDate.
    if (!isBirthDateEmpty())
        record.setGeburtsdatum(QDateTime(ui->geburtsdatum_field->date(), QTime(0, 0)));
    // No gender chosen reads as 0, the record's own default.
    record.setGeschlecht(static_cast<std::uint8_t>(currentCode(ui->geschlecht_field)));
    return record;
}

void PatientForm::fillGenderCombo(int geschlecht)
{
    for (const GenderCode &gender : genderCodes)
        ui->geschlecht_field->addItem(gender.label, gender.code);
    selectByData(ui->geschlecht_field, geschlecht);
}

// The insurers are read anew for each dialog. An exception leaves setFormData with the gender list
// filled but the name fields not yet set.
void PatientForm::fillInsuranceCombo(int insuranceId)
{
    InsuranceService service;
    for (const InsuranceModel &insurance : service.getAll())
        ui->krankenkasse_filed->addItem(insurance.krankenkasse(), insurance.id());
    selectByData(ui->krankenkasse_filed, insuranceId);
}

void PatientForm::fillStatusCombo(int status)
{
    const BesonderePersonengruppeCatalog catalog = getBesonderePersonengruppeCatalog();
    for (auto it = catalog.cbegin(); it != catalog.cend(); ++it)
        ui->status_field->addItem(getBesonderePersonengruppeLabel(it.key()), it.key());
    // QMap runs in ascending key order, so row 0 is code 0 and code 6 is row 2. A code outside the
    // catalog, such as 5, gives -1 and falls back to row 0; saving then stores 0.
    const int index = ui->status_field->findData(status);
    ui->status_field->setCurrentIndex(index < 0 ? 0 : index);
    // What most patients have shows whole.
    ui->status_field->keepRoomFor(getBesonderePersonengruppeLabel(0));
}

bool PatientForm::isBirthDateEmpty() const
{
    return ui->geburtsdatum_field->date() == noBirthDate;
}

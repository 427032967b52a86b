#pragma once

#include "messagebox.h"
#include "patientmodel.h"
#include "textinput.h"

#include <QDialog>

#include <memory>
#include <vector>

namespace Ui {
class PatientForm;
}

// The dialog in which one patient is entered or edited. It only presents
// and collects; the opener checks the input, stores it and closes it.
class PatientForm : public QDialog
{
    Q_OBJECT

public:
    explicit PatientForm(QWidget *parent = nullptr);
    ~PatientForm() override;

    // Rules for validateRequiredFields, in the order their messages appear.
    std::vector<RequiredFieldRule> requiredFields;

    // The text inputs and the columns of patients that store them: each
    // takes at most what its column holds, and loses its outer blanks on
    // saving. The patient number is digits only and stored as a number.
    static const QList<ColumnInput> &columnInputs();

    // The messages of the required inputs still missing, one per line; empty
    // when all are there. Unlike validateRequiredFields alone it also counts
    // a birth date that was never chosen as missing.
    QString missingRequiredFields();

    // The proposed number of a new patient; call before setFormData.
    void setPatientNr(int number);
    // Once per dialog, before exec. Throws std::runtime_error when the
    // insurer list cannot be read.
    void setFormData(const PatientModel &record);
    // A new record from the inputs; fields without an input keep their defaults.
    PatientModel getFormData() const;

signals:
    void dialogCompleted(DialogBottonEnum dialog_enum);

private:
    void fillGenderCombo(int geschlecht);
    void fillInsuranceCombo(int insuranceId);
    void fillStatusCombo(int status);
    bool isBirthDateEmpty() const;

    std::unique_ptr<Ui::PatientForm> ui;
};

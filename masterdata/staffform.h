#pragma once

#include "masterdataform.h"
#include "staffmodel.h"

class QComboBox;
class QLineEdit;
class QRadioButton;

// What the four staff dialogs share: the names, the gender choice and the
// institution the person belongs to. The family name is required.
class StaffForm : public MasterDataForm
{
    Q_OBJECT

public:
    // 1, 2 or 3 for the checked radio button, -1 when none is checked.
    int selectedGender() const;
    // Checks the radio button of 1, 2 or 3; any other code changes nothing.
    void selectGender(int code);

protected:
    struct Inputs
    {
        QLineEdit *familienname;
        QLineEdit *vorname;
        QLineEdit *titel;
        QComboBox *institut;
        QRadioButton *mannlich;
        QRadioButton *weiblich;
        QRadioButton *divers;
    };

    explicit StaffForm(QWidget *parent);
    // The columns of the person's names, the same in the four staff tables.
    static QList<ColumnInput> personColumns();
    void setInputs(const Inputs &widgets);

    void fillPerson(const StaffModel &record);
    // Offers the institutions of the practice database by name; throws when
    // they cannot be read.
    void fillInstitutions(int institutionId);
    void readPerson(StaffModel &record) const;

private:
    Inputs inputs{};
};

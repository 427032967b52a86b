/*
 * Gives the master-data dialogs their common look and behaviour. A derived constructor calls
 * nameAfterClass, then setupUi, then finishSetup, which needs the finished widgets. From then on a
 * click on save trims the inputs and emits dialogCompleted, and cancel rejects the dialog.
 */
#include "masterdataform.h"

#include "appearance.h"

#include <QLabel>
#include <QPushButton>

MasterDataForm::MasterDataForm(QWidget *parent, std::vector<RequiredFieldRule> rules)
    : QDialog(parent), requiredFields(std::move(rules))
{
}

void MasterDataForm::nameAfterClass(const char *className)
{
    // A name that is already set is kept.
    if (objectName().isEmpty())
        setObjectName(className);
}

void MasterDataForm::finishSetup(const QSize &workingSize, QPushButton *save, QPushButton *cancel,
                                 const QList<ColumnInput> &inputs)
{
    // Field labels are demi-bold; group titles, already bold, stay so.
    const auto labels = findChildren<QLabel *>();
    for (QLabel *label : labels) {
        if (label->font().bold())
            continue;
        QFont font = label->font();
        font.setWeight(QFont::DemiBold);
        label->setFont(font);
    }
    resize(workingSize);
    setWindowIcon(appWindowIcon());
    guardTextInputs(this);
    columns = inputs;
    limitToColumns(this, columns);
    connect(save, &QPushButton::clicked, this, [this] {
        // Trimming comes before the signal, so the receiver validates and stores the trimmed
        // texts.
        trimInputs(this, columns);
        emit dialogCompleted(DialogBottonEnum::Save);
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

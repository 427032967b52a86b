/*
 * Builds the shared layout and passes its widgets to StaffForm, whose fill and read methods work
 * on them.
 */
#include "personform.h"
#include "ui_personform.h"

PersonForm::PersonForm(QWidget *parent, const char *className) : StaffForm(parent), ui(new Ui::PersonForm)
{
    nameAfterClass(className);
    ui->setupUi(this);
    // The order must match the members of StaffForm::Inputs.
    setInputs({ui->familienname_field, ui->vorname_field, ui->title_field, ui->institut_field, ui->mannlich_field,
               ui->weiblich_field, ui->divers_field});
    finishSetup(QSize(500, 300), ui->btn_save, ui->btn_cancel, personColumns());
}

PersonForm::~PersonForm() = default;

#include "datenbankform.h"
#include "ui_datenbankform.h"

#include "appearance.h"
#include "textinput.h"

DatenbankForm::DatenbankForm(QWidget *parent) : QDialog(parent), ui(new Ui::DatenbankForm)
{
    ui->setupUi(this);
    resize(400, 150);
    setWindowIcon(appWindowIcon());
    guardTextInputs(this);
    // The name is stored without outer blanks.
    connect(ui->btn_save, &QPushButton::clicked, this, [this] {
        trimInput(ui->bezeichnung_name_field);
        accept();
    });
    connect(ui->btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

DatenbankForm::~DatenbankForm() = default;

QsDatabaseModel DatenbankForm::getFormData() const
{
    QsDatabaseModel record;
    record.setPaket(QStringLiteral(""));
    record.setModul(QStringLiteral(""));
    record.setDatabaseName(QStringLiteral(""));
    record.setBezeichnung(ui->bezeichnung_name_field->text());
    return record;
}

void DatenbankForm::setFormData(const QsDatabaseModel &record)
{
    ui->bezeichnung_name_field->setText(record.bezeichnung());
}

void DatenbankForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    ui->bezeichnung_name_field->setFocus(Qt::OtherFocusReason);
}

void DatenbankForm::clearFormData()
{
    ui->bezeichnung_name_field->setText(QString());
}

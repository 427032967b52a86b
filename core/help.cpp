/*
 * Fills the About dialog with its name and version.
 */
#include "help.h"
#include "ui_help.h"

#include "appearance.h"
#include "constants.h"

Help::Help(QWidget *parent) : QDialog(parent), ui(new Ui::Help)
{
    ui->setupUi(this);
    resize(700, 550);
    setWindowIcon(appWindowIcon());
    ui->tabWidget->setTabText(0, APP_NAME);
    ui->label_4->setText(QString("%1 Version %2 (64-Bit)").arg(APP_NAME, TARV_VERSION));
}

// Defined here, where Ui::Help is complete, as unique_ptr needs.
Help::~Help() = default;

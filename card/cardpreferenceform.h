#pragma once

#include "messagebox.h"
#include "settingmodel.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <memory>

class KonnektorChain;

namespace Ui {
class CardPreferenceForm;
}

// A card reader the patient list can read the health card with.
struct CardReaderOption
{
    int id;
    QString name;
};

// 1: the vendor's reading program, 2: through the Telematik connector.
QList<CardReaderOption> cardReaderOptions();

// The settings hub's card-reader tile: reads the stored choice, runs the
// dialog and stores what is saved in it.
void chooseCardReader();

// Dialog choosing the card reader (setting "card_preference"), with a test
// of the chosen reader. The caller stores what it returns.
class CardPreferenceForm : public QDialog
{
    Q_OBJECT

public:
    explicit CardPreferenceForm(QWidget *parent = nullptr);
    ~CardPreferenceForm() override;

    void setFormData(SettingModel setting);
    SettingModel getFormData() const;

signals:
    void dialogCompleted(DialogBottonEnum dialog_enum);

public slots:
    void testConnectivity();

private:
    std::unique_ptr<Ui::CardPreferenceForm> ui;
    KonnektorChain *connectionTest;
};

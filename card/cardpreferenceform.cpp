/*
 * Lets the user choose a card reader, test it and store the choice as the setting
 * "card_preference". The dialog itself never touches the database: it emits dialogCompleted, and
 * the handler in runCardReaderDialog takes the form data and saves or updates the setting. The
 * reader ids link the list, the stored value and the connection test.
 */
#include "cardpreferenceform.h"
#include "ui_cardpreferenceform.h"

#include "appearance.h"
#include "constants.h"
#include "konnektorchain.h"
#include "settingservice.h"

#include <QDir>

QList<CardReaderOption> cardReaderOptions()
{
    // These ids are stored in the setting and switched on in testConnectivity and in
    // CardReading::readHealthCard, so a new or changed id has to be carried through there too.
    return {{1, "Cherry ST-2100"}, {2, "Ingenico 6141"}};
}

namespace {

// Shows the dialog for the stored choice (id 0: none stored yet) and stores
// what is saved in it.
void runCardReaderDialog(const SettingModel &stored)
{
    const bool edit = stored.id() != 0;
    auto *dialog = new CardPreferenceForm(nullptr);
    dialog->setWindowTitle("Kartenlesegeräte");
    dialog->setFormData(stored);
    // stored and edit are captured by value; the dialog is the context object, so the connection
    // ends with it.
    QObject::connect(dialog, &CardPreferenceForm::dialogCompleted, dialog, [dialog, stored, edit](DialogBottonEnum value) {
        if (value != DialogBottonEnum::Save)
            return;
        // Closing comes after storing: if storing throws, the dialog stays open with the user's
        // choice.
        runShowingFailure("Kartenlesegeräte", [&] {
            SettingModel choice = dialog->getFormData();
            SettingService settings;
            if (edit) {
                // getFormData returns a model without an id, so the stored one is put back for the
                // update to address the existing row.
                choice.setId(stored.id());
                settings.update(choice);
            } else {
                settings.save(choice);
            }
            dialog->close();
            showBox(QMessageBox::Information,
                    edit ? "Das Kartenlesegerät wurde erfolgreich gespeichert!"
                         : "Die Kartenlesegeräte wurde erfolgreich erstellt!",
                    "Kartenlesegeräte");
        });
    });
    dialog->exec();
    // The dialog has no parent that would delete it, so it is released here once exec has
    // returned.
    dialog->deleteLater();
}

} // namespace

void chooseCardReader()
{
    runShowingFailure("Kartenlesegeräte", [] { runCardReaderDialog(SettingService().getByKey("card_preference")); });
}

CardPreferenceForm::CardPreferenceForm(QWidget *parent) : QDialog(parent), ui(new Ui::CardPreferenceForm)
{
    connectionTest = new KonnektorChain(
        {
            .startFailureTitle = "Kartenlesegeräte",
            .clientFailureTitle = "Kartenlesegeräte",
            .cardsTitle = "Kartenlesegerät",
            .cardsNetworkFailure = "Der Verbindungsaufbau mit dem Kartenlesegerät ist fehlgeschlagen",
            .cardsStatusFailure = "Der Verbindungsaufbau mit dem Kartenlesegerät ist fehlgeschlagen",
            .successTitle = "Kartenlesegerät",
            .successText = "Die Verbindung mit dem Kartenlesegerät wurde erfolgreich aufgebaut",
            .cleanupTitle = "Kartenlesegerät",
            .cleanupText = "Interner Fehler. Einige Ressourcen konnten nicht bereinigt werden.",
        },
        this);

    ui->setupUi(this);
    setFontWeight({ui->carte_label}, QFont::DemiBold);
    resize(400, 150);
    setWindowIcon(appWindowIcon());

    // Enter in a field saves; without this the first button of the form
    // (the file choice, the test) took it.
    ui->btn_save->setDefault(true);
    connect(ui->btn_save, &QPushButton::clicked, this, [this] { emit dialogCompleted(DialogBottonEnum::Save); });
    connect(ui->btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btn_test, &QPushButton::clicked, this, &CardPreferenceForm::testConnectivity);
    connectionTest->showBusyOn(ui->btn_test);
}

CardPreferenceForm::~CardPreferenceForm() = default;

// Call once per dialog: the entries are appended without clearing the list, so a second call would
// double them.
void CardPreferenceForm::setFormData(SettingModel setting)
{
    // The blank entry at index 0 stands for "no choice" and is the fallback below.
    ui->carte_type->addItem(QString(), QVariant());
    for (const CardReaderOption &reader : cardReaderOptions())
        ui->carte_type->addItem(reader.name, reader.id);
    bool isNumber = false;
    const int stored = setting.mvalue().toInt(&isNumber);
    // findData gives -1 for an unknown id. A stored "2" selects index 2; "7" or text that is no
    // number ends at the blank entry.
    const int index = isNumber ? ui->carte_type->findData(stored) : -1;
    ui->carte_type->setCurrentIndex(index > 0 ? index : 0);
}

SettingModel CardPreferenceForm::getFormData() const
{
    SettingModel setting;
    setting.setMkey("card_preference");
    // The blank entry has an invalid QVariant, which becomes an empty string; readHealthCard
    // treats that as no reader chosen.
    setting.setMvalue(ui->carte_type->currentData().toString());
    return setting;
}

void CardPreferenceForm::testConnectivity()
{
    // Tests the entry selected now, which need not be saved yet. The blank entry converts to 0 and
    // reaches the default branch.
    switch (ui->carte_type->currentData().toInt()) {
    case 1:
        // Only the existence of the reader's folder is checked; no card is read.
        if (QDir(CARD_READER_DIR() + "/").exists())
            showBox(QMessageBox::Information, "Der Treiber ist richtig installiert", "Kartenlesegerät");
        else
            showBox(QMessageBox::Critical, " Der Treiber ist nicht installiert", "Kartenlesegerät");
        break;
    case 2:
        connectionTest->start([](KonnektorClient &client) { client.loadSettings(); });
        break;
    default:
        showBox(QMessageBox::Critical, "Sie müssen einen Kartenlesegeräte auswählen", "Kartenlesegerät");
    }
}

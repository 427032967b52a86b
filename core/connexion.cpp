/*
 * Drives the settings tiles: a click switches the main window to another page, calls the card
 * reader hook or opens the dialog for the database server. The dialog path loads the newest stored
 * server and the default flag, runs the form modally and writes both back when the form reports
 * Save. The flag has a settings row of its own, which is read at the tile click and kept in
 * remoteDefaultSetting until the save decides between insert and update.
 */
#include "connexion.h"
#include "ui_connexion.h"

#include "appearance.h"
#include "connexionform.h"
#include "hooks.h"
#include "hovereventfilter.h"
#include "imainwindow.h"
#include "pageenum.h"

#include <QMap>

Connexion::Connexion(QWidget *parent) : QWidget(parent), ui(new Ui::Connexion)
{
    ui->setupUi(this);
    setupTiles();
    mainWindow = mainWindowApi();

    connect(ui->grid_connexion, &ClickableWidget::clicked, this, &Connexion::handleConnexionTile);
    connect(ui->grid_backup, &ClickableWidget::clicked, this, [this] { mainWindow->renderPage(PageEnum::Backup); });
    connect(ui->navbar_content_home, &ClickableWidget::clicked, this,
            [this] { mainWindow->renderPage(PageEnum::Datenbank); });
    connect(ui->grid_telematik, &ClickableWidget::clicked, this,
            [this] { mainWindow->renderPage(PageEnum::Telematik); });
    connect(ui->grid_karte, &ClickableWidget::clicked, this, [] {
        // Without a hook set, a click on this tile does nothing.
        if (hooks().chooseCardReader)
            hooks().chooseCardReader();
    });
}

Connexion::~Connexion() = default;

void Connexion::setupTiles()
{
    // The form's font descriptions carry no weights, so they are set here.
    setFontWeight({ui->navbar_admin, ui->navbar_home_4}, QFont::Medium);
    ui->navbar_content_home_3->setAttribute(Qt::WA_StyledBackground);
    // The form gives the tiles a maximum below their minimum; the grid would
    // then be sized from the smaller one and cut off the second row.
    for (QWidget *tile : {ui->grid_connexion, ui->grid_telematik, ui->grid_backup, ui->grid_karte})
        tile->setMaximumSize(tile->minimumSize());

    const QMap<QString, QWidget *> tiles = {
        {"connexion", ui->grid_connexion},
        {"telematik", ui->grid_telematik},
        {"backup", ui->grid_backup},
        {"karte", ui->grid_karte},
    };
    // The key serves twice: as the object name of the tile's caption label and as the name given
    // to the hover filter. A tile without such a label is skipped for the font only.
    for (auto it = tiles.constBegin(); it != tiles.constEnd(); ++it) {
        if (auto *caption = findChild<QLabel *>(it.key())) {
            setFontWeight({caption}, QFont::DemiBold);
        }
        it.value()->installEventFilter(new HoverEventFilter(it.key(), "white", "", it.value()));
    }
}

void Connexion::handleConnexionTile()
{
    runShowingFailure("Connexion", [this] {
        remoteDefaultSetting = settingService.getByKey("remote_as_default_database");
        ConnexionModel connexion = connexionService.getLatest();
        // The servers' table has no column for this flag, so it comes from the settings row, if
        // there is one; QVariant turns the text "false" into false and "true" into true.
        if (remoteDefaultSetting.id() > 0)
            connexion.setRemoteAsDefaultDatabase(QVariant(remoteDefaultSetting.mvalue()).toBool());
        // An empty table gives a model with id 0, which leads to the dialog for a new entry.
        if (connexion.id() != 0)
            manageEditConnexion(connexion);
        else
            manageConnexionDialog();
    });
}

void Connexion::manageConnexionDialog()
{
    runConnexionDialog("Neue Verbindung", ConnexionModel(), false);
}

void Connexion::manageEditConnexion(ConnexionModel connexion)
{
    runConnexionDialog("Verbindung bearbeiten", connexion, true);
}

void Connexion::runConnexionDialog(const QString &title, const ConnexionModel &connexion, bool edit)
{
    auto *dialog = new ConnexionForm(this);
    dialog->setWindowTitle(title);
    dialog->setFormData(connexion);
    // exec() below returns only after the dialog has closed, so the captured pointer is valid
    // whenever the signal arrives.
    connect(dialog, &ConnexionForm::dialogCompleted, this, [this, dialog, connexion, edit](DialogBottonEnum value) {
        if (value == DialogBottonEnum::Save)
            saveConnexion(dialog, connexion, edit);
    });
    dialog->exec();
    dialog->deleteLater();
}

void Connexion::saveConnexion(ConnexionForm *dialog, const ConnexionModel &connexion, bool edit)
{
    const QString missing = dialog->checkInput();
    if (!missing.isEmpty()) {
        showBox(QMessageBox::Critical, missing, "Connexion");
        return;
    }
    // Runs inside the dialog's event loop: a failing store is reported here and
    // the dialog stays open with the user's input.
    const bool stored = runShowingFailure("Connexion", [&] {
        ConnexionModel record = dialog->getFormData();
        if (edit) {
            // The form knows no id; the UPDATE finds its row by the one of the record that was
            // opened.
            record.setId(connexion.id());
            connexionService.update(record);
        } else {
            connexionService.save(record);
        }
        remoteDefaultSetting.setMvalue(record.remoteAsDefaultDatabase() ? "true" : "false");
        // An id below 1 means that no row was found at the click, so the key is still to be set
        // and the row inserted.
        if (remoteDefaultSetting.id() < 1) {
            remoteDefaultSetting.setMkey("remote_as_default_database");
            settingService.save(remoteDefaultSetting);
        } else {
            settingService.update(remoteDefaultSetting);
        }
    });
    if (!stored)
        return;
    dialog->close();
    showBox(QMessageBox::Information,
            "Die Parameter wurden erfolgreich geändert! \n\nSie müssen Ihre Anwendung neu starten, \ndamit "
            "die Änderungen übernommen werden.",
            "Connexion");
}

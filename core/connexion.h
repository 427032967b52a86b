/*
 * Declares the settings page and what it keeps from a tile click to the save that may follow: the
 * storage services, the main window for changing pages and the row of the default flag.
 */
#pragma once

#include "connexionmodel.h"
#include "connexionservice.h"
#include "messagebox.h"
#include "settingmodel.h"
#include "settingservice.h"

#include <QWidget>

#include <memory>

class IMainWindow;
class ConnexionForm;

namespace Ui {
class Connexion;
}

// The system settings page: a panel of tiles, one per settings area.
class Connexion : public QWidget
{
    Q_OBJECT

public:
    explicit Connexion(QWidget *parent = nullptr);
    ~Connexion() override;

signals:
    void dialogCompleted(DialogBottonEnum dialog_enum);

public slots:
    void manageConnexionDialog();
    void manageEditConnexion(ConnexionModel connexion);

private:
    void setupTiles();
    void handleConnexionTile();
    void runConnexionDialog(const QString &title, const ConnexionModel &connexion, bool edit);
    void saveConnexion(ConnexionForm *dialog, const ConnexionModel &connexion, bool edit);

    std::unique_ptr<Ui::Connexion> ui;
    ConnexionService connexionService;
    SettingService settingService;
    IMainWindow *mainWindow = nullptr;
    // Row of "remote_as_default_database" as last read; an id below 1 means that it is not stored
    // yet.
    SettingModel remoteDefaultSetting;
};

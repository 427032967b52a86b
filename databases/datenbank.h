#pragma once

#include "qsdatabaseservice.h"
#include "settingservice.h"

#include <QMessageBox>
#include <QModelIndex>
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class Datenbank;
}

class CustomMesssageBox;
class DatenbankForm;
class IMainWindow;
class QStandardItemModel;

// Start screen: the registered practice databases of the server in use and
// every action on them.
class Datenbank : public QWidget
{
    Q_OBJECT

public:
    explicit Datenbank(QWidget *parent = nullptr);
    ~Datenbank() override;

public slots:
    void manageDatabaseDialog();
    void handleDoubleClick();
    void manageDeleteDatabase();
    void manageEditDatabase();
    void importDatabase();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void loadTable();
    void openSelectedDatabase();
    void switchToLocalServer();
    void switchToNetworkServer();

    bool hasSelectedRow() const;
    int selectedId() const;
    int showBox(int icon, const QString &text, const QString &title, bool askYesCancel = false,
                QMessageBox::StandardButton defaultButton = QMessageBox::Yes);
    // Runs a tile action and reloads the list; a failure is shown instead (a
    // practice removed meanwhile after the list is reloaded).
    void runAction(const std::function<void()> &action, bool needsRow);
    // Duplicate check of a registration or renaming; true when it stopped the
    // action, after showing the duplicate (text, title) or the failure.
    bool refuseDuplicate(const QString &bezeichnung, const QString &text, const QString &title);

    std::unique_ptr<Ui::Datenbank> ui;
    IMainWindow *mainWindow = nullptr;
    QStandardItemModel *model = nullptr;
    QsDatabaseService databaseService;
    std::unique_ptr<CustomMesssageBox> messageBox;
    std::unique_ptr<DatenbankForm> form;
    SettingService settingService;
};

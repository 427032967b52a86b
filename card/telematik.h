#pragma once

#include "telematikmodel.h"
#include "telematikservice.h"

#include <QWidget>

#include <memory>

class IMainWindow;
class TelematikForm;

namespace Ui {
class Telematik;
}

// Screen 16: the connector settings page with its two tiles.
class Telematik : public QWidget
{
    Q_OBJECT

public:
    explicit Telematik(QWidget *parent = nullptr);
    ~Telematik() override;

    void openKonnektorSettings();
    void manageTelematikDialog();
    void manageEditTelematik(const TelematikModel &stored);

private:
    // Runs the settings dialog; a stored record is updated, else a new row saved.
    void runDialog(const TelematikModel &record, bool edit);
    void saveSettings(TelematikForm *dialog, const TelematikModel &stored, bool edit);

    std::unique_ptr<Ui::Telematik> ui;
    IMainWindow *mainWindow = nullptr;
    TelematikService telematikService;
};

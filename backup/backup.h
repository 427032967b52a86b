#pragma once

#include <QWidget>

#include <memory>

class IMainWindow;
class DatabaseBackup;

namespace Ui {
class Backup;
}

// Screen 6: set up the backup, start one now, or restore a backup folder.
class Backup : public QWidget
{
    Q_OBJECT

public:
    explicit Backup(QWidget *parent = nullptr);
    ~Backup() override;

    void openBackupSettings();
    void startBackup();
    void restoreBackup();

private:
    void showSettingsDialog(DatabaseBackup *dialog);

    std::unique_ptr<Ui::Backup> ui;
    IMainWindow *mainWindow = nullptr;
};

#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class DatenbankVerwaltung;
}

class IMainWindow;

// Screen 3: the master data of the opened practice database. A side bar of
// tiles, each putting a fresh list pane of its entity into the content area.
class DatenbankVerwaltung : public QWidget
{
    Q_OBJECT

public:
    explicit DatenbankVerwaltung(QWidget *parent = nullptr);
    ~DatenbankVerwaltung() override;

private:
    void setContent(QWidget *pane);
    void resetSidebarStyles();
    void setupIcons();

    // Owned so that a frame whose first pane cannot be built is freed whole.
    std::unique_ptr<Ui::DatenbankVerwaltung> ui;
    IMainWindow *mainWindow = nullptr;
};

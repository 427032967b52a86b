#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class DatenbankOffnen;
}

class IMainWindow;

// Hub of an opened practice database: leads to master data, documentation,
// export and the reading of return protocols.
class DatenbankOffnen : public QWidget
{
    Q_OBJECT

public:
    explicit DatenbankOffnen(QWidget *parent = nullptr);
    ~DatenbankOffnen() override;

private:
    std::unique_ptr<Ui::DatenbankOffnen> ui;
    IMainWindow *mainWindow = nullptr;
};
